// The frames program that sdcc builds (tools/z80programs/frames.c), loaded
// with the debug information that toolchain kinds 4 (IEEE-695 .abs) and 3
// (loader-A .d01) read, run on the booted simulated target: register
// variables by their registers in the innermost frame and unknown in the
// frames further out, each backtrace line with its own frame's arguments,
// G @ out of recursive calls with and without an IX frame, and an array of
// pointers.
#include <gtest/gtest.h>

#include <cstdio>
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
#include "halv80/symbols/tests/frames_program.h"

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
      dir_.write("frames.abs",
                 frames::AbsFile(program_, {{"count", 1}, {"total", 1}, {"deep", 1}, {"shallow", 1}, {"main", 0}}).bytes());
    else
      dir_.write("frames.d01",
                 frames::D01File(program_, {{"count", 0}, {"total", 0}, {"deep", 1}, {"shallow", 1}, {"main", 0}}).bytes());
    typed("L frames");
    ASSERT_EQ(Mac.LineError, 0);
    ASSERT_EQ(reg_get(kRegPC), program_.code_start);
  }
  // From the start to the `pass`th call of `function` (its first
  // instruction), then `steps` source steps.
  void stop_in(const std::string& function, int pass, int steps) {
    typed("BP " + function + "," + std::to_string(pass));
    typed("G ,/W");
    typed("BC *");
    ASSERT_EQ(reg_get(kRegPC), program_.function(function).start);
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
  // The address behind `caller`'s call of `callee`.
  u32 return_into(const std::string& caller, const std::string& callee) const {
    const frames::Function& f = program_.function(caller);
    const u32 target = program_.function(callee).start;
    for (u32 at = f.start; at + 3 <= f.end; ++at)
      if (program_.code.at(at) == 0xCD && program_.code.at(at + 1) == (target & 0xFF) &&
          program_.code.at(at + 2) == target >> 8)
        return at + 3;
    ADD_FAILURE() << caller << " does not call " << callee;
    return 0;
  }
  // A backtrace line: the label of `address` in `function` and its arguments.
  std::string frame(const std::string& function, u32 address, const std::string& arguments) const {
    const u32 offset = address - program_.function(function).start;
    return " _" + function + (offset != 0 ? "+" + hex(offset) : "") + "(" + arguments + ")";
  }

  const frames::Program program_ = frames::read(demo::kPrograms / "frames");
};

// An array of pointers to structs steps by the pointers' two bytes.
TEST_F(FramesProgramTest, AnArrayOfPointersReadsEachElement) {
  load(4);
  stop_in("total", 1, 0);  // main has filled the table: table[i] = &nodes[3 - i]
  const u32 nodes = 0x9100, table = nodes + 4 * program_.node_size;
  EXPECT_EQ(value_of("sizeof(table)").value.get(), 8u);
  EXPECT_EQ(value_of("sizeof(table[1])").value.get(), 2u);
  EXPECT_EQ(value_of("table[1]").location.get(), table + 2);
  EXPECT_EQ(value_of("table[1]").value.get(), nodes + 2 * program_.node_size);
  EXPECT_EQ(value_of("table[1]->value").value.get(), 20u);
  EXPECT_EQ(value_of("table[3]->next->value").value.get(), 10u);
  EXPECT_NE(typed("? *table[2]").find("{value=A,next=*9108}"), std::string::npos);
}

}  // namespace
