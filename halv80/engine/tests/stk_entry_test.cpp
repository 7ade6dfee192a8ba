// Where sdcc's default calling convention passes a function's parameters,
// as sdcc 4.2 compiles calls (--sdcccall 1): each row is a call whose code
// the compiler writes as the row says.
#include "halv80/engine/stk_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The registers of a place, low byte first ("HL": L then H), or "stack".
std::string registers_of(const std::vector<u32>& sizes, std::size_t index) {
  StkPlace place;
  if (!stk_register_argument_place(sizes, index, place)) return "stack";
  constexpr const char* kNames[kStkRegBytes] = {"A", "F", "B", "C", "D", "E", "H", "L", "IXH", "IXL", "IYH", "IYL"};
  std::string out;
  for (u8 i = 0; i < place.size; ++i) {
    EXPECT_TRUE(place.bytes[i].in_register);
    out += kNames[u8(place.bytes[i].reg)];
  }
  return out;
}

TEST(StkEntryTest, ParametersInRegistersBySdccsDefaultConvention) {
  const struct {
    std::vector<u32> sizes;  // of the parameters up to the one asked
    std::size_t index;
    const char* place;
  } cases[] = {
      {{1}, 0, "A"},                // f(char): ld a,#n
      {{2}, 0, "LH"},               // f(int): ld hl,#n
      {{4}, 0, "EDLH"},             // f(long): ld de,#low; ld hl,#high
      {{8}, 0, "stack"},            // f(long long): pushed
      {{1, 1}, 1, "L"},             // f(char, char): a, l
      {{1, 2}, 1, "ED"},            // f(char, int): a, de
      {{1, 4}, 1, "stack"},         // f(char, long): a, the long pushed
      {{2, 2}, 1, "ED"},            // f(int, int): hl, de
      {{2, 1}, 1, "stack"},         // f(int, char): hl, the char pushed
      {{4, 2}, 1, "stack"},         // f(long, int): hlde, the int pushed
      {{1, 1, 1}, 2, "stack"},      // the third always on the stack
      {{2, 2, 2}, 2, "stack"},
      {{1}, 1, "stack"},            // no size for the parameter asked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sizes) + " #" + std::to_string(c.index));
    EXPECT_EQ(registers_of(c.sizes, c.index), c.place);
  }
}

}  // namespace
