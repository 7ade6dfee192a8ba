// The bank suffix of the inspect window's title: the bank's name under
// toolchain 16, else the bank window's logical start and, with memory
// management, its physical address, from the window table the window side
// reads.
#include "halv80/engine/sup_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/tests/engine_fixture.h"
#include "halv80/engine/tgt_mmu.h"

namespace {

class BankSuffixTest : public EngineTest {};

TEST_F(BankSuffixTest, NameOrLogicalAndPhysicalAddress) {
  const struct {
    std::string_view name;  // TgtMmu.BankName: up to its four bytes
    u16 toolchain;
    u16 mmu;
    bool running;
    const char* expected;
  } cases[] = {
      {"B01", 16, kMmuBank, false, "(B01)"},
      {"B01", 16, kMmuNone, false, "(B01)"},                 // with or without memory management
      {"ABCD", 16, kMmuNone, false, "(ABC)"},                // no terminator: three characters
      {"B01", 3, kMmuBank, false, "(@E000)[@0002E000]"},     // a name only for toolchain 16
      {"", 16, kMmuBank, false, "(@E000)[@0002E000]"},
      {"", 16, kMmuBank, true, "(@C000)[@0003C000]"},        // running: the run-time copy
      {"", 16, kMmuNone, false, "(@E000)"},                  // no memory management: no physical address
      {"", 3, kMmuWindows, false, "(@E000)[@0002E000]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    reset_engine_state();
    std::copy_n(c.name.data(), std::min(c.name.size(), kBankNameSize), TgtMmu.BankName.begin());
    Sw.ToolchainKind = c.toolchain;
    Cfg.MmuKind = c.mmu;
    TgtMmu.BankWindow = 2;
    TgtMmu.StopCopy[2] = MmuWindow{0x2E000, 0xE000, 0x2000};
    TgtMmu.RunCopy[2] = MmuWindow{0x3C000, 0xC000, 0x4000};
    ::Run.ExecutionState = c.running ? kExecRunning : kExecStopped;
    char text[kBankSuffixSize];
    const std::size_t n = sup_format_bank_suffix(text);
    EXPECT_EQ(std::string(text), c.expected);
    EXPECT_EQ(n, std::string(c.expected).size());
  }
  // the bank window chosen among windows 3 and 4
  TgtMmu.BankWindow = 4;
  TgtMmu.StopCopy[4] = MmuWindow{0x81000, 0xF000, 0x1000};
  char text[kBankSuffixSize];
  sup_format_bank_suffix(text);
  EXPECT_EQ(std::string(text), "(@F000)[@00081000]");
  // a short buffer keeps its terminator
  char small[10];
  EXPECT_EQ(sup_format_bank_suffix(small), 9u);
  EXPECT_EQ(std::string(small), "(@F000)[@");
}

}  // namespace
