// "?" and VAL over a small typed program in target RAM: C's arithmetic on
// the target's sizes (int 16 bits, long 32). Operands of type char, unsigned
// char and bit fields are promoted to int, the usual conversions give the
// result type, and a cast of a variable converts its value. The expected
// lines were computed once by the host's C compiler, with int16_t and
// int32_t standing for int and long, and are kept here as data.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/tests/engine_fixture.h"
#include "halv80/engine/tests/mem_fixture.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"
#include "halv80/symbols/tests/c_base_types.h"

namespace {

constexpr u32 kFlags = 512, kWide = 513, kRow = 514;

// unsigned char hyst = 5, setpoint = 215, lo = 52, head = 11, tail = 12;
// signed char sc = -100; int last_temp = 231, ineg = -3; unsigned int ui = 40000;
// long lval = 100000, lneg = -100000; unsigned long ulv = 3000000000;
// float fv = 2.75, fneg = -2.75;
// struct flags { unsigned mode:3; signed trim:4; unsigned on:1; signed itrim:5; } dev = {5, -3, 1, -9};
// struct wide16 { unsigned wide:16; } w = {50000};
// int row[150];  (all zero: its listing is wider than the console's line)
// unsigned char *cursor = (unsigned char *)0xFEF9;  (followed by two other bytes)
// The signed field trim is typed long, as the IEEE-695 route writes a signed
// field; itrim int, as the listing route does.
class ExpCArithmeticTest : public MemSessionTest {
 protected:
  void SetUp() override {
    MemSessionTest::SetUp();
    sym_init();
    const TypeMember flags[] = {{"mode", kUInt, 0, true, 3, 0},
                                {"trim", kLong, 0, true, 4, 3},
                                {"on", kUInt, 0, true, 1, 7},
                                {"itrim", kInt, 0, true, 5, 8}};
    TypeBuilder f;
    ASSERT_TRUE(f.struct_record(kKindStruct, 2, "flags", flags) && f.define(kFlags));
    const TypeMember wide[] = {{"wide", kUInt, 0, true, 16, 0}};
    TypeBuilder w;
    ASSERT_TRUE(w.struct_record(kKindStruct, 2, "wide16", wide) && w.define(kWide));
    TypeBuilder r;
    ASSERT_TRUE(r.array_record(150, kInt, 2) && r.define(kRow));
    const struct {
      const char* name;
      u32 address;
      u32 type;
    } globals[] = {
        {"_hyst", 0x9100, kUChar},     {"_setpoint", 0x9101, kUChar}, {"_lo", 0x9102, kUChar},
        {"_head", 0x9103, kUChar},     {"_tail", 0x9104, kUChar},     {"_sc", 0x9105, kChar},
        {"_last_temp", 0x9106, kInt},  {"_ineg", 0x9108, kInt},       {"_ui", 0x910A, kUInt},
        {"_lval", 0x910C, kLong},      {"_lneg", 0x9110, kLong},      {"_ulv", 0x9114, kULong},
        {"_fv", 0x9118, kFloat},       {"_fneg", 0x911C, kFloat},     {"_dev", 0x9120, kFlags},
        {"_w", 0x9122, kWide},         {"_row", 0x9200, kRow},        {"_cursor", 0x9124, kUChar | 0x20},
    };
    for (const auto& g : globals) ASSERT_EQ(sym_add(g.name, g.address, g.type), 0) << g.name;
    sym_sort_symbols();
    // the program's variables as the host compiler laid them out
    poke(0x9100, {0x05, 0xD7, 0x34, 0x0B, 0x0C, 0x9C, 0xE7, 0x00, 0xFD, 0xFF, 0x40, 0x9C,
                  0xA0, 0x86, 0x01, 0x00, 0x60, 0x79, 0xFE, 0xFF, 0x00, 0x5E, 0xD0, 0xB2,
                  0x00, 0x00, 0x30, 0x40, 0x00, 0x00, 0x30, 0xC0, 0xED, 0x17, 0x50, 0xC3,
                  0xF9, 0xFE, 0xAA, 0xBB});
  }
  void TearDown() override {
    MemSessionTest::TearDown();
    sym_init();
    Sw.ToolchainKind = 16;
  }
};

TEST_F(ExpCArithmeticTest, PrintShowsWhatCComputesOnTheTarget) {
  const struct {
    const char* expression;
    const char* shown;
  } cases[] = {
      // unsigned char and char operands: promoted to int
      {"hyst - setpoint", "(int ) -210 (0xFF2E)"},
      {"hyst + setpoint", "(int ) 220 (0xDC)"},
      {"hyst * 100", "(int ) 500 (0x1F4)"},
      {"lo << 8", "(int ) 13312 (0x3400)"},
      {"head - tail", "(int ) -1 (0xFFFF)"},
      {"-hyst", "(int ) -5 (0xFFFB)"},
      {"~lo", "(int ) -53 (0xFFCB)"},
      {"sc * 2", "(int ) -200 (0xFF38)"},
      {"sc / 3", "(int ) -33 (0xFFDF)"},
      {"sc >> 2", "(int ) -25 (0xFFE7)"},
      {"sc < hyst", "(int ) 1 (0x1)"},
      {"setpoint / hyst", "(int ) 43 (0x2B)"},
      // mixing with unsigned int: the int converts to unsigned int
      {"sc + ui", "(uint ) 39900 (0x9BDC)"},
      {"hyst - ui", "(uint ) 25541 (0x63C5)"},
      {"ui / sc", "(uint ) 0 (0x0)"},
      {"sc < ui", "(int ) 0 (0x0)"},
      {"ineg < ui", "(int ) 0 (0x0)"},
      {"ui == -25536", "(int ) 1 (0x1)"},
      {"-ui", "(uint ) 25536 (0x63C0)"},
      // and with long, which holds every unsigned int
      {"hyst * lval", "(long ) 500000 (0x7A120)"},
      {"ui + lval", "(long ) 140000 (0x222E0)"},
      {"lneg / ui", "(long ) -2 (0xFFFFFFFE)"},
      {"ineg < lval", "(int ) 1 (0x1)"},
      {"sc - ulv", "(ulong ) 1294967196 (0x4D2FA19C)"},
      {"ineg < ulv", "(int ) 0 (0x0)"},
      {"lneg >> 4", "(long ) -6250 (0xFFFFE796)"},
      {"last_temp + 10L", "(long ) 241 (0xF1)"},
      // bit fields: promoted to int, signed by their type
      {"dev.trim - 1", "(int ) -4 (0xFFFC)"},
      {"dev.trim * hyst", "(int ) -15 (0xFFF1)"},
      {"dev.trim < 0", "(int ) 1 (0x1)"},
      {"dev.mode - 6", "(int ) -1 (0xFFFF)"},
      {"dev.mode >> 1", "(int ) 2 (0x2)"},
      {"dev.on - 2", "(int ) -1 (0xFFFF)"},
      {"dev.itrim + 1", "(int ) -8 (0xFFF8)"},
      {"w.wide + sc", "(uint ) 49900 (0xC2EC)"},  // 16 bits: int cannot hold it
      {"w.wide > ineg", "(int ) 0 (0x0)"},
      // the conditional: the usual conversions of both branches
      {"1 ? hyst : lval", "(long ) 5 (0x5)"},
      {"0 ? lval : sc", "(long ) -100 (0xFFFFFF9C)"},
      {"hyst > 3 ? sc : ui", "(uint ) 65436 (0xFF9C)"},
      // widening casts convert the value
      {"(int)hyst", "(int ) 5 (0x5)"},
      {"(long)last_temp", "(long ) 231 (0xE7)"},
      {"(uint)lo", "(uint ) 52 (0x34)"},
      {"(long)sc", "(long ) -100 (0xFFFFFF9C)"},
      {"(unsigned long)sc", "(ulong ) 4294967196 (0xFFFFFF9C)"},
      {"(uint)sc", "(uint ) 65436 (0xFF9C)"},
      {"(int)sc", "(int ) -100 (0xFF9C)"},
      {"(long)ui", "(long ) 40000 (0x9C40)"},
      {"(ulong)ineg", "(ulong ) 4294967293 (0xFFFFFFFD)"},
      {"(long)dev.trim", "(long ) -3 (0xFFFFFFFD)"},
      {"(uint)dev.itrim", "(uint ) 65527 (0xFFF7)"},
      // a pointer's value, not more bytes of its storage
      {"(long)cursor", "(long ) 65273 (0xFEF9)"},
      {"(ulong)cursor", "(ulong ) 65273 (0xFEF9)"},
      {"(int)cursor", "(int ) -263 (0xFEF9)"},
      // integer and float by value
      {"(float)last_temp", "(float ) 2.310000e+02"},
      {"(float)ineg", "(float ) -3.000000e+00"},
      {"(float)lval", "(float ) 1.000000e+05"},
      {"(float)ui", "(float ) 4.000000e+04"},
      {"(int)fv", "(int ) 2 (0x2)"},
      {"(long)fneg", "(long ) -2 (0xFFFFFFFE)"},
      {"(uint)fv", "(uint ) 2 (0x2)"},
      // narrowing casts truncate
      {"(int)lval", "(int ) -31072 (0x86A0)"},
      {"(uint)ulv", "(uint ) 24064 (0x5E00)"},
      {"(char)last_temp", "(char ) '\\xE7'-25 (0xE7)"},
      {"(uchar)ui", "(uchar ) '@'   64 (0x40)"},
      {"(char)(hyst * 100)", "(char ) '\\xF4'-12 (0xF4)"},
      // memory read as another type, the C way
      {"*(long *)&hyst", "(long ) 188012293 (0xB34D705)"},
      {"*(int *)&lo", "(int ) 2868 (0xB34)"},
      {"*(uint *)&sc", "(uint ) 59292 (0xE79C)"},
  };
  for (const auto& c : cases) {
    const std::string line = std::string("? ") + c.expression;
    EXPECT_EQ(typed(line), line + "\n" + c.shown + "\n>") << c.expression;
  }
}

// A store converts to the object's type; the echo is the object's new value
// with the type the program declared, as a later "?" shows it.
TEST_F(ExpCArithmeticTest, ValIntoABitFieldEchoesItsValueAsDeclared) {
  const struct {
    const char* line;
    const char* shown;
    u16 word;  // the struct's word after the store
  } cases[] = {
      {"VAL dev.trim=-8", "(int ) -8 (0xFFF8)", 0x17C5},
      {"? dev.trim", "(int ) -8 (0x8)", 0x17C5},
      {"VAL dev.trim=9", "(int ) -7 (0xFFF9)", 0x17CD},  // 1001 reads back negative
      {"VAL dev.trim+=1", "(int ) -6 (0xFFFA)", 0x17D5},
      {"VAL dev.trim++", "(int ) -6 (0xFFFA)", 0x17DD},  // the old value
      {"VAL dev.itrim=-16", "(int ) -16 (0xFFF0)", 0x10DD},
      {"VAL dev.mode=9", "(uint ) 1 (0x1)", 0x10D9},     // unsigned: cut to 3 bits
      {"VAL lval=hyst-setpoint", "(long ) -210 (0xFFFFFF2E)", 0x10D9},
      {"VAL hyst=hyst-setpoint", "(uchar ) '.'   46 (0x2E)", 0x10D9},  // -210 stored as an unsigned char
      {"VAL 0 ? hyst++ : head", "(int ) 11 (0xB)", 0x10D9},  // promoted, and the then-branch not run
      {"? hyst", "(uchar ) '.'   46 (0x2E)", 0x10D9},
      {"VAL fv=(float)last_temp", "(float ) 2.310000e+02", 0x10D9},  // a float shows as the target holds it
      {"VAL fv=-0.5", "(float ) -5.000000e-01", 0x10D9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typed(c.line), std::string(c.line) + "\n" + c.shown + "\n>") << c.line;
    EXPECT_EQ(tgt_read_word(0x9120), c.word) << c.line;
  }
}

// The cast keyword char is the program's own char: unsigned under the
// toolchain kinds of sdcc's programs (3, 4, 5); a zero divisor is an error
// with no value; a value cut at the console line's limit still ends its line,
// so the next prompt starts a line of its own.
TEST_F(ExpCArithmeticTest, PrintTakesTheProgramsCharRefusesAZeroDivisorAndEndsACutLine) {
  const std::string refused = sjis("\n データ指定が誤りです");
  // row's listing up to the line's last column: the elements that fit
  std::string cut = "(int [150]) @9200 {0";
  while (cut.size() + 2 <= kScreenColumns) cut += ",0";
  const struct {
    u16 kind;
    const char* line;
    std::string shown;  // the lines after the echo, without the prompt's
  } cases[] = {
      {4, "? (char)200", "\n(uchar ) '\xC8'  200 (0xC8)"},
      {3, "? (char)200", "\n(uchar ) '\xC8'  200 (0xC8)"},
      {5, "? (char)200", "\n(uchar ) '\xC8'  200 (0xC8)"},
      {4, "? (char)sc + 1", "\n(int ) 157 (0x9D)"},
      {4, "? (register char)200", "\n(uchar ) '\xC8'  200 (0xC8)"},
      {4, "? (signed char)200", "\n(char ) '\xC8'  -56 (0xC8)"},
      {4, "? hyst / 0", refused},
      {4, "? lval % 0", refused},
      {16, "? ui / (hyst - 5)", refused},
      {16, "? 7 % (1 - 1)", refused},
      {4, "VAL lval /= 0", refused},
      {16, "? row", "\n" + cut},
  };
  for (const auto& c : cases) {
    Sw.ToolchainKind = c.kind;
    EXPECT_EQ(typed(c.line), std::string(c.line) + c.shown + "\n>") << c.kind << ' ' << c.line;
  }
  EXPECT_EQ(tgt_read_long(0x910C), 100000u);  // "/= 0" stored nothing
}

}  // namespace
