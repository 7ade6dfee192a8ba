// The call-stack walker over a small C-like program on the simulated target:
// frames built by PUSH IX, frameless functions found by their call, the stop
// at MAIN, the K listing, the stack window's rows, frame words and the frame
// of a function not yet entered; and the runs built on it (G @, the call
// trace of G in source mode).
#include "halv80/engine/stk_backtrace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/engine/run_exec.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/testing/scripted_window_side.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/tests/startup_fixture.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/sym_entry_trap.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"

namespace {

using Bytes = std::vector<u8>;

// _main pushes an argument and calls _f; _f builds an IX frame and calls _g,
// which has no frame. Code range 0100..01FF, stack from 9000 down.
//   0100 _main: LD HL,1234 / PUSH HL / CALL _f / POP HL / JR $
//   0140 _f:    PUSH IX / LD IX,0 / ADD IX,SP / LD A,(IX+4) / CALL _g / POP IX / RET
//   0180 _g:    NOP / INC A / RET
constexpr u16 kMain = 0x0100, kF = 0x0140, kG = 0x0180, kEnd = 0x01A0;
constexpr u16 kMainLoop = 0x0108;     // the JR $ after the call
constexpr u16 kReturnToMain = 0x0107;  // behind CALL _f
constexpr u16 kReturnToF = 0x014E;     // behind CALL _g
constexpr u32 kFunctionOfOneInt = 512, kLongFunction = 513;

class WalkTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_EQ(emu_startup_sequence(0), 0);
    sim->Clock().UseFixedBudget(400);
    tgt_write_block(Bytes{0x21, 0x34, 0x12, 0xE5, 0xCD, 0x40, 0x01, 0xE1, 0x18, 0xFE}, kMain);
    tgt_write_block(Bytes{0xDD, 0xE5, 0xDD, 0x21, 0x00, 0x00, 0xDD, 0x39, 0xDD, 0x7E, 0x04,
                          0xCD, 0x80, 0x01, 0xDD, 0xE1, 0xC9},
                    kF);
    tgt_write_block(Bytes{0x00, 0x3C, 0xC9}, kG);
    add_symbols();
    RegisterImage& r = ::Run.Regs;
    r.pc = kMain;
    r.sp = 0x9000;
    r.ix = 0x5A5A;
  }
  // The program's symbols and code range, debug information of toolchain kind 4.
  static void add_symbols() {
    sym_init();
    Sw.ToolchainKind = 4;
    // int f(int): 'u' 0x80, result int, one parameter
    EXPECT_TRUE(sym_type_define_bytes(kFunctionOfOneInt, Bytes{'u', 0x80, 0x83, 0x81, 0, 0, 0, 'c', 1}));
    // long g(void)
    EXPECT_TRUE(sym_type_define_bytes(kLongFunction, Bytes{'u', 0x80, 0x83, 0x82, 0, 0, 0, 'c', 0}));
    EXPECT_EQ(sym_add("_main", kMain, 0), 0);
    EXPECT_EQ(sym_add("_f", kF, kFunctionOfOneInt), 0);
    EXPECT_EQ(sym_add("_g", kG, kLongFunction), 0);
    EXPECT_EQ(sym_add("_etext", kEnd, 0), 0);  // lookups by address end at the last symbol
    sym_sort_symbols();
    SymFlag.CodeLow = 0x0100;
    SymFlag.CodeHigh = 0x01FF;
  }
  // A scope record of the debug information.
  static ScopeRecord scope_record(u16 kind, u32 location, u16 size, const char* name, u32 type) {
    ScopeRecord r{};
    r.kind.set(kind);
    r.location.set(location);
    r.size.set(size);
    r.type.set(type);
    r.name.set(name != nullptr ? sym_intern_name(name) : kNoName);
    return r;
  }
  // Runs the program until it stands at `address`.
  static void run_to(u16 address) {
    ASSERT_TRUE(brk_temporary_add(address));
    run_go_to(address);
    ASSERT_EQ(::Run.Regs.pc, address);
  }
};

