// The frames program that sdcc builds (tools/z80programs/frames.c), loaded
// with the debug information that toolchain kinds 4 (IEEE-695 .abs) and 3
// (loader-A .d01) read, run on the booted simulated target: register
// variables by their registers in the innermost frame and unknown in the
// frames further out, each backtrace line with its own frame's arguments,
// G @ out of recursive calls with and without an IX frame, and an array of
// pointers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/mac_lines.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/run_exec.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/tests/mem_fixture.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/exp_show.h"
#include "halv80/symbols/fmt_rows.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/tests/demo_program.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace {

constexpr int kRegC = 3, kRegDE = 4;  // register table indexes

std::string hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", unsigned(v));
  return text;
}

class FramesProgramTest : public MemSessionTest {
 protected:
  void SetUp() override {
    MemSessionTest::SetUp();
    sym_init();
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    dir_.write("frames.c", demo::file_bytes(demo::kSources / "frames.c"));
  }
  void TearDown() override {
    MemSessionTest::TearDown();
    sym_init();
  }

  // L under toolchain kind 4 (the .abs, register parameters included) or 3
  // (the .d01, which keeps stack variables only).
  void load(u16 toolchain) {
    sym_init();
    Sw.ToolchainKind = toolchain;
    if (toolchain == 4)
      dir_.write("frames.abs", sdcc2dbg::write_abs(program_, "frames"));
    else
      dir_.write("frames.d01", sdcc2dbg::write_d01(program_));
    typed("L frames");
    ASSERT_EQ(Mac.LineError, 0);
    ASSERT_EQ(reg_get(kRegPC), program_.code.front().start);
  }
  // From the start to the `pass`th call of `function` (its first
  // instruction), then `steps` source steps.
  void stop_in(const std::string& function, int pass, int steps) {
    typed("BP " + function + "," + std::to_string(pass));
    typed("G ,/W");
    typed("BC *");
    ASSERT_EQ(reg_get(kRegPC), function_named(function).start);
    for (int i = 0; i < steps; ++i) typed("T");
  }
  // The transcript of a line without the colour marks of labels.
  std::string shown(const std::string& line) {
    std::string out = typed(line);
    std::erase_if(out, [](char c) { return u8(c) == 0xFF || u8(c) == 0xFE; });
    return out;
  }
  // The lines K prints, oldest call first (a page's worth: the pager waits
  // for a key beyond).
  std::vector<std::string> backtrace() {
    std::vector<std::string> lines;
    const std::string out = shown("K");
    std::size_t at = out.find('\n');
    while (at != std::string::npos) {
      const std::size_t next = out.find('\n', at + 1);
      if (next == std::string::npos) break;  // the prompt
      lines.push_back(out.substr(at + 1, next - at - 1));
      at = next;
    }
    return lines;
  }
  static ExprValue value_of(const std::string& text) {
    ExprValue v{};
    EXPECT_EQ(exp_evaluate(v, reg_get(kRegPC), text, 0), 0) << text;
    return v;
  }
  const sdcc2dbg::Function& function_named(const std::string& name) const {
    for (const sdcc2dbg::Function& f : program_.functions)
      if (f.name == name) return f;
    ADD_FAILURE() << "no function " << name;
    return program_.functions.front();
  }
  // The program's code byte at `address` (0 where it has none).
  u8 code_at(u32 address) const {
    for (const sdcc2dbg::CodeRun& r : program_.code)
      if (address >= r.start && address - r.start < r.bytes.size()) return u8(r.bytes[address - r.start]);
    return 0;
  }
  // The address behind `caller`'s call of `callee`.
  u32 return_into(const std::string& caller, const std::string& callee) const {
    const sdcc2dbg::Function& f = function_named(caller);
    const u32 target = function_named(callee).start;
    for (u32 at = f.start; at + 2 <= f.last; ++at)
      if (code_at(at) == 0xCD && code_at(at + 1) == (target & 0xFF) && code_at(at + 2) == target >> 8) return at + 3;
    ADD_FAILURE() << caller << " does not call " << callee;
    return 0;
  }
  // A backtrace line: the label of `address` in `function` and its arguments.
  std::string frame(const std::string& function, u32 address, const std::string& arguments) const {
    const u32 offset = address - function_named(function).start;
    return " _" + function + (offset != 0 ? "+" + hex(offset) : "") + "(" + arguments + ")";
  }
  // The size of struct node.
  u32 node_size() const {
    for (const sdcc2dbg::Struct& s : program_.structs)
      if (s.tag == "node") return s.size;
    ADD_FAILURE() << "no struct node";
    return 0;
  }

