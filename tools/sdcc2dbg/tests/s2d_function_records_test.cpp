// sdcc2dbg's reader on a function's F: records as sdcc writes them for an
// initialised static local (the record again, from the start-up code that
// sets the local), on records that really clash, and on two functions at
// one address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"
#include "tools/sdcc2dbg/tests/s2d_hex_record.h"

namespace sdcc2dbg {
namespace {

// The program of `records`, with four code bytes at 0200h.
Program records_program(const std::vector<std::string>& records) {
  std::string cdb;
  for (const std::string& r : records) cdb += r + "\n";
  const std::string ihx = hex_record(0, 0x0200, std::string("\x00\x00\x00\xC9", 4)) + ":00000001FF\n";
  return read_program({"p.ihx", ihx}, {"p.cdb", cdb}, {});
}

// A function that sets up an initialised static local: its record twice, the
// second with another stack figure. One function, as the first record says,
// with the local at its address.
TEST(S2dFunctionRecords, ARecordRepeatedForAnInitialisedStaticLocalIsOneFunction) {
  const Program p = records_program({
      "M:m",
      "F:G$feed$0_0$0({2}DF,SC:S),C,0,4,0,0,0",
      "F:G$feed$0_0$0({2}DF,SC:S),C,0,-1,0,0,0",
      "S:Lm.feed$x$1_0$0({1}SC:S),R,0,0,[c]",
      "F:Fm$note$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
      "F:Fm$note$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
      "S:Lm.feed$gap$1_0$4({1}SC:S),E,0,0",
      "S:Lm.note$count$1_0$5({2}SI:S),E,0,0",
      "L:G$feed$0$0:200",
      "L:XG$feed$0$0:201",
      "L:Fm$note$0$0:202",
      "L:XFm$note$0$0:203",
      "L:Lm.feed$gap$1_0$4:9100",
      "L:Lm.note$count$1_0$5:9101",
      "L:C$m.c$4$1_0$4:203",  // the local's initial value is set in the start-up code
  });
  ASSERT_EQ(p.functions.size(), 2u);
  const struct {
    const char* name;
    u32 start, stack;
    const char* local;
    u32 address;
  } expected[] = {{"feed", 0x200, 4, "gap", 0x9100}, {"note", 0x202, 0, "count", 0x9101}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Function& f = p.functions[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(f.name, expected[i].name);
    EXPECT_EQ(f.start, expected[i].start);
    EXPECT_EQ(f.stack, expected[i].stack);
    ASSERT_EQ(f.locals.size(), 1u);
    EXPECT_EQ(f.locals[0].name, expected[i].local);
    EXPECT_EQ(f.locals[0].storage, Storage::Static);
    EXPECT_EQ(f.locals[0].address, expected[i].address);
  }
  EXPECT_EQ(p.functions[0].parameters.size(), 1u);
}

// What stays an error, each told with its cause: one function's records of
// two types, and two functions at one address (the first without code of its
// own), with their modules and the address.
TEST(S2dFunctionRecords, ClashingRecordsAndFunctionsAtOneAddressAreToldWithTheirCause) {
  const struct {
    std::vector<std::string> records;
    const char* message;
  } cases[] = {
      {{"M:m", "F:G$feed$0_0$0({2}DF,SC:S),C,0,0,0,0,0", "F:G$feed$0_0$0({2}DF,SI:S),C,0,-1,0,0,0",
        "L:G$feed$0$0:200"},
       "p.cdb:3: function feed has a record of another type at line 2"},
      {{"M:a", "F:G$nothing$0_0$0({2}DF,SV:S),C,0,0,0,0,0", "M:b", "F:Fb$other$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
        "L:G$nothing$0$0:200", "L:Fb$other$0$0:200", "L:XFb$other$0$0:203"},
       "p.cdb:4: functions nothing (module a) and other (module b) both start at 0200: a function without code "
       "of its own (an empty __naked one) shares its first byte with the next, and the debugger tells functions "
       "by their first byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      records_program(c.records);
      ADD_FAILURE() << "read";
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace sdcc2dbg