TEST_F(WalkTest, BacktraceFromAFramelessFunctionThroughAnIxFrameToMain) {
  run_to(kG + 1);
  ASSERT_EQ(stk_build_backtrace(), 3);
  EXPECT_EQ(stk_backtrace_line(0), " _g+1()");
  EXPECT_EQ(stk_backtrace_line(1), " _f+E(1234)");  // the parameter count of its type record
  EXPECT_EQ(stk_backtrace_line(2), " _main+7()");
  EXPECT_EQ(stk_backtrace_line(3), "");
  // the caller's IX came back from the frame
  stk_walk_reset();
  stk_walk_step(kWalkSilent);
  EXPECT_EQ(Stk.WalkPc, kReturnToF);
  stk_walk_step(kWalkSilent);
  EXPECT_EQ(Stk.WalkPc, kReturnToMain);
  EXPECT_EQ(Stk.WalkIx, 0x5A5A);
  EXPECT_EQ(Stk.Stopped, 0);
  EXPECT_EQ(stk_walk_step(kWalkSilent), 1);
  EXPECT_EQ(Stk.Stopped, 1);

  // nothing without debug information, or while the target runs
  Sw.ToolchainKind = 16;
  EXPECT_EQ(stk_build_backtrace(), 0);
  Sw.ToolchainKind = 4;
  ::Run.ExecutionState = kExecRunning;
  EXPECT_EQ(stk_build_backtrace(), 0);
  EXPECT_EQ(stk_stack_window_line(1, 0), "   + 2 : FFFF");
  ::Run.ExecutionState = kExecStopped;
}

TEST_F(WalkTest, ToolchainKinds2To4ShowEachFramesParametersByTheirTypes) {
  // f(int n, int r): n on the stack (1234 at 8FFE), r in HL. Kinds 2 and 3
  // count n's offset from the frame that IX holds (8FFA), kind 4 from the
  // address of the return address (8FFC). g has a block but no parameters.
  constexpr u32 kFunctionOfTwoInts = 514;
  constexpr u32 kHl = 7;  // HL's index in the register table
  const struct {
    u16 toolchain;
    u32 offset;
  } kinds[] = {{2, 4}, {3, 4}, {4, 2}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.toolchain);
    add_symbols();
    ASSERT_TRUE(sym_type_define_bytes(kFunctionOfTwoInts, Bytes{'u', 0x80, 0x83, 0x81, 0, 0, 0, 'c', 2}));
    sym_record(u16(sym_find_by_name("_f", kSymFindExact) - 1))->type.set(kFunctionOfTwoInts);
    ASSERT_EQ(sym_add_scope(scope_record(kScopeModule, 0x100, 0x100, "m.c", 0)), 0);
    ASSERT_EQ(sym_add_scope(scope_record(kScopeBlock, kF, 0x40, "f", 0)), 0);
    ASSERT_EQ(sym_add_scope(scope_record(kScopeFrame, k.offset, 2, "n", 0x81)), 0);
    ASSERT_EQ(sym_add_scope(scope_record(kScopeRegister, kHl, 2, "r", 0x81)), 0);
    ASSERT_EQ(sym_add_scope(scope_record(kScopeFrame, u32(-2), 2, "local", 0x81)), 0);  // no parameter: not shown
    ASSERT_EQ(sym_add_scope(scope_record(kScopeBlockEnd, 0, 0, nullptr, 0)), 0);
    Sw.ToolchainKind = k.toolchain;
    ::Run.Regs.pc = kMain;
    ::Run.Regs.sp = 0x9000;
    ::Run.Regs.ix = 0x5A5A;
    // in f, before its call of g, f is the innermost frame: r is HL
    run_to(kF + 11);
    ::Run.Regs.hl = 0x0042;
    ASSERT_EQ(stk_build_backtrace(), 2);
    EXPECT_EQ(stk_backtrace_line(0), " _f+B(n=1234,r=42)");
    // in g, f is an outer frame: HL holds g's value, not f's r
    run_to(kG + 1);
    ASSERT_EQ(stk_build_backtrace(), 3);
    EXPECT_EQ(stk_backtrace_line(0), " _g+1()");  // no block: its words, of which it has none
    EXPECT_EQ(stk_backtrace_line(1), " _f+E(n=1234,r=?)");
  }
}