  const sdcc2dbg::Program program_ = sdcc2dbg::load_program((demo::kPrograms / "frames" / "frames").string());
};

// total(5) down to total(1), which calls count(3) down to count(1): n of
// count lives in C, n of total in DE. The innermost frame's n is its
// register's; in every frame further out the register holds another frame's
// value, so n is unknown there.
TEST_F(FramesProgramTest, RegisterVariablesAreTheInnermostFramesRegisters) {
  load(4);
  stop_in("count", 3, 1);  // count(1), past its LD C,A
  ASSERT_EQ(reg_get(kRegC), 1);
  const ExprValue n = value_of("n");
  EXPECT_EQ(n.storage_class, kStorageRegister);
  EXPECT_EQ(n.value.get(), 1u);
  EXPECT_NE(typed("? n").find("1 (0x1)"), std::string::npos);

  const u32 into_total = return_into("main", "total");
  const u32 total_into_total = return_into("total", "total");
  const u32 total_into_count = return_into("total", "count");
  const u32 count_into_count = return_into("count", "count");
  const std::vector<std::string> expected = {
      frame("main", into_total, ""),
      frame("total", total_into_total, "n=?"),
      frame("total", total_into_total, "n=?"),
      frame("total", total_into_total, "n=?"),
      frame("total", total_into_total, "n=?"),
      frame("total", total_into_count, "n=?"),
      frame("count", count_into_count, "n=?"),
      frame("count", count_into_count, "n=?"),
      frame("count", reg_get(kRegPC), "n=1"),
  };
  // the stack window's backtrace layout, in K's order: more lines than K
  // shows in a page
  EXPECT_EQ(stk_stack_window_rows(0, 0), expected);

  // in the scope of total the walk finds total(1)'s frame: its stack array
  // reads there, its register variable is unknown and takes no value, and
  // VAL says why
  const std::string in_total = hex(function_named("total").start + 1);
  const u16 de = reg_get(kRegDE);
  EXPECT_NE(typed("? keep," + in_total).find("{1,0}"), std::string::npos);
  EXPECT_NE(typed("? n," + in_total).find("(int ) ?\n"), std::string::npos);
  EXPECT_NE(typed("VAL n=7," + in_total).find(sjis("\n この変数の値はここではレジスタにありません（書き込みません）")),
            std::string::npos);
  EXPECT_EQ(reg_get(kRegDE), de);

  // the local window's row shows the register and its value
  FmtRows.LocalDisplayFlags = 1;
  u16 scroll = 0, caret = 0;
  ASSERT_EQ(fmt_local_refresh(scroll, caret), 1);
  char row[kRowExpressionSize];
  fmt_local_row_text(row, 0);
  EXPECT_EQ(std::string(row), "  [      C] n = '\\x01'  1 (0x1)");
  // and so does the watch window's, of W ?n
  typed("W ?n");
  ASSERT_EQ(fmt_watch_refresh(), 1);
  fmt_watch_row_text(row, 0);
  EXPECT_EQ(std::string(row), " 1| (uchar )n = '\\x01'  1 (0x1)");
}

