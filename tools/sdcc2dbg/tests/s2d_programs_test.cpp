// sdcc2dbg on programs that sdcc builds at build time (tests/programs), in
// both Z80 calling conventions and for the HD64180: the parameters and locals
// it finds, and its files loaded by the debugger's own loaders (B for .abs,
// A for .d01): code bytes, lines, function blocks, variables and C types,
// structs that refer to themselves and to each other among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/symbols/dbi_abs.h"
#include "halv80/symbols/dbi_d01.h"
#include "halv80/symbols/dbi_lsi.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"
#include "platform/host/tests/scratch_dir.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"
#include "tools/sdcc2dbg/tests/s2d_hex_record.h"
#include "tools/sdcc2dbg/tests/s2d_sources.h"

namespace sdcc2dbg {
namespace {

const std::string kPrograms = S2D_PROGRAM_DIR;
const char* const kVariants[] = {"cc1", "cc0", "z180"};

Program build(const std::string& kind, const std::string& variant) {
  return load_program(kPrograms + "/" + kind + "_" + variant + "/s2d_" + kind + "_" + variant);
}

const Function& function(const Program& p, const std::string& name) {
  for (const Function& f : p.functions)
    if (f.name == name) return f;
  throw std::runtime_error("no function " + name);
}

std::vector<std::string> names(const std::vector<Variable>& list) {
  std::vector<std::string> out;
  for (const Variable& v : list) out.push_back(v.name);
  return out;
}

// The line of params.c whose text is `text`.
u32 source_line(const std::string& text) {
  std::ifstream in(std::string(S2D_SOURCE_DIR) + "/params.c");
  u32 n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line == text) return n;
  }
  return 0;
}

TEST(S2dPrograms, ParametersComeInTheirDeclaredOrderInEveryConvention) {
  const struct {
    const char* function;
    std::vector<std::string> parameters;
    std::vector<std::string> locals;  // in any order
  } cases[] = {
      {"twice", {"v"}, {}},
      {"one", {"c"}, {}},
      {"two", {"x", "y"}, {}},
      {"three", {"c", "i", "l"}, {"calls"}},
      {"four", {"p", "c", "l", "i"}, {"buf", "inner", "k"}},
      {"ignore_first", {"unused", "used"}, {}},
      {"hold", {"v", "unused"}, {}},
      {"lo8", {"v"}, {}},
      {"on_data", {"p", "n"}, {"k"}},
      {"age_all", {}, {"k"}},
      {"walk_peak", {"pp", "where"}, {"best", "n"}},
      {"main", {}, {"where"}},
  };
  for (const char* variant : kVariants) {
    const Program p = build("params", variant);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(variant) + " " + c.function);
      const Function& f = function(p, c.function);
      EXPECT_EQ(names(f.parameters), c.parameters);
      std::vector<std::string> locals = names(f.locals);
      std::sort(locals.begin(), locals.end());
      EXPECT_EQ(locals, c.locals);  // the compiler's temporaries (sloc) are not among them
    }
    EXPECT_TRUE(function(p, "twice").is_static);
    EXPECT_FALSE(function(p, "one").is_static);
  }
}

// --sdcccall 0 passes every parameter on the stack, one after the other from
// IX+4; the default passes the first ones in registers and the rest on the
// stack the same way.
TEST(S2dPrograms, StackParametersLieOneAfterTheOtherAboveTheFrame) {
  const struct {
    const char* variant;
    const char* function;
    std::size_t in_registers;  // the leading parameters sdcc passes in registers
  } cases[] = {
      {"cc0", "one", 0},  {"cc0", "two", 0},  {"cc0", "three", 0}, {"cc0", "four", 0},
      {"cc1", "one", 1},  {"cc1", "two", 2},  {"cc1", "three", 2}, {"cc1", "four", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " " + c.function);
    const Program p = build("params", c.variant);
    const Function& f = function(p, c.function);
    i32 offset = 4;  // past the return address and the saved IX
    for (std::size_t i = 0; i < f.parameters.size(); ++i) {
      const Variable& v = f.parameters[i];
      SCOPED_TRACE(v.name);
      if (i < c.in_registers) {
        EXPECT_NE(v.storage == Storage::Frame && v.offset > 0, true);
        continue;
      }
      ASSERT_EQ(v.storage, Storage::Frame);
      EXPECT_EQ(v.offset, offset);
      offset += i32(v.type.size);
    }
  }
}

