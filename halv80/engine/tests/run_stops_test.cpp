// Where runs and steps stop: a breakpoint that the first instruction after a
// resume leads to, a run that stops where nothing explains the stop, and
// steps that never reach where they stop (a jump to itself, a loop without
// source lines), which end at the step's time-out in the target's own time.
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

// A breakpoint met inside a call that a step goes over, on a pass that does
// not count down to a stop, is no stop: its count goes down and the step goes
// on to its own end, also through a recursion, where the deeper calls return
// to the step's end first. A pass that is a stop ends the step there, and
// reloads the count; so does G's stop address. A step into the call ends at
// the call's target as a step, its pass counted.
TEST_F(RunStopsTest, APassInsideACallSteppedOverIsNoStop) {
  load(0x9740, {0xCD, 0x20, 0x97, 0x00});  // 9740 CALL 9720; NOP
  load(0x9720, {0x00, 0xC9});              // 9720 NOP; RET
  // 9750 DEC A; RET Z; CALL 9750; NOP; NOP; RET: A calls deep, from A
  load(0x9750, {0x3D, 0xC8, 0xCD, 0x50, 0x97, 0x00, 0x00, 0xC9});
  load(0x9760, {0xCD, 0x50, 0x97, 0x00});  // 9760 CALL 9750; NOP
  const struct {
    const char* what;
    const char* bp;
    u16 pc;
    u8 a;
    const char* run;
    u16 stop, sp;  // where the target stands afterwards (SP 9000 at the start)
    u16 pass;      // the count left
    u16 hit;       // the breakpoint reported, 0 none
  } cases[] = {
      {"P over a call, count 2", "BP 9720,2", 0x9740, 0, "P", 0x9743, 0x9000, 1, 0},
      {"P over a call, count 1", "BP 9720", 0x9740, 0, "P", 0x9720, 0x8FFE, 1, 1},
      {"T into a call, count 2", "BP 9720,2", 0x9740, 0, "T", 0x9720, 0x8FFE, 1, 0},
      {"G to a stop address, count 3", "BP 9720,3", 0x9740, 0, "G 9743", 0x9743, 0x9000, 3, 0},
      // the entries with A = 4, 3, 2 and 1
      {"P over a recursion, count 3", "BP 9750,3", 0x9760, 4, "P", 0x9750, 0x8FFA, 3, 1},
      {"P over a recursion, count 5", "BP 9750,5", 0x9760, 4, "P", 0x9763, 0x9000, 1, 0},
      // from the CALL at 9752 with A = 3: the RET at 9757 of two deeper calls,
      // each on the way back to 9755 where the step ends
      {"P over a deeper call, count 3", "BP 9757,3", 0x9752, 3, "P", 0x9755, 0x9000, 1, 0},
      {"P over a deeper call, count 2", "BP 9757,2", 0x9752, 3, "P", 0x9757, 0x8FFE, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    typed(c.bp);
    regs().pc = c.pc;
    regs().sp = 0x9000;
    regs().af = u16(c.a << 8);
    finished(c.run);
    await_stop(*ws_);
    EXPECT_EQ(regs().pc, c.stop);
    EXPECT_EQ(regs().sp, c.sp);
    EXPECT_EQ(RunExec.BreakHit, c.hit);
    EXPECT_EQ(Brk.Slots[0].pass_count, c.pass);
    for (const u16 at : {0x9720, 0x9750, 0x9755, 0x9757, 0x9763}) EXPECT_NE(tgt_read_byte(at), Cfg.BreakOpcode) << at;
    typed("BC *");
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

// A step that never reaches where it stops ends when it has run the step's
// time-out (10 s) of the target's own time, however many runs that took: in
// a source step a jump to itself (which a break planted on it would replace)
// runs as the program runs it, and a loop without source lines adds up the
// time of its steps. The target stays in the loop, the hung target is
// reported, and the time counted is the target's, not the host's. A step of
// one instruction on a jump to itself has done its round at once.
TEST_F(RunStopsTest, AStepThatNeverArrivesEndsAtTheStepsTimeOutInTargetTime) {
  // line 1 at 9700 jumps into code without lines: JR $ at 9720, or at 9730 a
  // loop that calls a routine of about 3 s (14 x 65536 rounds of 26 T-states)
  load(0x9700, {0xC3, 0x20, 0x97, 0xC3, 0x30, 0x97});  // JP 9720; line 2: JP 9730
  load(0x9720, {0x18, 0xFE});                          // JR $
  load(0x9730, {0xCD, 0x40, 0x97, 0x18, 0xFB});        // CALL 9740; JR 9730
  load(0x9740, {0x16, 0x0E, 0x01, 0x00, 0x00,          // LD D,14; LD BC,0
                0x0B, 0x78, 0xB1, 0x20, 0xFB,          // DEC BC; LD A,B; OR C; JR NZ
                0x15, 0x20, 0xF5, 0xC9});              // DEC D; JR NZ; RET
  sym_reset();
  ASSERT_EQ(sym_begin_module("MAIN.C"), 0);
  ASSERT_EQ(sym_add_line(1, 0x9700), 0);
  ASSERT_EQ(sym_add_line(2, 0x9703), 0);
  ASSERT_EQ(sym_end_module(), 0);
  sym_finish_modules();
  RunCtl.ContinueCounting = 1;  // the run-time counter counts on from step to step
  const u32 limit = u32(kReplyTimeoutStep) * 1000;
  const struct {
    const char* what;
    u16 listing;  // the code pane's mode: source lines or instructions
    u16 pc;
    const char* step;
    u16 loop_low, loop_high;  // where the program stays
    bool hung;                // the step ran its time-out
    u32 most;                 // target time the step may take through the driver, microseconds
  } cases[] = {
      {"P into a jump to itself", kListingSource, 0x9700, "P", 0x9720, 0x9720, true, limit + 50'000},
      {"T into a jump to itself", kListingSource, 0x9700, "T", 0x9720, 0x9720, true, limit + 50'000},
      {"P on a jump to itself without its line", kListingSource, 0x9720, "P", 0x9720, 0x9720, true, limit + 50'000},
      // four calls of 3 s: the fourth passes the time-out
      {"P into a loop without lines", kListingSource, 0x9703, "P", 0x9730, 0x9750, true, 4 * 3'100'000},
      {"T of one instruction", kListingAssembly, 0x9720, "T", 0x9720, 0x9720, false, 1000},
      {"P of one instruction", kListingAssembly, 0x9720, "P", 0x9720, 0x9720, false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lst.ListingMode = c.listing;
    regs().pc = c.pc;
    ws_->errors.clear();
    const u32 before = emu_rtc_read();
    finished(c.step);
    const u32 spent = emu_rtc_read() - before;
    EXPECT_EQ(::Run.ExecutionState, kExecStopped);
    EXPECT_EQ(ws_->errors, c.hung ? std::vector<u16>{kErrorTargetHungBusy} : std::vector<u16>{});
    EXPECT_GE(regs().pc, c.loop_low);
    EXPECT_LE(regs().pc, c.loop_high);
    EXPECT_GE(spent, c.hung ? limit : 0);
    // Through the driver the board runs only inside the engine's requests, a
    // fixed share each: the step ends within a few looks of its time-out.
    // Beside the host the board's own thread runs on between two looks.
    if (backend_ == DevBackend::Driver) {
      EXPECT_LE(spent, c.most);
    }
    for (const u16 at : {0x9720, 0x9730, 0x9733}) EXPECT_NE(tgt_read_byte(at), Cfg.BreakOpcode) << at;
  }
}

// A step's time counts every instruction it runs, also one the board has
// run to its stop before the go that started it returns (through the driver
// a short step is done within the go): a source step through a loop of
// single steps without lines reaches its time-out from those steps alone.
TEST_F(RunStopsTest, AStepCountsTheTimeOfTheInstructionItRuns) {
  load(0x9760, {0xDD, 0xE3});  // EX (SP),IX: 23 T-states
  RunCtl.ContinueCounting = 1;
  Lst.ListingMode = kListingAssembly;
  regs().pc = 0x9760;
  const u32 before = emu_rtc_read();
  finished("T");
  EXPECT_EQ(regs().pc, 0x9762);
  EXPECT_GT(RunExec.StepTime, 0u);
  EXPECT_EQ(RunExec.StepTime, emu_rtc_read() - before);
}

}  // namespace