// VAL and the data windows' edit (an assignment that the inspect window
// checks) write a register variable's register: a pair for total's int, one
// register for count's char. '?' takes no side effect and '&' no register.
TEST_F(FramesProgramTest, RegisterVariablesTakeValuesIntoTheirRegisters) {
  const struct {
    const char* function;
    int reg;
    u16 before;
    const char* assign;
    const char* edit;
    u16 after_val, after_edit;
  } cases[] = {
      {"total", kRegDE, 3, "VAL n=0x1234", "(n)=-2", 0x1234, 0xFFFE},
      {"count", kRegC, 1, "VAL n=9", "(n)=0x42", 9, 0x42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    load(4);
    stop_in(c.function, 3, 1);
    ASSERT_EQ(reg_get(c.reg), c.before);
    const std::string refused = typed("? n=5");
    EXPECT_NE(refused.find(sjis("副作用のある演算子は使用できません")), std::string::npos) << refused;
    EXPECT_EQ(reg_get(c.reg), c.before);
    const std::string address = typed("? &n");
    EXPECT_NE(address.find(sjis("Ｃの変数が見つかりません")), std::string::npos) << address;

    typed(c.assign);
    EXPECT_EQ(reg_get(c.reg), c.after_val);
    EXPECT_EQ(value_of("n").value.get() & 0xFFFF, c.after_val);
    ExpShow.InspectScope = reg_get(kRegPC);
    EXPECT_EQ(exp_check_expression(c.edit), 1);
    EXPECT_EQ(reg_get(c.reg), c.after_edit);
  }
}

// A cast keeps its variable's state. n of count lives in C and n of total
// in DE; at a function's first instruction n is still where its caller
// passed it (count's in A, total's in HL), and in a frame further out than
// the innermost n has no value. Every cast of n, alone or inside a larger
// expression, by `?` and in the inspect window's row, shows n's value
// converted where n has one and no value where n has none; and VAL assigns
// through none of them (a cast is no object): the registers stay as they
// were.
TEST_F(FramesProgramTest, ACastOfARegisterVariableKeepsItsValueOrItsLackOfOne) {
  constexpr int kNoValue = -1;
  const struct {
    const char* function;
    int pass;
    u32 offset;         // of the stop from the function's start
    const char* scope;  // the function whose n is read (nullptr: the stop's)
    int n;
  } stops[] = {
      {"count", 1, 0, nullptr, 3},  // n in A
      {"count", 1, 1, nullptr, 3},  // past LD C,A
      {"total", 1, 0, nullptr, 5},  // n in HL
      {"count", 1, 1, "total", kNoValue},  // total(1)'s frame, further out
  };
  const struct {
    const char* text;
    int times, plus;  // the value: n * times + plus
  } casts[] = {
      {"n", 1, 0},
      {"(char)n", 1, 0},
      {"(unsigned char)n", 1, 0},
      {"(int)n", 1, 0},
      {"(unsigned int)n", 1, 0},
      {"(long)n", 1, 0},
      {"(long)n * 3", 3, 0},
      {"(int)(char)n + 1", 1, 1},
      {"-(unsigned char)n", -1, 0},
  };
  ASSERT_EQ(code_at(function_named("count").start), 0x4F);  // LD C,A
  for (const auto& s : stops) {
    SCOPED_TRACE(std::string(s.function) + "+" + std::to_string(s.offset) + (s.scope ? " in " : "") +
                 (s.scope ? s.scope : ""));
    load(4);
    const u32 stop = function_named(s.function).start + s.offset;
    typed("BP " + hex(stop) + "," + std::to_string(s.pass));
    typed("G ,/W");
    typed("BC *");
    ASSERT_EQ(reg_get(kRegPC), stop);
    const u32 scope = s.scope != nullptr ? function_named(s.scope).start + 1 : stop;
    for (const auto& c : casts) {
      SCOPED_TRACE(c.text);
      ExprValue v{};
      const u16 abort = exp_evaluate(v, scope, c.text, 0);
      const bool shown = abort == 0 && (v.flags & kValueScalar) != 0;
      EXPECT_EQ(shown, s.n != kNoValue);
      if (shown) {
        EXPECT_EQ(v.value.get(), u32(s.n * c.times + c.plus));
      }
      char row[kRowTextSize] = "";
      ExpShow.InspectScope = scope;
      ExprValue row_item{};
      fmt_print_named_value(0, row_item, row, c.text);
      if (s.n != kNoValue) {
        EXPECT_NE(std::string(row).find(" " + std::to_string(s.n * c.times + c.plus) + " (0x"), std::string::npos)
            << row;
      } else {
        EXPECT_EQ(std::string(row).find(" (0x"), std::string::npos) << row;
      }
    }
    const RegisterImage before = ::Run.Regs;
    for (const char* assign : {"VAL (char)n=9", "VAL (long)n=9", "VAL (int)n+=1"}) {
      SCOPED_TRACE(assign);
      EXPECT_NE(typed(std::string(assign) + "," + hex(scope)).find(sjis("Ｃの変数が見つかりません")),
                std::string::npos);
      EXPECT_EQ(std::memcmp(&::Run.Regs, &before, sizeof before), 0);
    }
  }
}

// Each backtrace line reads its parameters in its own frame, as the local
// variables of that frame are read: from a function's first instruction and
// from inside it, through IX frames (deep) and without a frame (shallow),
// under both toolchain kinds.
TEST_F(FramesProgramTest, EachBacktraceLineShowsItsOwnFramesArguments) {
  const struct {
    u16 toolchain;
    const char* function;
    int steps;
    int first;  // n of the outermost call; main calls deep(7) and shallow(6)
  } cases[] = {
      {4, "deep", 0, 7}, {4, "deep", 2, 7}, {4, "shallow", 0, 6}, {4, "shallow", 1, 6},
      {3, "deep", 0, 7}, {3, "deep", 2, 7}, {3, "shallow", 0, 6}, {3, "shallow", 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.toolchain) + " " + c.function + " " + std::to_string(c.steps));
    load(c.toolchain);
    stop_in(c.function, 3, c.steps);
    const u32 recursion = return_into(c.function, c.function);
    const std::vector<std::string> expected = {
        frame("main", return_into("main", c.function), ""),
        frame(c.function, recursion, "n=" + std::to_string(c.first)),
        frame(c.function, recursion, "n=" + std::to_string(c.first - 1)),
        frame(c.function, reg_get(kRegPC), "n=" + std::to_string(c.first - 2)),
    };
    EXPECT_EQ(backtrace(), expected);
    EXPECT_EQ(value_of("n").value.get(), u32(c.first - 2));
  }
}