// A function that sets up an initialised static local is recorded twice,
// and its frame records may be of the set-up's compilation: a parameter is
// taken where the function's start stores it, and a frame that the records
// do not fill exactly (they overlap here) is left out, each with a warning
// naming the .cdb, the function and why. The same function without the
// static's initial value is recorded once and read as recorded.
TEST(S2dPrograms, FrameRecordsOfAFunctionRecordedTwiceAreCheckedAgainstItsCode) {
  for (const char* variant : kVariants) {
    SCOPED_TRACE(variant);
    const std::string name = kPrograms + "/statics_" + variant + "/s2d_statics_" + variant;
    std::vector<std::string> warnings;
    const Program p = load_program(name, &warnings);
    const std::string prefix = name + ".cdb: warning: function ";
    const auto said = [&](const std::string& function, const std::string& what) {
      return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
        return w.rfind(prefix + function + ": sdcc recorded it twice", 0) == 0 && w.find(what) != std::string::npos;
      });
    };
    const auto frame_names = [](const Function& f) {
      std::vector<std::string> out;
      for (const auto* list : {&f.parameters, &f.locals})
        for (const Variable& v : *list)
          if (v.storage == Storage::Frame) out.push_back(v.name + "@" + std::to_string(v.offset));
      std::sort(out.begin(), out.end());
      return out;
    };
    const bool registers = std::string(variant) != "cc0";  // the first parameters passed in registers
    EXPECT_EQ(frame_names(function(p, "plain_seq")), registers ? (std::vector<std::string>{"good@-1", "tick@-3"})
                                                                : (std::vector<std::string>{"good@-1", "tick@4"}));
    EXPECT_EQ(frame_names(function(p, "kept_seq")), frame_names(function(p, "plain_seq")));
    EXPECT_EQ(said("kept_seq", "the parameters where its start stores them (tick from IX-2 to IX-3)"), registers);
    // spread's records overlap: its frame is left out; a parameter passed in
    // a register keeps its place in the list, kept nowhere
    EXPECT_TRUE(said("spread", "overlap): left out ")) << testing::PrintToString(warnings);
    const Function& spread = function(p, "spread");
    EXPECT_EQ(frame_names(spread), registers ? std::vector<std::string>{"mode@4"}
                                             : (std::vector<std::string>{"mode@6", "tick@4"}));
    EXPECT_EQ(names(spread.parameters), (std::vector<std::string>{"tick", "mode"}));
    if (registers) {
      EXPECT_EQ(spread.parameters[0].storage, Storage::Register);
      EXPECT_TRUE(spread.parameters[0].registers.empty());
    }
    EXPECT_EQ(warnings.size(), registers ? 2u : 1u) << testing::PrintToString(warnings);
  }
}

// --- the files, loaded

std::map<u32, u8> Written;  // code bytes the loaders wrote

void capture(u16 address, std::span<const u8> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) Written[u32(address + i)] = bytes[i];
}