// f's register variables: its parameter, an int in HL; a pointer to int in
// IX, which f's start set to its frame; a local int in HL. In f the first
// two are their registers', but the local has no value yet: nothing of f's
// code wrote HL, which still holds the argument. In g, HL and IX are g's, so
// none has a value there, none is written, and the pointer points nowhere
// known.
TEST_F(WalkTest, RegisterVariablesOfAnOuterFrameHaveNoValue) {
  constexpr u32 kHl = 7, kIx = 20;  // indices in the register table
  ASSERT_EQ(sym_add_scope(scope_record(kScopeModule, 0x100, 0x100, "m.c", 0)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeBlock, kF, 0x40, "f", 0)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeRegister, kHl, 2, "r", 0x81)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeRegister, kIx, 2, "pr", 0xC1)), 0);  // int *
  ASSERT_EQ(sym_add_scope(scope_record(kScopeRegister, kHl, 2, "loc", 0x81)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeRegister, 99, 2, "odd", 0x81)), 0);   // no such register
  ASSERT_EQ(sym_add_scope(scope_record(kScopeBlockEnd, 0, 0, nullptr, 0)), 0);
  ExprValue v{};
  // at f's first instruction the argument is HL, and nothing else has a value
  run_to(kF);
  ::Run.Regs.hl = 0x0042;
  ASSERT_EQ(exp_evaluate(v, kF, "r", 0), 0);
  EXPECT_EQ(v.value.get(), 0x42u);
  for (const char* text : {"loc+1", "*pr"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(exp_evaluate(v, kF, text, 0), 0);
    Exp.AbortWord = 0;
  }
  run_to(kF + 11);
  ::Run.Regs.hl = 0x8FFE;
  ASSERT_EQ(exp_evaluate(v, kF, "*pr", 0), 0);
  EXPECT_EQ(v.value.get(), 0x5A5Au);  // the caller's IX, which f's start pushed
  ASSERT_EQ(exp_evaluate(v, kF, "r", 0), 0);
  EXPECT_EQ(v.value.get(), u32(i32(i16(0x8FFE))));  // an int
  // the local, and a register number the register table lacks, have no value
  for (const char* text : {"loc+1", "loc=1", "odd+1", "odd=1"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(exp_evaluate(v, kF, text, 1), 0);
    Exp.AbortWord = 0;
  }
  run_to(kG + 1);
  for (const char* text : {"*pr", "pr[1]", "r=5", "pr=0"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(exp_evaluate(v, kF, text, 1), 0);
    Exp.AbortWord = 0;
  }
  EXPECT_EQ(::Run.Regs.hl, 0x8FFE);
}

TEST_F(WalkTest, AtAFunctionsFirstInstructionTheCallerIsFoundAtSp) {
  run_to(kF);
  EXPECT_EQ(stk_one_step(kWalkSilent), 2);
  EXPECT_EQ(Stk.FrameBuilt, 1);
  EXPECT_EQ(Stk.FrameBase, 0x8FFC - 2);
  EXPECT_EQ(Stk.WalkPc, kReturnToMain);
  EXPECT_EQ(stk_frame_word(0), 0x1234);
  // the frame of f's locals before its prologue ran: the return address slot,
  // with the IX the prologue will push written below it
  ::Run.Regs.ix = 0x7777;
  EXPECT_EQ(stk_locate_frame(kF), 0x8FFC);
  EXPECT_EQ(tgt_read_word(0x8FFA), 0x7777);
  EXPECT_EQ(tgt_read_word(0x8FFC), kReturnToMain);  // the return address stays
  // inside the function: IX + 2, through the frame it built
  run_to(kG);
  EXPECT_EQ(stk_locate_frame(kF), 0x8FFA + 2);
}

// At its RET a function has taken its frame down and IX holds its caller's
// again: the return address is the word at SP, and the frame of its
// variables stays where it was. Kinds 3 and 4 both read PUSH IX frames, as
// sdcc builds them.
TEST_F(WalkTest, AtAFunctionsRetTheCallerIsFoundAtSpAndItsFrameStays) {
  constexpr u16 kRetOfF = kF + 0x10;
  const struct {
    u16 toolchain;
    u16 frame;  // of f's variables: IX of its frame (kind 3), the return address's place (kind 4)
  } kinds[] = {{3, 0x8FFA}, {4, 0x8FFC}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.toolchain);
    ::Run.Regs.pc = kMain;
    ::Run.Regs.sp = 0x9000;
    Sw.ToolchainKind = k.toolchain;
    run_to(kG);
    EXPECT_EQ(stk_locate_frame(kF), k.frame);  // inside f's frame
    run_to(kRetOfF);
    EXPECT_EQ(::Run.Regs.ix, 0x5A5A);  // main's IX back
    EXPECT_EQ(stk_one_step(kWalkSilent), 2);
    EXPECT_EQ(Stk.WalkPc, kReturnToMain);
    EXPECT_EQ(stk_locate_frame(kF), k.frame);
    ASSERT_EQ(stk_build_backtrace(), 2);
    EXPECT_EQ(stk_backtrace_line(1), " _main+7()");
  }
}

// sdcc's return sequences: IX given back, then the argument main passed
// left to main, or removed by f with the return address popped into a
// register (and pushed back over the argument for a RET). At every
// instruction of them the walk finds main from SP, with main's SP and IX
// once f has returned, and f's frame stays where it was, whatever IX holds.
TEST_F(WalkTest, InAReturnSequenceTheCallerIsFoundFromSpAndTheFrameStays) {
  const struct {
    const char* what;
    Bytes code;  // behind CALL _g
    std::vector<u16> stops;  // the instructions' offsets
    u16 sp;                  // main's once f has returned
  } sequences[] = {
      {"POP IX / RET", {0xDD, 0xE1, 0xC9}, {0, 2}, 0x8FFE},
      {"POP IX / POP BC / POP AF / PUSH BC / RET", {0xDD, 0xE1, 0xC1, 0xF1, 0xC5, 0xC9}, {0, 2, 3, 4, 5}, 0x9000},
      {"POP IX / POP HL / POP AF / JP (HL)", {0xDD, 0xE1, 0xE1, 0xF1, 0xE9}, {0, 2, 3, 4}, 0x9000},
  };
  const struct {
    u16 toolchain;
    u16 frame;  // of f's variables: IX of its frame (kinds 3 and 5), the return address's place (kind 4)
  } kinds[] = {{3, 0x8FFA}, {4, 0x8FFC}, {5, 0x8FFA}};
  for (const auto& s : sequences) {
    tgt_write_block(s.code, kReturnToF);
    for (const auto& k : kinds) {
      for (const u16 offset : s.stops) {
        SCOPED_TRACE(std::string(s.what) + ", kind " + std::to_string(k.toolchain) + ", offset " +
                     std::to_string(offset));
        ::Run.Regs.pc = kMain;
        ::Run.Regs.sp = 0x9000;
        ::Run.Regs.ix = 0x5A5A;
        Sw.ToolchainKind = k.toolchain;
        Stk.FramePointerAddress = 0;
        run_to(u16(kReturnToF + offset));
        stk_walk_reset();
        EXPECT_EQ(stk_walk_step(kWalkSilent), 2);
        EXPECT_EQ(Stk.WalkPc, kReturnToMain);
        EXPECT_EQ(Stk.WalkSp, s.sp);
        EXPECT_EQ(Stk.WalkIx, 0x5A5A);
        EXPECT_EQ(stk_locate_frame(kF), k.frame);
        ASSERT_EQ(stk_build_backtrace(), 2);
        EXPECT_EQ(stk_backtrace_line(1), " _main+7()");
      }
    }
  }
}

// f calls g through a function pointer, as sdcc does: the pointer in HL (or
// IY), CALL a routine that is JP (HL) (or JP (IY)). g has no frame: its
// caller is found by a return address whose call goes through such a
// routine, in kinds 3 and 4 and in kind 5, which finds every return address
// that way.
TEST_F(WalkTest, AFramelessFunctionCalledThroughAPointerHasItsCallerFound) {
  constexpr u16 kRoutine = 0x01A0;
  const struct {
    Bytes routine;
    Bytes load;  // in place of f's LD A,(IX+4): the pointer into HL, or nothing
  } routines[] = {{{0xE9}, {0x21, u8(kG), u8(kG >> 8)}},  // JP (HL); LD HL,_g
                  {{0xFD, 0xE9}, {0x00, 0x00, 0x00}}};    // JP (IY); IY holds _g
  for (const auto& r : routines) {
    for (u16 toolchain : {3, 4, 5}) {
      SCOPED_TRACE(std::to_string(toolchain) + (r.routine.size() == 1 ? " HL" : " IY"));
      add_symbols();
      Sw.ToolchainKind = toolchain;
      tgt_write_block(r.load, kF + 8);
      tgt_write_block(Bytes{0xCD, u8(kRoutine), u8(kRoutine >> 8)}, kF + 11);  // in place of CALL _g
      tgt_write_block(r.routine, kRoutine);
      ::Run.Regs.pc = kMain;
      ::Run.Regs.sp = 0x9000;
      ::Run.Regs.ix = 0x5A5A;
      ::Run.Regs.iy = kG;
      run_to(kG + 1);
      ASSERT_EQ(stk_build_backtrace(), 3);
      EXPECT_EQ(stk_backtrace_line(0).substr(0, 5), " _g+1");
      EXPECT_EQ(stk_backtrace_line(1).substr(0, 5), " _f+E");
      EXPECT_EQ(stk_backtrace_line(2).substr(0, 8), " _main+7");
    }
  }
  // a routine that jumps on to a fixed place makes no call through a
  // pointer, but its jump makes _g return for it, as sdcc ends a function
  // whose last act is a call
  Sw.ToolchainKind = 4;
  tgt_write_block(Bytes{0xC3, u8(kG), u8(kG >> 8)}, kRoutine);
  ::Run.Regs.pc = kMain;
  ::Run.Regs.sp = 0x9000;
  run_to(kG + 1);
  ASSERT_EQ(stk_build_backtrace(), 3);
  EXPECT_EQ(stk_backtrace_line(1).substr(0, 5), " _f+E");
}

// Kind 5 reads a function's variables at the frame pointer the program keeps
// in its cell FRAMEPTR; a program without one (sdcc's) keeps sdcc's frames,
// read as under kind 3: an IX frame at its IX, a frameless function's at the
// place its IX would have, below the return address.
TEST_F(WalkTest, KindFiveWithoutAFramePointerCellReadsSdccsFrames) {
  Sw.ToolchainKind = 5;
  Stk.FramePointerAddress = 0;
  run_to(kG + 1);
  EXPECT_EQ(stk_locate_frame(kF), 0x8FFA);      // f's IX
  EXPECT_EQ(stk_locate_frame(kG), 0x8FF8 - 2);  // g's return address at 8FF8
  ASSERT_EQ(stk_build_backtrace(), 3);
  EXPECT_EQ(stk_backtrace_line(2), " _main+7()");
  // with the cell, the frame is the word it holds
  Stk.FramePointerAddress = 0x8800;
  tgt_write_word(0x8800, 0x8F00);
  ::Run.Regs.pc = kMain;  // a new stop: the frame cache is not asked again
  run_to(kG + 1);
  EXPECT_EQ(stk_locate_frame(kF), 0x8F00);
  Stk.FramePointerAddress = 0;
}

// sdcc ends a function with a jump to the function it calls last: the IX
// frame of the function jumped to then holds a return address whose call went
// elsewhere. Its caller is still the word above the saved IX.
TEST_F(WalkTest, KindFiveWithoutAFramePointerCellFollowsATailJumpIntoAnIxFrame) {
  constexpr u16 kTail = 0x0190;
  tgt_write_block(Bytes{0xC3, 0x40, 0x01}, kTail);  // _t: JP _f
  tgt_write_word(kMain + 5, kTail);                 // main calls _t, which goes on to _f
  ASSERT_EQ(sym_add("_t", kTail, 0), 0);
  sym_sort_symbols();
  Sw.ToolchainKind = 5;
  Stk.FramePointerAddress = 0;
  run_to(kG + 1);
  ASSERT_EQ(stk_build_backtrace(), 3);
  EXPECT_EQ(stk_backtrace_line(1).substr(0, 5), " _f+E");
  EXPECT_EQ(stk_backtrace_line(2), " _main+7()");
}

TEST_F(WalkTest, MainEndsTheWalkOnlyAsAWholeName) {
  const struct {
    const char* name;
    u16 lines;
  } cases[] = {{"_main", 3}, {"MAIN", 3}, {"_mainloop", 4}, {"main_", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sym_init();
    sym_add(c.name, kMain, 0);
    sym_add("_f", kF, kFunctionOfOneInt);
    sym_add("_g", kG, 0);
    sym_add("_start", 0x00F0, 0);
    sym_add("_etext", kEnd, 0);
    sym_sort_symbols();
    SymFlag.CodeLow = 0x00F0;
    SymFlag.CodeHigh = 0x01FF;
    ::Run.Regs = {};
    ::Run.Regs.sp = 0x8FF8;
    ::Run.Regs.pc = kG + 1;
    ::Run.Regs.ix = 0x8FFA;
    tgt_write_word(0x8FF8, kReturnToF);
    tgt_write_word(0x8FFA, 0x5A5A);
    tgt_write_word(0x8FFC, kReturnToMain);
    tgt_write_word(0x8FFE, 0x1234);
    // start-up code that called main: a walk that goes on past main finds it
    tgt_write_block(Bytes{0xCD, 0x00, 0x01}, 0x00F0);
    tgt_write_word(0x9000, 0x00F3);
    EXPECT_EQ(stk_build_backtrace(), c.lines);
  }
}

TEST_F(WalkTest, FrameWordsNeedADeepEnoughWalk) {
  run_to(kF + 11);  // in f, at its call of g
  const struct {
    const char* text;
    bool ok;
    u32 value;
  } cases[] = {{"?0", true, 0x1234}, {"?0+1", true, 0x1235}, {"?1", false, 0}, {"?", false, 0}, {"?x", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t used = 0;
    const u32 value = exp_eval_number_at_cursor(c.text, used);
    EXPECT_EQ(Exp.AbortWord == 0, c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_F(WalkTest, StackWindowRows) {
  run_to(kG);
  tgt_write_word(0x9000, kG);
  EXPECT_EQ(stk_stack_window_line(0, 0), "    SP : 014E");
  // only a word that is a label's own address shows the label
  EXPECT_EQ(stk_stack_window_line(0, kStackWindowShowAddress | kStackWindowShowLabel), "    SP[8FF8] : 014E");
  EXPECT_EQ(stk_stack_window_line(3, 0), "   + 6 : 1234");
  EXPECT_EQ(stk_stack_window_line(4, kStackWindowShowLabel), "   + 8 : 0180 _g");
  // the colons line up under the first row's, a three-digit offset too
  EXPECT_EQ(stk_stack_window_line(0x80, 0).find(" : "), 6u);
}

TEST_F(WalkTest, FunctionEntryTrapsKeepTheCodeTheyReplace) {
  sym_add("_f_alias", kF, 0);  // a second name at one address
  sym_add("__helper", 0x01F0, 0);
  sym_add("outside", 0x0200, 0);
  sym_sort_symbols();
  const u16 main_word = tgt_read_word(kMain);
  const u16 f_word = tgt_read_word(kF);
  ::Run.Regs.pc = kMain;
  sym_patch_function_entries(1);
  EXPECT_EQ(SymTrap.SkippedAtPc, 1);  // main is where the PC stands
  EXPECT_EQ(tgt_read_word(kMain), main_word);
  EXPECT_EQ(tgt_read_word(kF), (f_word & 0xFF00) | sym_trap_byte());  // one byte: the next stays
  EXPECT_EQ(tgt_read_byte(kG), sym_trap_byte());
  for (const char* name : {"_f", "_f_alias"})
    EXPECT_EQ(sym_record(u16(sym_find_by_name(name, kSymFindExact) - 1))->saved_code.get(), f_word) << name;
  sym_patch_function_entries(0);
  EXPECT_EQ(tgt_read_word(kF), f_word);
  EXPECT_EQ(tgt_read_byte(kG), 0x00);
  EXPECT_EQ(SymTrap.Planted, 0);
}

// A const object that the debug information places in the code range, by a
// typed symbol or a static item, keeps its bytes; a name at a function's
// block, or at an address the information does not describe, is trapped.
TEST_F(WalkTest, FunctionEntryTrapsLeaveConstObjectsInTheCodeRange) {
  constexpr u16 kTable = 0x01F0, kItem = 0x01F4, kBlock = 0x01F8, kPlain = 0x01FC, kUntyped = 0x01EC;
  constexpr u32 kUnsignedChar = 0x84;
  ASSERT_EQ(sym_add_scope(scope_record(kScopeModule, 0x100, 0x100, "m.c", 0)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeStatic, kItem, 4, "item", kUnsignedChar)), 0);
  // a module's own name of no type: data that no record describes further
  ASSERT_EQ(sym_add_scope(scope_record(kScopeStatic, kUntyped, 0, "untyped", 0)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeBlock, kBlock, 4, "h", 0)), 0);
  ASSERT_EQ(sym_add_scope(scope_record(kScopeBlockEnd, 0, 0, nullptr, 0)), 0);
  const struct {
    const char* name;
    u16 address;
    u32 type;
    bool trapped;
  } cases[] = {{"_table", kTable, kUnsignedChar, false},
               {"_item", kItem, 0, false},
               {"_h", kBlock, kUnsignedChar, true},  // its block says it is a function
               {"_plain", kPlain, 0, true},
               {"_untyped", kUntyped, 0, false}};
  for (const auto& c : cases) {
    tgt_write_block(Bytes{0x01, 0x02}, c.address);
    sym_add(c.name, c.address, c.type);
  }
  sym_sort_symbols();
  sym_patch_function_entries(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tgt_read_byte(c.address), c.trapped ? sym_trap_byte() : 0x01);
  }
  sym_patch_function_entries(0);
  for (const auto& c : cases) EXPECT_EQ(tgt_read_word(c.address), 0x0201) << c.name;
}

// The engine as a user drives it.
class WalkCommandsTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    ws_ = std::make_unique<ScriptedWindowSide>();
    ws_->Start();
    add_symbols();  // the start-up emptied the symbol database
    ::Run.Regs.pc = kMain;
    ::Run.Regs.sp = 0x9000;
  }
  void TearDown() override {
    ws_.reset();
    WalkTest::TearDown();
  }
  // The transcript of a line, without the colour markers of labels.
  std::string typed(std::string_view line) {
    std::string out = ws_->Typed(line);
    std::erase_if(out, [](char c) { return u8(c) == 0xFF || u8(c) == 0xFE; });
    return out;
  }
  std::unique_ptr<ScriptedWindowSide> ws_;
};

TEST_F(WalkCommandsTest, KListsTheCallsNewestLast) {
  typed("G 181");
  EXPECT_EQ(typed("K"), "K\n _main+7()\n _f+E(1234)\n _g+1()\n>");
  Sw.ToolchainKind = 16;
  EXPECT_EQ(typed("K"), "K\n>");
}

TEST_F(WalkCommandsTest, GoAtRunsUntilTheFunctionReturns) {
  typed("G 181");
  typed("G @");
  EXPECT_EQ(::Run.Regs.pc, kReturnToF);
  EXPECT_EQ(Brk.UsedCount, 0);
  typed("G @");
  EXPECT_EQ(::Run.Regs.pc, kReturnToMain);
  // main has no caller the walk can find
  EXPECT_NE(typed("G @").find(sjis("アドレス指定が誤りです")), std::string::npos);
  EXPECT_EQ(::Run.Regs.pc, kReturnToMain);
}

TEST_F(WalkCommandsTest, GoInSourceModeRunsTheProgramUnlessTheExecutionModeAsksForATrace) {
  // main ends in JR $: a plain G leaves it running and is back at the prompt
  Lst.ListingMode = kListingSource;
  const std::string out = typed("G");
  EXPECT_EQ(out.find("_f("), std::string::npos) << out;
  EXPECT_EQ(::Run.ExecutionState, kExecRunning);
  typed("ESC");
  ws_->Type("");  // the next key wait finds the stop
  EXPECT_EQ(::Run.ExecutionState, kExecStopped);
  EXPECT_EQ(::Run.Regs.pc, kMainLoop);
  EXPECT_EQ(tgt_read_word(kF), 0xE5DD);  // no trap was planted
}

// The results come from where the program's calling convention puts them,
// which its parameter lists tell: here those of _h (never called, RET at
// 0190) and of f. At g's return HL = 1234 (main's argument), DE = 0001 (set
// here) and A = 35 (f's INC A on the argument's low byte); f returns them as
// g left them.
TEST_F(WalkCommandsTest, GoInExecutionModeTwoTracesCallsAndReturns) {
  constexpr u16 kH = 0x0190;
  constexpr u32 kHl = 7;  // HL's index in the register table
  constexpr u32 kCharFunction = 515;
  constexpr u16 kNoList = 0;
  const struct {
    const char* name;
    u16 toolchain;
    u16 h_kind;        // of h's parameter; kNoList: h has no block
    u32 h_location;
    bool f_on_stack;   // f has a block listing its parameter on the stack
    bool g_char;       // g returns a char, else a long
    const char* g_return;
    const char* f_return;
  } cases[] = {
      // --sdcccall 0: a long in DE:HL, an int in HL, a char in L
      {"h takes its int on the stack", 4, kScopeFrame, 2, false, false, "return 70196 (0x11234)", "return 1234"},
      {"the same, g returning a char", 4, kScopeFrame, 2, false, true, "return 0034", "return 1234"},
      // the default: a long in HL:DE, an int in DE, a char in A
      {"h takes its int in HL", 4, kScopeRegister, kHl, false, false, "return 305397761 (0x12340001)", "return 0001"},
      {"the same, g returning a char", 4, kScopeRegister, kHl, false, true, "return 0035", "return 0001"},
      // f's own list begins on the stack, in a program of the default
      // convention: of variable arguments it returns where the others do,
      // marked __sdcccall(0) elsewhere; the list does not tell which
      {"f's list begins on the stack", 4, kScopeRegister, kHl, true, false, "return 305397761 (0x12340001)",
       "return"},
      {"kind 3: h stored its int below the return address", 3, kScopeFrame, u32(-2), false, false,
       "return 305397761 (0x12340001)", "return 0001"},
      // kind 3 lists no parameter kept in a register: one on the stack may follow one in HL
      {"kind 3: h's list begins on the stack", 3, kScopeFrame, 4, false, false, "return", "return"},
      {"no parameter lists", 4, kNoList, 0, false, false, "return", "return"},
      {"kind 2 has other frames than sdcc's", 2, kScopeRegister, kHl, false, false, "return", "return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    add_symbols();  // a new symbol database: the convention is decided again
    tgt_write_byte(kH, 0xC9);
    EXPECT_EQ(sym_add("_h", kH, kFunctionOfOneInt), 0);
    if (c.g_char) {
      ASSERT_TRUE(sym_type_define_bytes(kCharFunction, Bytes{'u', 0x80, 0x83, 0x80, 0, 0, 0, 'c', 0}));
      sym_record(u16(sym_find_by_name("_g", kSymFindExact) - 1))->type.set(kCharFunction);
    }
    sym_sort_symbols();
    ASSERT_EQ(sym_add_scope(scope_record(kScopeModule, 0x100, 0x100, "m.c", 0)), 0);
    if (c.f_on_stack) {
      ASSERT_EQ(sym_add_scope(scope_record(kScopeBlock, kF, 0x40, "f", 0)), 0);
      ASSERT_EQ(sym_add_scope(scope_record(kScopeFrame, 2, 2, "n", 0x81)), 0);
      ASSERT_EQ(sym_add_scope(scope_record(kScopeBlockEnd, 0, 0, nullptr, 0)), 0);
    }
    if (c.h_kind != kNoList) {
      ASSERT_EQ(sym_add_scope(scope_record(kScopeBlock, kH, 0x10, "h", 0)), 0);
      ASSERT_EQ(sym_add_scope(scope_record(c.h_kind, c.h_location, 2, "n", 0x81)), 0);
      ASSERT_EQ(sym_add_scope(scope_record(kScopeBlockEnd, 0, 0, nullptr, 0)), 0);
    }
    // execution mode 2 as the options dialog sets it (OPTION refuses it to kind 3)
    ::Run.RunModeWord = 2;
    Sw.ToolchainKind = c.toolchain;
    ::Run.Regs.pc = kMain;
    ::Run.Regs.sp = 0x9000;
    ::Run.Regs.ix = 0x5A5A;
    ::Run.Regs.de = 0x0001;
    typed("BC *");
    typed("BP 108");
    const std::string out = typed("G");
    const std::string returns = std::string("  _g()\r\n    ") + c.g_return + "\n  " + c.f_return + "\n";
    EXPECT_NE(out.find(returns), std::string::npos) << out;
    if (!c.f_on_stack) {
      EXPECT_NE(out.find("\n_f(1234)\r\n"), std::string::npos) << out;
    }
    EXPECT_EQ(::Run.Regs.pc, kMainLoop);
    EXPECT_EQ(RunExec.BreakHit, 1);
    // every trap and return break is gone
    EXPECT_EQ(tgt_read_word(kF), 0xE5DD);
    EXPECT_EQ(tgt_read_byte(kG), 0x00);
    EXPECT_EQ(tgt_read_byte(kH), 0xC9);
    EXPECT_EQ(tgt_read_byte(kReturnToF), 0xDD);
    EXPECT_EQ(tgt_read_byte(kReturnToMain), 0xE1);
  }
}

TEST_F(WalkCommandsTest, CallTraceKeepsTheStopAddressAndEndsBeyondThirtyOneLevels) {
  typed("OPTION 1");
  // the stop address of G holds through the stops at every function entry
  EXPECT_NE(typed("G 107").find("_g()"), std::string::npos);
  EXPECT_EQ(::Run.Regs.pc, kReturnToMain);
  EXPECT_EQ(RunExec.BreakHit, 0);
  EXPECT_EQ(Brk.UsedCount, 0);
  // _r calls itself for ever: NOP / CALL _r
  constexpr u16 kR = 0x0190;
  tgt_write_block(Bytes{0x00, 0xCD, 0x90, 0x01}, kR);
  sym_add("_r", kR, 0);
  sym_sort_symbols();
  ::Run.Regs.pc = kR;
  ::Run.Regs.sp = 0x9000;
  // the stop showed its position as instructions: this program has no source lines
  EXPECT_EQ(Lst.ListingMode, kListingAssembly);
  const std::string out = typed("G");
  EXPECT_NE(out.find(sjis("関数のネストが３２レベルを超えました")), std::string::npos) << out;
  EXPECT_EQ(::Run.Regs.sp, 0x9000 - 2 * 32);
  EXPECT_EQ(tgt_read_word(kR), 0xCD00);
}

TEST_F(WalkCommandsTest, GoToAnAddressInSourceModeRunsThereHoweverDeepTheCallsGo) {
  // _d recurses 40 levels deep: DEC B / RET Z / CALL _d / RET; called from
  // 01C0, whose JR $ behind the call is the stop address
  constexpr u16 kD = 0x01B0, kCaller = 0x01C0;
  tgt_write_block(Bytes{0x05, 0xC8, 0xCD, 0xB0, 0x01, 0xC9}, kD);
  tgt_write_block(Bytes{0xCD, 0xB0, 0x01, 0x18, 0xFE}, kCaller);
  sym_add("_d", kD, 0);
  sym_sort_symbols();
  Lst.ListingMode = kListingSource;
  ::Run.Regs.pc = kCaller;
  ::Run.Regs.bc = 0x2800;
  const std::string out = typed("G 1C3");
  EXPECT_EQ(out.find(sjis("関数のネストが３２レベルを超えました")), std::string::npos) << out;
  EXPECT_EQ(::Run.Regs.pc, kCaller + 3);
  EXPECT_EQ(::Run.Regs.sp, 0x9000);
  EXPECT_EQ(RunExec.BreakHit, 0);
}

}  // namespace