// G @ in the third call of a recursive function: the return address lies in
// the same function, where the deeper calls come back first; the stop is in
// the caller's frame, one call out.
TEST_F(FramesProgramTest, GoAtLeavesARecursiveCallForItsCallersFrame) {
  const struct {
    u16 toolchain;
    const char* function;
    int steps;
    const char* option;  // OPTION 1 runs G as a call trace
    int caller_n;
  } cases[] = {
      {4, "deep", 0, "OPTION 0", 6},    {4, "deep", 2, "OPTION 0", 6}, {4, "shallow", 0, "OPTION 0", 5},
      {4, "shallow", 1, "OPTION 0", 5}, {3, "deep", 2, "OPTION 0", 6}, {3, "shallow", 0, "OPTION 0", 5},
      {4, "deep", 0, "OPTION 1", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.toolchain) + " " + c.function + " " + std::to_string(c.steps) + " " + c.option);
    load(c.toolchain);
    stop_in(c.function, 3, c.steps);
    typed(c.option);
    typed("G @");
    typed("OPTION 0");
    EXPECT_EQ(RunExec.BreakHit, 0);
    EXPECT_EQ(Brk.UsedCount, 0);  // the temporary break is gone
    const sdcc2dbg::Function& f = function_named(c.function);
    EXPECT_GE(reg_get(kRegPC), f.start);
    EXPECT_LE(reg_get(kRegPC), f.last);
    EXPECT_EQ(value_of("n").value.get(), u32(c.caller_n));
    EXPECT_EQ(backtrace().size(), 3u);  // main and two calls
  }
}