class S2dLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    reset_engine_state();
    sym_init();
    Abs.CodeWriter = capture;
    D01.CodeWriter = capture;
  }
  void TearDown() override {
    Abs.CodeWriter = nullptr;
    D01.CodeWriter = nullptr;
    sym_init();
    reset_engine_state();
  }

  // Loads the program's .abs (toolchain kind 4) or .d01 (kind 3).
  void load(const Program& p, bool abs) {
    sym_init();
    Written.clear();
    Sw.ToolchainKind = abs ? 4 : 3;
    const std::string name = "p" + std::to_string(files_++) + (abs ? ".abs" : ".d01");
    dir_.write(name, abs ? write_abs(p, "p") : write_d01(p));
    const std::string path = dir_.system_path() + "\\" + name;
    ASSERT_EQ(abs ? dbi_load_abs(path.c_str(), true) : dbi_load_d01(path.c_str(), true), 0);
    sym_sort_symbols();
  }
  // Loads the program's listing route (toolchain kind 5): NAME.lsi and NAME.lin.
  void load_lsi(const Program& p) {
    sym_init();
    Sw.ToolchainKind = 5;
    const std::string name = "p" + std::to_string(files_++);
    for (const OutputFile& f : write_lsi_route(p, name)) dir_.write(f.name, f.bytes);
    const std::string path = dir_.system_path() + "\\" + name + ".lsi";
    ASSERT_EQ(dbi_load_lsi(path.c_str()), 0);
    sym_sort_symbols();
  }
  // The value of `text` as a command operand (BP, U, G) takes it, stopped at `pc`.
  static u32 operand(const char* text, u16 pc) {
    reg_set(kRegPC, pc);
    std::size_t used = 0;
    const u32 v = exp_eval_number_at_cursor(text, used);
    EXPECT_EQ(Exp.AbortWord, 0) << text;
    return v;
  }

  struct Item {
    std::string name;
    u16 kind;
    u32 location;
    bool operator==(const Item&) const = default;
    friend void PrintTo(const Item& i, std::ostream* os) { *os << i.name << "/" << i.kind << "/" << i.location; }
  };
  // The variables of the function block at `start`, in their order (up to
  // the next function's static item).
  static std::vector<Item> block_items(const Program& p, u32 start) {
    std::vector<Item> out;
    const u16 block = sym_innermost_scope(start);
    if (block == 0) return out;
    u16 first = 0, end = 0;
    sym_block_items(u16(block - 1), first, end);
    for (u16 i = first; i < end; ++i) {
      const ScopeRecord* r = sym_scope_record(i);
      char name[64];
      sym_name_text(r->name.get(), name, sizeof name);
      const bool next_function = r->kind.get() == kScopeStatic && std::any_of(p.functions.begin(), p.functions.end(), [&](const Function& f) {
        return f.name == name && f.start == r->location.get();
      });
      if (next_function) break;
      out.push_back({name, r->kind.get(), r->location.get()});
    }
    return out;
  }
  // The parameter count of the type of the function at `start`: its static
  // item stands right before its block.
  static int parameter_count(u32 start) {
    const u16 block = sym_innermost_scope(start);
    if (block < 2) return -1;
    const ScopeRecord* item = sym_scope_record(u16(block - 2));
    if (item == nullptr || item->kind.get() != kScopeStatic || item->location.get() != start) return -1;
    std::span<const u8> r;
    if (!sym_type_record(item->type.get(), r)) return -1;
    if (r.size() < 4 || r[0] != kKindFunction || r[1] != kFunctionMark) return -1;
    std::size_t i = 2;
    if (r[i] == kFieldType) i += kTypeFieldSize;
    return i + 1 < r.size() && r[i] == kFunctionParams ? r[i + 1] : -1;
  }
  static ExprValue value(const char* text) {
    ExprValue v{};
    EXPECT_EQ(exp_evaluate(v, 0x0207, text, 0), 0) << text;
    return v;
  }
  static u32 symbol_type(const std::string& name) {
    const u16 found = sym_find_by_name(name, kSymFindExact);
    return found ? sym_record(u16(found - 1))->type.get() : 0xFFFFFFFF;
  }

  ScratchDir dir_;
  int files_ = 0;
};

constexpr i32 kAbsFrame = -2;  // .abs frame offsets count from IX + 2

u32 frame(i32 sdcc_offset, bool abs) { return u32(sdcc_offset + (abs ? kAbsFrame : 0)); }

