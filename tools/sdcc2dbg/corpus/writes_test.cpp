// Writes that land where they say (corpus/writes), through halv80c: ES
// writes a float as the 4-byte single sdcc keeps, by every route, and
// leaves the variable after it alone; VAL leaves a register that sdcc gives
// to two variables of a function alone, saying why, and the program runs on
// as if nothing had been typed.
#include <gtest/gtest.h>

#include "corpus_session.h"
#include "corpus_values.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using corpus::kRoutes;
using corpus::ReplyCursor;
using corpus::Route;
using corpus::Session;

const fs::path kSources = fs::path(CORPUS_SOURCE_DIR) / "writes";

// A breakpoint at the line of main.c that holds `text`.
std::string break_at(const std::string& text) {
  const int line = corpus::line_of(kSources / "main.c", text);
  EXPECT_NE(line, 0) << text;
  return "BP .main.c:" + std::to_string(line) + "\n";
}

// The program's result, sink, is calc(7, 300, 21) = 1024 plus (long)gf.
TEST(CorpusWritesTest, ESWritesTheFourByteSingleOfSdccByEveryRoute) {
  const std::string script = "L writes\n" + break_at("sink = calc(") + "G ,/W\nDS _gf\nES _gf,7.5\n" +
                             "DB _gf,_gf+7\nDS _gf\n? gf\n? after\n" + break_at("sink += (I32)gf;") +
                             "G ,/W\nP\n? sink\n";
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Session s("writes");
    s.place(fs::path(CORPUS_BUILD_DIR) / "writes", kSources);
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug(script, route.switches);
    EXPECT_EQ(s.status(), 0) << transcript;
    ReplyCursor r(transcript);
    // gf = 2.0 (40000000H), then `after` = 1235H in the next two bytes
    EXPECT_NE(r.next("DS _gf").find(" 2.000000e+00 00 00 00 40 \n"), std::string::npos) << transcript;
    EXPECT_EQ(r.next("ES _gf,7.5"), "");
    EXPECT_NE(r.next("DB _gf,_gf+7").find("  00 00 F0 40 35 12 "), std::string::npos) << transcript;
    EXPECT_NE(r.next("DS _gf").find(" 7.500000e+00 00 00 F0 40 \n"), std::string::npos) << transcript;
    EXPECT_EQ(r.next("? gf"), "(float ) 7.500000e+00\n");
    EXPECT_EQ(r.next("? after"), "(int ) 4661 (0x1235)\n");
    EXPECT_EQ(r.next("? sink"), "(long ) 1031 (0x407)\n") << transcript;
  }
}

// sdcc keeps calc's parameter b and its local r in DE. At the function's
// first instruction DE holds b, at the line after `r = b ^ c` r; the debug
// information says neither, so VAL writes neither, in any form.
TEST(CorpusWritesTest, ValLeavesARegisterOfTwoVariablesAlone) {
  const std::string shared = " 関数の他の変数と共用のレジスタです（書き込みません）\n";
  const char* assignments[] = {"VAL b=100", "VAL r=100", "VAL r+=1", "VAL ++b"};
  std::string script = "L writes\nBP calc\nG ,/W\nR\n";
  for (const char* a : assignments) script += std::string(a) + "\n";
  script += "R\n? b\n" + break_at("acc += r;") + "G ,/W\nR\n";
  for (const char* a : assignments) script += std::string(a) + "\n";
  script += "R\n? r\n" + break_at("sink += (I32)gf;") + "G ,/W\nP\n? sink\n";

  Session s("writes");
  s.place(fs::path(CORPUS_BUILD_DIR) / "writes", kSources);
  ASSERT_EQ(s.convert("-a"), 0) << s.convert_output();
  const std::string transcript = s.debug(script, "-XM");
  EXPECT_EQ(s.status(), 0) << transcript;
  ReplyCursor r(transcript);
  for (const char* stop : {"calc", "acc += r"}) {
    SCOPED_TRACE(stop);
    const std::string registers = r.next("R");
    for (const char* a : assignments) EXPECT_EQ(r.next(a), shared) << a;
    EXPECT_EQ(r.next("R"), registers);
  }
  r = ReplyCursor(transcript);
  EXPECT_EQ(r.next("? b"), "(int ) 300 (0x12C)\n");
  EXPECT_EQ(r.next("? r"), "(int ) 313 (0x139)\n");  // 300 ^ 21
  EXPECT_EQ(r.next("? sink"), "(long ) 1026 (0x402)\n") << transcript;
}

}  // namespace
