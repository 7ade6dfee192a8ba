// Where runs and steps stop: a breakpoint that the first instruction after a
// resume leads to, and a run that stops where nothing explains the stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/emu_control.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/engine/run_control.h"
#include "halv80/engine/run_exec.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/testing/scripted_window_side.h"
#include "halv80/engine/tests/startup_fixture.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/win_codes.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_store.h"

namespace {

using Bytes = std::vector<u8>;

// A booted target driven by typed commands; the program in target RAM.
class RunStopsTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_EQ(emu_startup_sequence(0), 0);
    // the target runs a fixed number of T-states per device call
    sim->Clock().UseFixedBudget(400);
    ws_ = std::make_unique<ScriptedWindowSide>();
    ws_->Start();
    ::Run.Regs.sp = 0x9000;
  }
  void TearDown() override {
    ws_.reset();
    StartupTest::TearDown();
  }
  void load(u16 address, const Bytes& code) { tgt_write_block(code, address); }
  std::string typed(std::string_view line) { return ws_->Typed(line); }
  // Types a command and pumps, as the window side's timer does, until the
  // command side waits for a key again. The deadline only ends a test whose
  // command never ends.
  void finished(std::string_view line) {
    ws_->Type(line);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (Co.WaitKind == kWaitBusy && std::chrono::steady_clock::now() < give_up) ws_->Pump();
    ASSERT_NE(Co.WaitKind, kWaitBusy) << line << " has not ended";
  }
  RegisterImage& regs() { return ::Run.Regs; }
  std::unique_ptr<ScriptedWindowSide> ws_;
};

// After the step off the breakpoint under PC that every resume begins with,
// a breakpoint (or G's stop address) at the instruction it led to is reached
// there, its pass count counting, in every kind of run; a step over or into
// a call stops at a breakpoint at the call's target too.
TEST_F(RunStopsTest, ABreakpointWhereTheStepOffABreakpointLeadsIsReached) {
  load(0x9700, {0x00, 0x00, 0xC3, 0x00, 0x97});  // 9700 NOP; NOP; JP 9700
  load(0x9710, {0xCD, 0x20, 0x97, 0x18, 0xFB});  // 9710 CALL 9720; JR 9710
  load(0x9720, {0x00, 0xC9});                    // 9720 NOP; RET
  load(0x9730, {0xC3, 0x20, 0x97});              // 9730 JP 9720 (a tail jump)
  const struct {
    const char* what;
    std::vector<const char*> setup;  // typed first (breakpoints, options)
    u16 pc;
    const char* run;
    u16 stop;
    u16 hit;  // the breakpoint reported, 0 none
  } cases[] = {
      {"G ,/W", {"BP 9700", "BP 9701"}, 0x9700, "G ,/W", 0x9701, 2},
      {"G, running free", {"BP 9700", "BP 9701"}, 0x9700, "G", 0x9701, 2},
      {"G with the call trace", {"BP 9700", "BP 9701", "OPTION 1"}, 0x9700, "G ,/W", 0x9701, 2},
      // the second pass of 9701 comes from the first instruction of a resume
      {"a pass count", {"BP 9700,3", "BP 9701,2"}, 0x9700, "G ,/W", 0x9701, 2},
      {"G's stop address", {"BP 9700"}, 0x9700, "G 9701", 0x9701, 0},
      {"G off a call", {"BP 9710", "BP 9720"}, 0x9710, "G ,/W", 0x9720, 2},
      {"G off a tail jump", {"BP 9730", "BP 9720"}, 0x9730, "G ,/W", 0x9720, 2},
      {"T into a call", {"BP 9710", "BP 9720"}, 0x9710, "T", 0x9720, 2},
      {"P over a call", {"BP 9710", "BP 9720"}, 0x9710, "P", 0x9720, 2},
  };
  const std::string reported = sjis("ｿﾌﾄｳｪｱ ﾌﾞﾚｰｸ No.= ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* line : c.setup) typed(line);
    regs().pc = c.pc;
    Sup.MessageLine[0] = '\0';
    finished(c.run);
    await_stop(*ws_);
    EXPECT_EQ(regs().pc, c.stop);
    EXPECT_EQ(RunExec.BreakHit, c.hit);
    EXPECT_EQ(std::string_view(Sup.MessageLine), c.hit != 0 ? reported + std::to_string(c.hit) : "");
    // every break taken out again, every count ready for the next passes
    for (const u16 at : {0x9700, 0x9701, 0x9720}) EXPECT_NE(tgt_read_byte(at), Cfg.BreakOpcode) << at;
    for (u16 slot = 0; slot < kBreakSlots; ++slot) {
      if (Brk.Slots[slot].state == kBreakFree) continue;
      EXPECT_EQ(Brk.Slots[slot].pass_count, Brk.Slots[slot].initial_pass_count) << slot + 1;
    }
    typed("BC *");
    typed("OPTION 0");
  }
  EXPECT_TRUE(ws_->errors.empty());
}

// A run that stops on the break instruction where no breakpoint, no break
// instruction of the program and no event explains it lost the return address
// the break pushed (its stack in the emulated ROM keeps nothing): the hung
// target is reported, as for a step. Stops that something explains are not.
TEST_F(RunStopsTest, ARunThatStopsWhereNothingExplainsItReportsTheHungTarget) {
  load(0x9700, {0xCD, 0x10, 0x97, 0x00, 0xFF});  // 9700 CALL 9710; NOP; RST 38H
  load(0x9710, {0x00, 0xC9});                    // 9710 NOP; RET
  const struct {
    const char* what;
    std::vector<const char*> setup;  // typed first (breakpoints, options)
    u16 sp;
    const char* run;
    bool hung;
  } cases[] = {
      {"a breakpoint with the stack in ROM", {"BP 9710"}, 0x1000, "G =9700,/W", true},
      {"the same, running free", {"BP 9710"}, 0x1000, "G =9700", true},
      {"the same, with the call trace", {"BP 9710", "OPTION 1"}, 0x1000, "G =9700,/W", true},
      {"a breakpoint", {"BP 9710"}, 0x9000, "G =9700,/W", false},
      {"the program's own break", {}, 0x9000, "G =9700,/W", false},
      {"G's stop address", {}, 0x9000, "G =9700,9703", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* line : c.setup) typed(line);
    regs().sp = c.sp;
    ws_->errors.clear();
    finished(c.run);
    await_stop(*ws_);
    EXPECT_EQ(ws_->errors, c.hung ? std::vector<u16>{kErrorTargetHungBusy} : std::vector<u16>{});
    typed("BC *");
    typed("OPTION 0");
  }
}

}  // namespace