// A function's block begins with the parameters its format can say, as many
// as its type counts; the locals follow. The .d01 format has no register
// variables: those parameters and locals are left out, and the count is of
// the parameters it holds.
TEST_F(S2dLoadTest, AFunctionsBlockBeginsWithTheParametersItsTypeCounts) {
  const Program p = build("params", "cc1");
  const Function& four = function(p, "four");
  const Function& three = function(p, "three");
  const Function& two = function(p, "two");
  for (bool abs : {true, false}) {
    SCOPED_TRACE(abs ? ".abs" : ".d01");
    load(p, abs);
    std::vector<Item> expected;
    if (abs) expected.push_back({"p", kScopeRegister, 4});  // DE
    expected.push_back({"c", kScopeFrame, frame(4, abs)});
    expected.push_back({"l", kScopeFrame, frame(5, abs)});
    expected.push_back({"i", kScopeFrame, frame(9, abs)});
    if (abs) expected.push_back({"k", kScopeRegister, 1});  // BC
    expected.push_back({"buf", kScopeFrame, frame(-9, abs)});
    expected.push_back({"inner", kScopeFrame, frame(-4, abs)});
    EXPECT_EQ(block_items(p, four.start), expected);
    EXPECT_EQ(parameter_count(four.start), abs ? 4 : 3);

    std::vector<Item> three_items;
    if (abs) three_items = {{"c", kScopeRegister, 3}, {"i", kScopeRegister, 4}};  // C, DE
    three_items.push_back({"l", kScopeFrame, frame(4, abs)});
    three_items.push_back({"calls", kScopeStatic, function(p, "three").locals[0].address});
    EXPECT_EQ(block_items(p, three.start), three_items);
    EXPECT_EQ(parameter_count(three.start), abs ? 3 : 1);

    EXPECT_EQ(block_items(p, two.start).size(), abs ? 2u : 0u);  // x in HL, y in DE
    EXPECT_EQ(parameter_count(two.start), abs ? 2 : 0);

    // a parameter kept in no register a register variable can name is a
    // register variable of none the debugger has, one number each
    const Function& ignore_first = function(p, "ignore_first");
    const Function& hold = function(p, "hold");
    std::vector<Item> ignored = {{"unused", kScopeRegister, 0x40}, {"used", kScopeRegister, 4}};  // DE
    if (!abs) ignored.clear();
    EXPECT_EQ(block_items(p, ignore_first.start), ignored);
    EXPECT_EQ(parameter_count(ignore_first.start), abs ? 2 : 0);
    std::vector<Item> held = {{"v", kScopeRegister, 0x40}};  // EDLH
    if (!abs) held.clear();
    held.push_back({"unused", kScopeFrame, frame(4, abs)});  // on the stack after a long
    EXPECT_EQ(block_items(p, hold.start), held);
  }
}

TEST_F(S2dLoadTest, StackParametersOfTheStackConventionAllLoad) {
  const Program p = build("params", "cc0");
  const Function& four = function(p, "four");
  for (bool abs : {true, false}) {
    SCOPED_TRACE(abs ? ".abs" : ".d01");
    load(p, abs);
    const std::vector<Item> items = block_items(p, four.start);
    ASSERT_GE(items.size(), 4u);
    const std::vector<Item> parameters(items.begin(), items.begin() + 4);
    EXPECT_EQ(parameters, (std::vector<Item>{{"p", kScopeFrame, frame(4, abs)},
                                             {"c", kScopeFrame, frame(6, abs)},
                                             {"l", kScopeFrame, frame(7, abs)},
                                             {"i", kScopeFrame, frame(11, abs)}}));
    EXPECT_EQ(parameter_count(four.start), 4);
  }
}

// Every byte of the program reaches target memory, the start-up code's first
// byte becomes the program counter, and each function's block spans its code.
TEST_F(S2dLoadTest, EveryCodeByteLoadsAndFunctionsSpanTheirCode) {
  for (const char* variant : kVariants) {
    for (const char* kind : {"params", "types"}) {
      const Program p = build(kind, variant);
      std::map<u32, u8> expected;
      for (const CodeRun& run : p.code)
        for (std::size_t i = 0; i < run.bytes.size(); ++i) expected[run.start + u32(i)] = u8(run.bytes[i]);
      for (bool abs : {true, false}) {
        SCOPED_TRACE(std::string(variant) + " " + kind + (abs ? " .abs" : " .d01"));
        reg_set(kRegPC, 0);
        load(p, abs);
        EXPECT_EQ(Written, expected);
        EXPECT_EQ(reg_get(kRegPC), 0x0200);
        for (const Function& f : p.functions) {
          SCOPED_TRACE(f.name);
          const u16 block = sym_innermost_scope(f.start);
          ASSERT_NE(block, 0);
          EXPECT_EQ(sym_scope_record(u16(block - 1))->location.get(), f.start);
          EXPECT_EQ(sym_scope_record(u16(block - 1))->size.get(), f.last + 1 - f.start);
        }
      }
    }
  }
}

