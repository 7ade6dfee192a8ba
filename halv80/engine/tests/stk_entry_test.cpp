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

// The convention read from a function's parameter list: the ones passed in
// registers lead it. A list that holds every parameter gives each one's
// place; one that may lack a parameter kept in a register (the .d01 route)
// gives a single parameter the places it may have come in; a list that
// starts on the stack (--sdcccall 0, variable arguments) or fits no
// convention gives nothing.
TEST(StkEntryTest, PassedPlacesFromTheParameterList) {
  constexpr const char* kNames[kStkRegBytes] = {"A", "F", "B", "C", "D", "E", "H", "L", "IXH", "IXL", "IYH", "IYL"};
  const auto text = [&](const StkPlace& p) {
    std::string out;
    for (u8 i = 0; i < p.size; ++i) out += kNames[u8(p.bytes[i].reg)];
    return out;
  };
  const struct {
    std::vector<StkParameterShape> list;
    std::size_t index;
    bool complete;
    const char* passed;      // "" none
    const char* candidates;  // space-separated, "" none
  } cases[] = {
      {{{2, false}, {2, false}, {2, true}}, 1, true, "ED", ""},       // apply(f, a, b): a in DE
      {{{2, false}, {4, true}, {1, true}}, 0, true, "LH", ""},        // scale(v, mul, sh)
      {{{4, false}, {4, true}, {1, true}}, 0, true, "EDLH", ""},      // blend(prev, x, shift)
      {{{1, false}, {1, false}}, 1, true, "L", ""},                   // two chars
      {{{1, false}, {2, false}}, 1, true, "ED", ""},                  // char, int
      {{{2, false}, {1, false}}, 1, true, "", ""},                    // an int then a char in L fits no convention
      {{{2, false}, {2, false}, {2, false}}, 2, true, "", ""},        // a third in registers neither
      {{{2, true}, {2, true}}, 0, true, "", ""},                      // --sdcccall 0: on the stack
      {{{2, true}, {2, false}}, 1, true, "", ""},                     // one in registers after one on the stack
      {{{2, false}, {2, true}}, 0, false, "", "LH ED"},               // .d01: the first listed may be the second passed
      {{{4, false}, {2, true}}, 0, false, "EDLH", ""},                // a long is the first
      {{{1, false}, {2, true}}, 0, false, "", "A L"},
      {{{1, false}, {2, false}}, 0, false, "A", ""},                  // two listed in registers: the list is whole there
      {{}, 0, false, "", "LH ED"},                                    // no list: by size alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("#" + std::to_string(&c - cases));
    StkEntryQuery q;
    const u8 size = c.list.empty() ? 2 : u8(c.list[c.index].size);
    stk_passed_place(c.list, c.index, c.complete, size, q);
    EXPECT_EQ(text(q.passed), c.passed);
    std::string candidates;
    for (u8 i = 0; i < q.candidate_count; ++i) candidates += (i ? " " : "") + text(q.candidates[i]);
    EXPECT_EQ(candidates, c.candidates);
  }
}

}  // namespace