// keepf removes its stack arguments itself before its RET, where sdcc puts
// its closing brace: there they are gone, the return address moved up over
// them; at its first instruction they are where its caller put them. (deep,
// whose caller removes them, still has them at its closing brace: above.)
TEST_F(FramesProgramTest, AtTheClosingBraceArgumentsTheFunctionRemovedHaveNoValue) {
  load(4);
  const sdcc2dbg::Function& f = function_named("keepf");
  u32 brace = 0;
  for (const sdcc2dbg::Module& m : program_.modules)
    for (const sdcc2dbg::LineRecord& l : m.lines)
      if (l.address >= f.start && l.address <= f.last) brace = std::max(brace, l.address);
  ASSERT_EQ(code_at(brace), 0xC9);  // its RET, after the arguments' removal
  stop_in("keepf", 1, 0);
  EXPECT_EQ(value_of("off").value.get(), 70000u);
  EXPECT_EQ(value_of("k").value.get(), 4u);
  typed("BP " + hex(brace));
  typed("G ,/W");
  ASSERT_EQ(reg_get(kRegPC), brace);
  for (const char* name : {"off", "k"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(value_of(name).flags & (kValueScalar | kValueAddress), 0);  // no value
  }
}

// What the code says of an argument is read again once the code has
// changed at the stop; and a jump back to keepf's first instruction, which
// makes it come there by the jump as well as by its call, keeps g (passed
// in HL and DE) where it was passed only when the code leaves those
// registers alone on every way to the jump, or surely sets them just before
// it (as sdcc's call of a function itself made a jump does).
TEST_F(FramesProgramTest, CodeWrittenAtAStopIsReadAgain) {
  load(4);
  stop_in("keepf", 1, 0);
  const u32 start = function_named("keepf").start;
  const std::string second = hex(start + 2);  // its second instruction (PUSH IX is two bytes)
  std::string original;
  for (u32 i = 0; i < 5; ++i) original += "," + hex(code_at(start + 2 + i));
  const std::string passed = "(float ) 1.500000e+00";
  ASSERT_NE(shown("? g").find(passed), std::string::npos);
  const struct {
    const char* code;  // from the second instruction on
    bool shown;
  } cases[] = {
      {"18,FC", true},              // JR to the first instruction: g goes round as it came
      {"26,00,18,FA", true},        // LD H,0 then the JR: g set for the jump
      {"28,01,24,18,F9", false},    // JR Z over an INC H, then the JR: H may have changed
      {"24,28,00,18,F9", false},    // INC H before a branch: not the straight-line code of the JR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    typed("E " + second + "," + c.code);
    EXPECT_NE(shown("? g").find(c.shown ? passed : "(float ) ?"), std::string::npos) << shown("? g");
    typed("E " + second + original);
    EXPECT_NE(shown("? g").find(passed), std::string::npos);
  }
}

// An array of pointers to structs steps by the pointers' two bytes.
TEST_F(FramesProgramTest, AnArrayOfPointersReadsEachElement) {
  load(4);
  stop_in("total", 1, 0);  // main has filled the table: table[i] = &nodes[3 - i]
  const u32 nodes = 0x9100, table = nodes + 4 * node_size();
  EXPECT_EQ(value_of("sizeof(table)").value.get(), 8u);
  EXPECT_EQ(value_of("sizeof(table[1])").value.get(), 2u);
  EXPECT_EQ(value_of("table[1]").location.get(), table + 2);
  EXPECT_EQ(value_of("table[1]").value.get(), nodes + 2 * node_size());
  EXPECT_EQ(value_of("table[1]->value").value.get(), 20u);
  EXPECT_EQ(value_of("table[3]->next->value").value.get(), 10u);
  EXPECT_NE(typed("? *table[2]").find("{value=A,next=*9108}"), std::string::npos);
}

}  // namespace