// The lines of a function's statements lie in its code in both formats.
TEST_F(S2dLoadTest, SourceLinesLeadIntoTheirFunctions) {
  const Program p = build("params", "cc1");
  const struct {
    const char* text;
    const char* function;
  } cases[] = {
      {"    return c + 1;", "one"},
      {"    return x * y - x;", "two"},
      {"    calls++;", "three"},
      {"        p->b += inner + (int)l;", "four"},
      {"    shared.a = 1;", "main"},
  };
  for (bool abs : {true, false}) {
    load(p, abs);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(abs ? ".abs " : ".d01 ") + c.text);
      const u32 line = source_line(c.text);
      ASSERT_NE(line, 0u);
      u16 address = 0;
      ASSERT_EQ(sym_address_from_line(abs ? "params.c" : "params.C", u16(line), address), i32(line));
      const Function& f = function(p, c.function);
      EXPECT_GE(address, f.start);
      EXPECT_LE(address, f.last);
    }
  }
}

// The text route's line file: entries in address order, each line of the
// module's own source within the 14 bits a line has there.
TEST(S2dPrograms, TheLineFileHoldsTheModulesLinesInAddressOrder) {
  const Program p = build("params", "cc1");
  std::string lin, map;
  for (const OutputFile& f : write_text_route(p, "s2d_params_cc1")) {
    if (f.name == "params.c.lin") lin = f.bytes;
    if (f.name == "s2d_params_cc1.MAP") map = f.bytes;
  }
  EXPECT_EQ(map, "Module  <params.c>  code base =0000  data base =0000\r\n");
  ASSERT_EQ(lin.size() % 4, 0u);
  ASSERT_GE(lin.size(), 4u * 10);
  u32 previous = 0;
  std::vector<u32> lines;
  for (std::size_t at = 0; at < lin.size(); at += 4) {
    const u32 address = u8(lin[at]) | u8(lin[at + 1]) << 8;
    const u32 line = u8(lin[at + 2]) | u8(lin[at + 3]) << 8;
    EXPECT_GE(address, previous);
    EXPECT_GE(line, 1u);
    EXPECT_LE(line, 0x3FFFu);
    previous = address;
    if (address >= function(p, "two").start && address <= function(p, "two").last) lines.push_back(line);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), source_line("    return x * y - x;")), lines.end());
}

// Structs that point to themselves and to each other convert and load; a
// tag means one struct in one module and another in the next; a union's
// members share its bytes; bit fields keep their bits; what the formats
// cannot say (long long) keeps its place as bytes, or is left out.
// A name declared again where the outer variable lives in registers: the
// .d01 has no register variables and lists it by its name alone, so the
// loader still gives the block a scope record of its own: inside the block
// the name means the block's variable, outside it nothing (not the block's).
// The .abs says both.
TEST_F(S2dLoadTest, ABlockThatHidesARegisterVariableKeepsItsVariableToItself) {
  const std::vector<std::string> records = {
      "M:m", "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0", "L:G$f$0$0:200", "L:XG$f$0$0:23F",
      "S:Lm.f$v$1_0$4({2}SI:S),R,0,0,[e,d]", "S:Lm.f$v$2_0$5({2}SI:S),B,1,-4",
      "L:C$m.c$4$1_0$4:200", "L:C$m.c$6$2_0$5:208", "L:C$m.c$9$1_0$4:210"};
  std::string cdb;
  for (const std::string& r : records) cdb += r + "\n";
  Program p = read_program({"p.ihx", hex_record(0, 0x0200, std::string(0x40, '\0')) + ":00000001FF\n"},
                           {"p.cdb", cdb}, {});
  p.sources["m.c"] = sdcc2dbg_test::kIfBlockSource;
  scope_blocks(p);
  const struct {
    u16 at;
    u16 kind;  // of the v found; 0 none
    u32 location;
  } d01[] = {{0x0208, kScopeFrame, frame(-2, false)}, {0x0200, 0, 0}, {0x0210, 0, 0}},
    abs[] = {{0x0208, kScopeFrame, frame(-2, true)}, {0x0200, kScopeRegister, 4}, {0x0210, kScopeRegister, 4}};
  for (bool is_abs : {true, false}) {
    SCOPED_TRACE(is_abs ? ".abs" : ".d01");
    load(p, is_abs);
    for (const auto& c : is_abs ? std::span(abs) : std::span(d01)) {
      SCOPED_TRACE(c.at);
      const u16 found = sym_find_local("v", c.at);
      ASSERT_EQ(found != 0, c.kind != 0);
      if (found == 0) continue;
      EXPECT_EQ(sym_scope_record(found)->kind.get(), c.kind);
      EXPECT_EQ(sym_scope_record(found)->location.get(), c.location);
    }
  }
}

TEST_F(S2dLoadTest, TypesOfEveryKindLoadInBothFormats) {
  for (const char* variant : kVariants) {
    const Program p = build("types", variant);
    for (bool abs : {true, false}) {
      SCOPED_TRACE(std::string(variant) + (abs ? " .abs" : " .d01"));
      load(p, abs);
      const struct {
        const char* text;
        u32 value;
      } sizes[] = {
          {"sizeof(ring)", 8},
          {"sizeof(*ring[0].next)", 4},
          {"sizeof(ring[1].next->next->next->value)", 2},
          {"sizeof(*l1.other)", 6},
          {"sizeof(*r1.other)", 3},
          {"sizeof(l1.other->other->other->weight)", 4},
          {"sizeof(root)", 6},  // the other module's struct node
          {"sizeof(*root.left->right)", 6},
          {"sizeof(uw)", 2},
          {"sizeof(uw.b)", 2},
          {"sizeof(fl)", 3},
          {"sizeof(wd)", 9},
          {"sizeof(wd.big)", 8},  // a long long member: its bytes
          {"sizeof(ready)", 1},
          {"sizeof(ratio)", 4},
      };
      for (const auto& s : sizes) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(value(s.text).value.get(), s.value);
      }
      EXPECT_EQ(value("wd.c").location.get() - value("wd").location.get(), 8u);
      EXPECT_EQ(value("uw.b").location.get(), value("uw.w").location.get());
      EXPECT_EQ(value("fl.after").location.get() - value("fl").location.get(), 2u);
      // bit fields: width << 8 | first bit, counted from the byte the field
      // starts in
      EXPECT_EQ(value("fl.low").bit_field.get(), 3 << 8 | 0);
      EXPECT_EQ(value("fl.mid").bit_field.get(), 5 << 8 | 3);
      EXPECT_EQ(value("fl.high").bit_field.get(), 4 << 8 | 0);
      EXPECT_EQ(value("fl.high").location.get() - value("fl").location.get(), 1u);
      // the format has no long long: the global's public name stays untyped
      EXPECT_EQ(symbol_type("_huge"), kNoType);
      EXPECT_NE(symbol_type("_ratio"), kNoType);
      // the global that the second module defines and the first uses, once
      EXPECT_EQ(value("sizeof(counter)").value.get(), 2u);
    }
  }
}

// A file-static function is known in every route: as a symbol at its first
// byte (X lists it, the backtrace names the function that holds an address),
// and by name as the program's other functions are, where from inside a
// module its own function of a name two modules give theirs is found. Each
// module's function of that name comes after others, so that its module's
// scope finds it only among the module's own names.
TEST_F(S2dLoadTest, AFileStaticFunctionIsKnownInItsModuleInEveryRoute) {
  for (const char* variant : kVariants) {
    const Program p = build("types", variant);
    std::vector<std::pair<const Function*, const Function*>> picks;  // each pick, and a function of its module
    for (const Function& f : p.functions)
      if (f.name == "pick")
        for (const Function& other : p.functions)
          if (other.module == f.module && other.name != "pick") picks.emplace_back(&f, &other);
    ASSERT_EQ(picks.size(), 3u);  // module one's after main, module two's after drop and bump
    for (const char* route : {".abs", ".d01", ".lsi"}) {
      SCOPED_TRACE(std::string(variant) + " " + route);
      if (route == std::string(".lsi")) load_lsi(p);
      else load(p, route == std::string(".abs"));
      for (const auto& [f, other] : picks) {
        SCOPED_TRACE(p.modules[f->module].name);
        int symbols = 0;
        for (u16 i = 0; i < Sym.Count; ++i)
          if (sym_record(i)->value.get() == f->start && std::string_view(sym_record_name(*sym_record(i))).find("pick") != std::string_view::npos)
            ++symbols;
        EXPECT_EQ(symbols, 1);
        StkFunction holder;
        ASSERT_TRUE(stk_find_function(u16(f->start + 1), holder));
        EXPECT_EQ(holder.start, f->start);
        // "_pick+1", or under its module's name "pick@types_a.c+1"
        EXPECT_TRUE(holder.label.find("pick") != std::string::npos && holder.label.ends_with("+1")) << holder.label;
        EXPECT_EQ(operand("pick", u16(other->start)), f->start);
      }
    }
    // the text route: a symbol of each
    std::string sym;
    for (const OutputFile& f : write_text_route(p, "t"))
      if (f.name == "t.sym") sym = f.bytes;
    for (const auto& [f, other] : {picks[0], picks[2]}) {
      char line[32];
      std::snprintf(line, sizeof line, "%X _pick\r\n", f->start);
      EXPECT_NE(sym.find(line), std::string::npos) << sym;
    }
  }
}

// The listing says what its format can, and leaves out what it cannot: a
// struct member there is a whole type at a byte offset, so a bit field is
// left out of its struct rather than shown as an int. Its data start is the
// first variable above the code, not a string among the code, so the code
// range holds every function; and every function, one whose variables all
// live in registers too, has its block in its module, where the module's
// statics are found.
TEST_F(S2dLoadTest, TheListingLeavesOutBitFieldsAndKeepsEveryFunctionInItsModule) {
  for (const char* variant : kVariants) {
    SCOPED_TRACE(variant);
    const Program p = build("types", variant);
    std::string lsi;
    for (const OutputFile& f : write_lsi_route(p, "t"))
      if (f.name == "t.lsi") lsi = f.bytes;
    EXPECT_NE(lsi.find("\r\nDATA\t= 9100\r\n"), std::string::npos) << lsi;
    const std::size_t flags = lsi.find("\r\nXflags{");
    ASSERT_NE(flags, std::string::npos) << lsi;
    EXPECT_EQ(lsi.substr(flags + 2, lsi.find('}', flags) - flags - 1), "Xflags{after@Uc@2}");
    load_lsi(p);
    EXPECT_EQ(value("sizeof(fl)").value.get(), 3u);
    EXPECT_EQ(value("fl.after").location.get() - value("fl").location.get(), 2u);
    ExprValue v{};
    EXPECT_NE(exp_evaluate(v, 0x0207, "fl.low", 0), 0);
    for (const Function& f : p.functions) {
      SCOPED_TRACE(f.name);
      const u16 block = sym_innermost_scope(f.start);
      ASSERT_NE(block, 0);
      EXPECT_EQ(sym_scope_record(u16(block - 1))->location.get(), f.start);
    }
    const Function& bump = function(p, "bump");
    ASSERT_EQ(exp_evaluate(v, bump.start, "sizeof(seen)", 0), 0);  // module two's static
    EXPECT_EQ(v.value.get(), 1u);
  }
}

}  // namespace
}  // namespace sdcc2dbg
