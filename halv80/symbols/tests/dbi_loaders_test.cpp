// The binary debug-information loaders A (.d01) and C (.db1) on fixtures made
// by the test writers: several modules, nested blocks and every type kind;
// code-only loading; files over 64 KiB whose records straddle the buffer's
// refill point; and every truncation and corruption of a fixture, which must
// end in a result, never a crash.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/sup_host.h"
#include "halv80/symbols/dbi_buffer.h"
#include "halv80/symbols/dbi_d01.h"
#include "halv80/symbols/dbi_db1.h"
#include "halv80/symbols/dbi_load.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"
#include "halv80/symbols/tests/dbi_fixture.h"
#include "platform/host/host_file.h"
#include "platform/host/tests/scratch_dir.h"

namespace {

using fixture::D01Member;
using fixture::D01Var;
using fixture::D01Writer;

std::map<u32, u8> Written;  // code bytes by address, from the code writer
std::vector<std::pair<u16, std::size_t>> Writes;  // each call of the code writer: address, byte count

void capture(u16 address, std::span<const u8> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) Written[u16(address + i)] = bytes[i];
  Writes.emplace_back(address, bytes.size());
}

// Type numbers of the fixture: 100 and up are user types from 512.
constexpr u16 kLoaderInt = 4, kLoaderUint = 5, kLoaderUchar = 1;
constexpr u16 kLoaderPoint = 100, kLoaderPointPtr = 101, kLoaderPoints = 102, kLoaderUnion = 103, kLoaderFlags = 104, kLoaderFunc = 105, kLoaderAlias = 106,
              kLoaderOther = 107, kLoaderVoidFunc = 108;
constexpr u16 kLoaderVoid = 0;
u32 user(u16 number) { return u32(number) + 412; }

// Two modules: MAIN with a function holding a nested block, UTIL with one
// more function; every type kind; symbols of each kind; skipped records.
D01Writer program() {
  D01Writer w;
  w.type_struct(kLoaderPoint, "point", 4, {{0, "x", kLoaderInt}, {2, "y", kLoaderInt}})
      .type_pointer(kLoaderPointPtr, kLoaderPoint)
      .type_array(kLoaderPoints, kLoaderPoint, 12)
      .type_union(kLoaderUnion, "word", 2, {{0, "b", kLoaderUchar}, {0, "w", kLoaderUint}})
      .type_struct(kLoaderFlags, "flags", 4, {{0, "a", kLoaderInt}, {0, "b", kLoaderInt}, {2, "c", kLoaderInt}})
      .type_bit_field(kLoaderFlags, 3, 0, kLoaderInt)
      .type_bit_field(kLoaderFlags, 5, 3, kLoaderUint)
      .type_function(kLoaderFunc, kLoaderInt, 2)
      .type_alias(kLoaderAlias, kLoaderPoint)
      .type_other(kLoaderOther, 30)
      .type_function(kLoaderVoidFunc, kLoaderVoid, 0)
      .skipped();
  w.module_start("MAIN")
      .symbol(1, 1, 0x0200, "main", kLoaderFunc)
      .symbol(2, 2, 0x9100, "origin", kLoaderPoint)
      .symbol(4, 2, 0x9110, "counter", kLoaderInt)
      .symbol(4, 2, 0x9112, "?temp", kLoaderInt)
      .symbol(9, 2, 0x9114, "other", kLoaderInt)
      .address(0x0200)
      .line(10, true)
      .code("\x01\x02\x03\x04\x05\x06\x07\x08")
      .function("main", {{7, 4, "p", kLoaderPointPtr}, {7, 0xFFFFFFFE, "n", kLoaderInt}, {4, 0x9116, "s", kLoaderAlias}})
      .line(11)
      .code("\x11\x12\x13\x14")
      .block_begin({{7, 0xFFFFFFFC, "inner", kLoaderPoint}, {7, 0xFFFFFFFA, "n", kLoaderInt}})
      .line(12)
      .code("\x21\x22")
      .block_end()
      .line(13)
      .code("\x31\x32")
      .block_end()
      .module_end();
  w.module_start("UTIL")
      .symbol(1, 1, 0x0300, "helper", kLoaderFunc)
      .address(0x0300)
      .line(5, true)
      .function("helper", {{7, 4, "v", kLoaderInt}})
      .code("\x41\x42\x43")
      .line(6)
      .code("\x51")
      .block_end()
      .module_end()
      .end();
  return w;
}

class DbiLoadersTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    reset_engine_state();
    sym_init();
    Sw.ToolchainKind = 3;
    Written.clear();
    D01.CodeWriter = capture;
  }
  void TearDown() override {
    D01.CodeWriter = nullptr;
    sym_init();
    reset_engine_state();
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    dir_.write(name, bytes);
    return dir_.system_path() + "\\" + name;
  }
  // Each load writes a new file: rewriting one in place costs a flush per file.
  i16 load_d01(const std::string& bytes, bool with_symbols = true) {
    sym_init();
    Written.clear();
    Writes.clear();
    return dbi_load_d01(write("p" + std::to_string(files_++) + ".d01", bytes).c_str(), with_symbols);
  }
  i16 load_db1(const std::string& bytes) {
    sym_init();
    return dbi_load_db1(write("p" + std::to_string(files_++) + ".db1", bytes).c_str());
  }
  static u32 symbol_value(const std::string& name) {
    const u16 found = sym_find_by_name(name, kSymFindExact);
    return found ? sym_record(u16(found - 1))->value.get() : 0xFFFFFFFF;
  }
  static u32 symbol_type(const std::string& name) {
    const u16 found = sym_find_by_name(name, kSymFindExact);
    return found ? sym_record(u16(found - 1))->type.get() : 0xFFFFFFFF;
  }
  static i32 address_of_line(const char* file, u16 line) {
    u16 address = 0;
    return sym_address_from_line(file, line, address) == line ? address : -1;
  }

  ScratchDir dir_;
  int files_ = 0;
};

TEST_F(DbiLoadersTest, D01FillsSymbolsModulesLinesScopesAndCode) {
  ASSERT_EQ(load_d01(program().bytes()), 0);
  sym_sort_symbols();

  // code bytes at their addresses
  EXPECT_EQ(Written.size(), 20u);
  EXPECT_EQ(Written[0x0200], 0x01);
  EXPECT_EQ(Written[0x020C], 0x21);
  EXPECT_EQ(Written[0x0303], 0x51);

  // symbols with a '_' in front, typed inside a module; kinds 4 and 9 are not symbols
  EXPECT_EQ(symbol_value("_main"), 0x0200u);
  EXPECT_EQ(symbol_type("_main"), user(kLoaderFunc));
  EXPECT_EQ(symbol_type("_origin"), user(kLoaderPoint));
  EXPECT_EQ(symbol_value("_counter"), 0xFFFFFFFFu);
  EXPECT_EQ(symbol_value("_other"), 0xFFFFFFFFu);

  // lines of both modules, named with the default source extension
  EXPECT_EQ(SymModules.ModuleCount, 2);
  EXPECT_EQ(address_of_line("MAIN.C", 11), 0x0208);
  EXPECT_EQ(address_of_line("MAIN.C", 13), 0x020E);
  EXPECT_EQ(address_of_line("UTIL.C", 6), 0x0303);
  EXPECT_EQ(Lst.ListingMode, kListingSource);

  // the code range covers both functions
  EXPECT_EQ(SymFlag.CodeLow, 0x0200u);
  EXPECT_EQ(SymFlag.CodeHigh, 0x0304u);

  // locals: the nested block's variables within its code (020C-020D), the
  // function's by name elsewhere; the block's n hides the function's there
  const u16 inner = sym_find_local("inner", 0x020C);
  ASSERT_NE(inner, 0);
  EXPECT_EQ(sym_scope_record(inner)->location.get(), 0xFFFFFFFCu);
  EXPECT_EQ(sym_scope_record(inner)->type.get(), user(kLoaderPoint));
  const struct {
    u32 address;
    u32 n_offset;  // 0: inner not there
    bool inner;
  } at[] = {{0x0208, 0xFFFFFFFE, false}, {0x020C, 0xFFFFFFFA, true}, {0x020D, 0xFFFFFFFA, true},
            {0x020E, 0xFFFFFFFE, false}};
  for (const auto& a : at) {
    SCOPED_TRACE(a.address);
    const u16 n = sym_find_local("n", a.address);
    ASSERT_NE(n, 0);
    EXPECT_EQ(sym_scope_record(n)->location.get(), a.n_offset);
    EXPECT_EQ(sym_find_local("inner", a.address) != 0, a.inner);
  }
  const u16 p = sym_find_local("p", 0x0201);
  ASSERT_NE(p, 0);
  EXPECT_EQ(sym_scope_record(p)->kind.get(), kScopeFrame);
  EXPECT_EQ(sym_find_local("v", 0x0201), 0);
  EXPECT_NE(sym_find_local("v", 0x0301), 0);
  // the function's block spans its code; its static item carries the symbol's type
  const u16 block = sym_innermost_scope(0x020F);
  ASSERT_NE(block, 0);
  EXPECT_EQ(sym_scope_record(u16(block - 1))->size.get(), 0x10);
  const u16 module = sym_find_scope(0, kScopeModule, 0x0201);
  ASSERT_NE(module, 0);
  const u16 function = sym_find_static("main", 0x0201);
  ASSERT_NE(function, 0);
  EXPECT_EQ(sym_scope_record(function)->type.get(), user(kLoaderFunc));
  EXPECT_EQ(sym_scope_record(function)->size.get(), 0x10);
  EXPECT_GT(sym_find_scope(0, kScopeModule, 0x0302), module);  // UTIL's own range
  EXPECT_NE(sym_find_static("counter", 0x0201), 0);
  EXPECT_EQ(sym_find_static("?temp", 0x0201), 0);
}

TEST_F(DbiLoadersTest, D01TypeRecordsOfEveryKind) {
  ASSERT_EQ(load_d01(program().bytes()), 0);
  const struct {
    u16 number;
    u32 size;
  } sizes[] = {
      {kLoaderPoint, 4}, {kLoaderPointPtr, 2}, {kLoaderPoints, 12}, {kLoaderUnion, 2}, {kLoaderFlags, 4}, {kLoaderFunc, 0}, {kLoaderAlias, 4},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(exp_type_size(user(c.number)), c.size);
  }
  EXPECT_EQ(exp_resolve_type(user(kLoaderAlias)), user(kLoaderPoint));
  std::span<const u8> record;
  EXPECT_FALSE(sym_type_record(user(kLoaderOther), record));  // an unknown kind: an empty record
  // a function's result by the base table, but void stays void (elsewhere it reads as unsigned int)
  EXPECT_EQ(stk_result_type(user(kLoaderFunc)), 0x81u);
  EXPECT_EQ(stk_result_type(user(kLoaderVoidFunc)), kBaseVoid);

  // the bit fields waited for their details: types and positions patched
  ASSERT_TRUE(sym_type_record(user(kLoaderFlags), record));
  TypeFieldReader r(record);
  u8 kind = 0;
  u32 size = 0, count = 0, types[3] = {};
  std::span<const u8> name;
  ASSERT_TRUE(r.byte(kind) && r.size(size) && r.count(count) && r.name(name));
  EXPECT_EQ(kind, kKindStruct);
  EXPECT_EQ(count, 3u);
  for (u32& t : types) ASSERT_TRUE(r.type(t));
  EXPECT_EQ(types[0], 0x81u);
  EXPECT_EQ(types[1], 0x85u);
  EXPECT_EQ(types[2], 0x81u);
  const struct {
    u32 offset;
    u16 bit_field;
  } positions[] = {{0, 3 << 8 | 0}, {0, 5 << 8 | 3}, {2, 0}};
  for (const auto& want : positions) {
    u32 offset = 99;
    u16 bits = 99;
    ASSERT_TRUE(r.name(name) && r.position_field(offset, bits));
    EXPECT_EQ(offset, want.offset);
    EXPECT_EQ(bits, want.bit_field);
  }
  // the union's members all lie at offset 0
  ASSERT_TRUE(sym_type_record(user(kLoaderUnion), record));
  EXPECT_EQ(record[0], kKindStruct);
}

TEST_F(DbiLoadersTest, D01CodeOnlyLeavesTheDatabaseAlone) {
  ASSERT_EQ(load_d01(program().bytes(), true), 0);
  const std::map<u32, u8> full = Written;
  ASSERT_EQ(load_d01(program().bytes(), false), 0);
  EXPECT_EQ(Written, full);
  EXPECT_EQ(Sym.Count, 0);
  EXPECT_EQ(SymModules.ModuleCount, 0);
  EXPECT_EQ(SymScopes.ScopeCount, 0);
  EXPECT_EQ(Types.SlotCount, 0u);
}

TEST_F(DbiLoadersTest, D01StartUpModuleSetsTheProgramCounter) {
  reg_set(kRegPC, 0);
  D01Writer w;
  w.code("\xAA").module_start("CSTARTUP").address(0x0123).code("\xF3\x31").module_end().end();
  ASSERT_EQ(load_d01(w.bytes()), 0);
  EXPECT_EQ(reg_get(kRegPC), 0x0123);
  EXPECT_EQ(Written[0x0000], 0xAA);  // a code record before any address record writes at 0
}

// A code record whose bytes would run past FFFFH is refused whole (message
// 0), so that nothing wraps into page zero; what came before it stays.
TEST_F(DbiLoadersTest, D01CodeRecordsPastFFFFAreRefusedWhole) {
  const struct {
    u16 address;
    i16 result;
    std::map<u32, u8> written;
  } cases[] = {
      {0xFFFD, 0, {{0x0100, 0x55}, {0xFFFD, 1}, {0xFFFE, 2}, {0xFFFF, 3}}},  // ends at FFFFH
      {0xFFFE, kD01PastTop, {{0x0100, 0x55}}},
      {0xFFFF, kD01PastTop, {{0x0100, 0x55}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    D01Writer w;
    w.address(0x0100).code("\x55").address(c.address).code("\x01\x02\x03").end();
    EXPECT_EQ(load_d01(w.bytes()), c.result);
    EXPECT_EQ(Written, c.written);
  }
  EXPECT_EQ(u16(kD01PastTop + 42), 0) << "the address message";
}

// Code records that follow on from one another reach the target as one write,
// however many line records lie between them; a jump in the address, the top
// of memory or a refused record ends the block, and what came before stays.
TEST_F(DbiLoadersTest, D01CodeThatFollowsOnIsWrittenAsOneBlock) {
  using Calls = std::vector<std::pair<u16, std::size_t>>;
  const struct {
    const char* what;
    void (*build)(D01Writer&);
    i16 result;
    Calls writes;
  } cases[] = {
      {"lines in one run", [](D01Writer& w) {
         w.module_start("M").address(0x8000).line(1).code("\x01\x02").line(2).code("\x03").line(3).code("\x04\x05").module_end();
       }, 0, {{0x8000, 5}}},
      {"a gap starts a block", [](D01Writer& w) {
         w.address(0x8000).code("\x01\x02").address(0x8003).code("\x03").code("\x04");
       }, 0, {{0x8000, 2}, {0x8003, 2}}},
      {"going back starts a block", [](D01Writer& w) {
         w.address(0x8000).code("\x01\x02").address(0x8000).code("\x03");
       }, 0, {{0x8000, 2}, {0x8000, 1}}},
      {"the top of memory ends one; the next goes on at 0000H", [](D01Writer& w) {
         w.address(0xFFFE).code("\x01\x02").code("\x03");
       }, 0, {{0xFFFE, 2}, {0x0000, 1}}},
      {"a refused record keeps the block before it", [](D01Writer& w) {
         w.address(0xFFF0).code("\x01\x02").code("\x03").address(0xFFFF).code("\x04\x05");
       }, kD01PastTop, {{0xFFF0, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    D01Writer w;
    c.build(w);
    w.end();
    EXPECT_EQ(load_d01(w.bytes()), c.result);
    EXPECT_EQ(Writes, c.writes);
  }
  // a block never grows past 4,096 bytes
  D01Writer w;
  w.address(0x1000);
  for (int i = 0; i < 40; ++i) w.code(std::string(200, char(i)));
  w.end();
  ASSERT_EQ(load_d01(w.bytes()), 0);
  EXPECT_EQ(Writes, (Calls{{0x1000, 4000}, {0x1000 + 4000, 4000}}));
  EXPECT_EQ(Written.size(), 8000u);
  EXPECT_EQ(Written[0x1000 + 7999], 39);
}

TEST_F(DbiLoadersTest, D01MalformedStreamsEndWithTheirResult) {
  const auto stream = [](auto build) {
    D01Writer w;
    build(w);
    return w.bytes();
  };
  const struct {
    const char* what;
    std::string bytes;
    i16 result;
  } cases[] = {
      {"line before any module", stream([](D01Writer& w) { w.line(1).end(); }), kLoadBadFormat},
      {"line after the module ended", stream([](D01Writer& w) { w.module_start("M").module_end().line(1).end(); }),
       kLoadBadFormat},
      {"block end with no function", stream([](D01Writer& w) { w.module_start("M").block_end().end(); }),
       kLoadBadFormat},
      {"bit field with no waiting struct", stream([](D01Writer& w) { w.type_bit_field(100, 1, 0, 4).end(); }),
       kLoadBadFormat},
      {"bit field of another struct", stream([](D01Writer& w) {
         w.type_struct(100, "s", 2, {{0, "a", 4}, {0, "b", 4}}).type_bit_field(101, 1, 0, 4).end();
       }),
       kLoadBadFormat},
      {"type number below the user types", stream([](D01Writer& w) { w.type_pointer(99, 4).end(); }), kLoadBadFormat},
      {"no end record", stream([](D01Writer& w) { w.module_start("M").module_end(); }), kLoadBadFormat},
      {"empty file", "", kLoadBadFormat},
      {"unknown tag", stream([](D01Writer& w) { w.module_start("M").u8_('Z').end(); }), kD01UnknownRecord},
      {"huge member count",
       stream([](D01Writer& w) { w.u8_('J').be16(100).u8_(18).name("u").be16(2).be32(0xFFFFFFFF); }), kLoadBadFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load_d01(c.bytes), c.result);
  }
}

TEST_F(DbiLoadersTest, D01EveryTruncationAndCorruptionEndsCleanly) {
  const std::string full = program().bytes();
  for (std::size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(load_d01(full.substr(0, n)), kLoadBadFormat);
  }
  // every byte replaced, in turn, by values that turn counts and lengths wild
  constexpr char kWild[] = {'\0', '\x0E', '\x7F', '\xFF'};
  for (std::size_t at = 0; at < full.size(); ++at) {
    std::string bad = full;
    bad[at] = kWild[at % std::size(kWild)];
    const i16 result = load_d01(bad);
    ASSERT_TRUE(result == 0 || result == kLoadBadFormat || result == kLoadFull || result == kD01UnknownRecord)
        << at << " " << result;
  }
}

// Symbols up to the refill point, then a long struct and more records, the
// whole shifted byte by byte so that the struct and the records after it
// straddle the point where the buffer is refilled.
TEST_F(DbiLoadersTest, D01RecordsStraddleTheRefillOfAFileOver64KiB) {
  std::vector<D01Member> members;
  for (u32 i = 0; i < 800; ++i) members.push_back({i * 2, "m" + std::to_string(i), kLoaderInt});
  for (std::size_t shift = 0; shift < 12; shift += 3) {
    SCOPED_TRACE(shift);
    D01Writer w;
    w.module_start("BIG").symbol(2, 2, 0, std::string(1 + shift, 'a'), kLoaderInt);
    for (u32 i = 0; w.size() < 61000; ++i) w.symbol(2, 2, i, "s" + std::to_string(i), kLoaderInt);
    const std::size_t struct_at = w.size();
    w.type_struct(kLoaderPoint, "big", 1600, members);
    // it begins before the first refill and ends past the first buffer
    ASSERT_LT(struct_at, 65536u - kDbiBufferKeep);
    ASSERT_GT(w.size(), 65536u);
    for (u32 i = 0; w.size() < 70000; ++i) w.symbol(2, 2, i, "t" + std::to_string(i), kLoaderInt);
    w.symbol(2, 2, 0x4321, "last", kLoaderInt).module_end().end();
    ASSERT_GT(w.size(), 65536u);
    ASSERT_EQ(load_d01(w.bytes()), 0);
    EXPECT_EQ(symbol_value("_last"), 0x4321u);
    EXPECT_EQ(exp_type_size(user(kLoaderPoint)), 1600u);
    std::span<const u8> record;
    ASSERT_TRUE(sym_type_record(user(kLoaderPoint), record));
    const std::string tail(record.end() - 6, record.end());
    EXPECT_EQ(tail, std::string("m799\x89\x3E\x06", 7).substr(1));  // last name, offset 1598
  }
}

TEST_F(DbiLoadersTest, D01FullTablesEndTheLoadKeepingWhatWasRead) {
  D01Writer w;
  w.module_start("M");
  for (u32 i = 0; i < kSymMaxCount + 10; ++i) w.symbol(2, 2, i, "s" + std::to_string(i), kLoaderInt);
  w.module_end().end();
  EXPECT_EQ(load_d01(w.bytes()), kLoadFull);
  EXPECT_EQ(SymFlag.FullTable, kFullTableSymbols);
  EXPECT_EQ(Sym.Count, kSymMaxCount);
  EXPECT_EQ(symbol_value("_s0"), 0u);
}

// Inner blocks get a scope record only where one of their variables hides a
// name already in scope there; the others' variables join the record around
// them. In f (a, b at 0200h-026Fh):
//   0210 {x}  0220 {a  0224 {y}  0228 {b}}  0240 {z}  0250 {x}  0260 {w  0262 {w}}
// records: f, the a block (a hides f's a; y joins it), the b block (b hides
// f's b), the second x block (x hides the first block's x, which joined f),
// the inner w block (w hides the outer block's w, which joined f). f also
// lists r in a register (kind 5: no record), which 0214 {r} hides.
TEST_F(DbiLoadersTest, D01InnerBlocksGetARecordWhereTheyHideAName) {
  const auto var = [](const char* name, u32 offset) { return D01Var{7, u32(-i32(offset)), name, kLoaderInt}; };
  D01Writer w;
  w.module_start("MAIN").address(0x0200).line(1, true).function("f", {var("a", 2), var("b", 4), {5, 3, "r", 0}});
  w.address(0x0210).block_begin({var("x", 6)}).address(0x0214).block_end();
  w.block_begin({var("r", 22)}).address(0x0218).block_end();
  w.address(0x0220).block_begin({var("a", 8)});
  w.address(0x0224).block_begin({var("y", 10)}).address(0x0226).block_end();
  w.address(0x0228).block_begin({var("b", 12)}).address(0x022C).block_end();
  w.address(0x0230).block_end();
  w.address(0x0240).block_begin({var("z", 14)}).address(0x0244).block_end();
  w.address(0x0250).block_begin({var("x", 16)}).address(0x0254).block_end();
  w.address(0x0260).block_begin({var("w", 18)});
  w.address(0x0262).block_begin({var("w", 20)}).address(0x0266).block_end();
  w.address(0x0268).block_end();
  w.address(0x0270).block_end().module_end().end();
  ASSERT_EQ(load_d01(w.bytes()), 0);

  u16 blocks = 0;
  for (u16 i = 0; i < SymScopes.ScopeCount; ++i) blocks += sym_scope_record(i)->kind.get() == kScopeBlock;
  EXPECT_EQ(blocks, 6);
  // the module, f's item and block, a b x z w in f, and five blocks with their variables (y with a)
  EXPECT_EQ(SymScopes.ScopeCount, 3 + 5 + 11);
  const struct {
    const char* name;
    u32 address;
    u32 offset;  // of the variable found; 0 none
  } cases[] = {
      {"a", 0x0200, 2},  {"a", 0x0222, 8},  {"a", 0x0230, 2},   // hidden within its block only
      {"b", 0x0226, 4},  {"b", 0x0229, 12},                     // the a block holds no b
      {"y", 0x0225, 10}, {"y", 0x0222, 10}, {"y", 0x0200, 0},   // joined the a block's record
      {"x", 0x0211, 6},  {"x", 0x0200, 6},  {"x", 0x0251, 16},  // the first joined f, the second its own
      {"z", 0x0241, 14}, {"z", 0x0200, 14}, {"z", 0x0222, 14},  // after a block with a record: still f's
      {"w", 0x0261, 18}, {"w", 0x0263, 20}, {"w", 0x0267, 18},
      {"r", 0x0215, 22}, {"r", 0x0200, 0},  {"r", 0x0218, 0},   // f's r has no record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.address));
    const u16 found = sym_find_local(c.name, c.address);
    if (c.offset == 0) {
      EXPECT_EQ(found, 0);
      continue;
    }
    ASSERT_NE(found, 0);
    EXPECT_EQ(sym_scope_record(found)->location.get(), u32(-i32(c.offset)));
  }
}

// Functions whose inner blocks declare no name again, as a large program's
// (nested and side by side): their variables join the function's record, so
// 6,000 functions take 60,001 scope records where a record per block would
// have passed the table's 65,534.
TEST_F(DbiLoadersTest, D01InnerBlocksThatHideNoNameTakeNoRecords) {
  constexpr u32 kFunctions = 6000;
  D01Writer w;
  w.module_start("BIG").address(0x0200);
  for (u32 f = 0; f < kFunctions; ++f) {
    w.line(1, true).function("function_" + std::to_string(f),
                             {{7, 4, "first", kLoaderInt}, {7, 0xFFFFFFFE, "count", kLoaderInt}, {4, 0x9000, "kept", kLoaderInt},
                              {7, 0xFFFFFFFC, "flags", kLoaderUchar}});
    w.code("\x01").block_begin({{7, 0xFFFFFFFA, "inner", kLoaderInt}}).code("\x02");
    w.block_begin({{7, 0xFFFFFFF8, "deeper", kLoaderInt}}).code("\x03").block_end().block_end();
    w.block_begin({{7, 0xFFFFFFF6, "beside", kLoaderInt}}).code("\x04").block_end();
    w.block_end();
  }
  w.module_end().end();
  ASSERT_EQ(load_d01(w.bytes()), 0);
  EXPECT_EQ(SymScopes.ScopeCount, 1 + kFunctions * (2 + 4 + 3));
  u32 blocks = 0;
  for (u16 i = 0; i < SymScopes.ScopeCount; ++i) blocks += sym_scope_record(i)->kind.get() == kScopeBlock;
  EXPECT_EQ(blocks, kFunctions);
  // the last function's variables, its blocks' among them, mean their names in all of it
  const u32 last = 0x0200 + (kFunctions - 1) * 4;
  for (const char* name : {"first", "flags", "inner", "deeper", "beside"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(sym_find_local(name, last), 0);
    EXPECT_NE(sym_find_local(name, last + 3), 0);
  }
}

// A table of fixed size that refuses a record ends the load as a full symbol
// area does, and is kept for the message; the area itself running out names
// no table.
TEST_F(DbiLoadersTest, D01FullTablesAreNamed) {
  const auto modules = [] {
    D01Writer w;
    for (u32 m = 0; m <= kModuleLimit; ++m) w.module_start("M" + std::to_string(m)).line(1).module_end();
    return w.end().bytes();
  };
  const auto lines = [] {
    D01Writer w;
    w.module_start("M");
    for (u32 i = 0; i <= kLinesPerModule; ++i) w.address(i).line(u16(i % kLineNumberMax + 1));
    return w.module_end().end().bytes();
  };
  const auto long_names = [] {
    D01Writer w;
    w.module_start("M");
    for (u32 i = 0; i < 8000; ++i) w.symbol(2, 2, i, std::string(200, 's') + std::to_string(i), kLoaderInt);
    return w.module_end().end().bytes();
  };
  const struct {
    const char* what;
    std::string bytes;
    u32 chunks;  // Sw.SymbolBlockLimit: room for every record the table can hold
    u16 table;
    u32 (*filled)();  // the table's count after the load; null: not checked
    u32 limit;
  } cases[] = {
      {"scopes", fixture::d01_blocks_hiding_a_name(kScopeLimit / 2), 4, kFullTableScopes,
       [] { return u32(SymScopes.ScopeCount); }, kScopeLimit},
      {"modules", modules(), 32, kFullTableModules, [] { return u32(SymModules.ModuleCount); }, kModuleLimit},
      {"lines", lines(), 8, kFullTableLines, nullptr, 0},
      {"the symbol area", long_names(), 0, kFullTableNone, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sw.SymbolBlockLimit = c.chunks;
    EXPECT_EQ(load_d01(c.bytes), kLoadFull);
    EXPECT_EQ(SymFlag.FullTable, c.table);
    if (c.filled) {
      EXPECT_EQ(c.filled(), c.limit);
    }
  }
}

TEST_F(DbiLoadersTest, D01MissingFile) {
  EXPECT_EQ(dbi_load_d01((dir_.system_path() + "\\none.d01").c_str(), true), kD01FileMissing);
}

// The reader hands out exactly the file's bytes across refills, never a stale
// byte after its end, also when toolchain kind 5 fills the rest with 0x1A;
// with a descrambler every byte passes through it once.
void flip(std::span<u8> fresh) {
  for (u8& b : fresh) b ^= 0x5A;
}

TEST_F(DbiLoadersTest, BufferReadsExactlyTheFileAcrossRefills) {
  std::string bytes(70123, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 256);
  const std::string path = write("b.bin", bytes);
  const struct {
    u16 kind;
    DbiDescrambler descramble;
    u8 mask;
  } cases[] = {{3, nullptr, 0}, {5, nullptr, 0}, {3, flip, 0x5A}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask + c.kind);
    Sw.ToolchainKind = c.kind;
    const SupFileCloser file(sup_file_open(path, kFileModeRead));
    ASSERT_EQ(dbi_buffer_init(), kDbiBufferSize);
    DbiBuf.Descramble = c.descramble;
    ASSERT_TRUE(dbi_buffer_start(file.handle, 0));
    std::size_t at = 0;
    while (at < bytes.size()) {
      // a "record" of 97 bytes: one read byte, a skip, one more byte
      u8 b = 0;
      ASSERT_TRUE(dbi_read_u8(b));
      ASSERT_EQ(b, u8(bytes[at] ^ c.mask)) << at;
      const u32 n = u32(std::min<std::size_t>(95, bytes.size() - at - 1));
      ASSERT_TRUE(dbi_skip(n));
      at += 1 + n;
      if (at < bytes.size()) {
        ASSERT_TRUE(dbi_read_u8(b));
        ASSERT_EQ(b, u8(bytes[at] ^ c.mask)) << at;
        ++at;
      }
      ASSERT_EQ(dbi_buffer_position(), at);
      dbi_buffer_refill();
    }
    u8 b = 0;
    u32 word = 0;
    EXPECT_FALSE(dbi_read_u8(b));
    EXPECT_FALSE(dbi_read_be32(word));
    EXPECT_TRUE(dbi_buffer_at_end());
    if (c.kind == 5) {
      EXPECT_EQ(DbiBuf.Data[DbiBuf.Valid], 0x1A);
    }
    // a start inside the file, a field cut by its end
    ASSERT_TRUE(dbi_buffer_start(file.handle, u32(bytes.size() - 3)));
    EXPECT_FALSE(dbi_read_be32(word));
    EXPECT_EQ(dbi_buffer_remaining(), 3u);
    DbiBuf.Descramble = nullptr;
  }
}

// --- loader C

// main.c includes defs.h inside its range; an unused entry; util.c; an entry
// without lines.
std::string db1_program() {
  using fixture::Db1Line;
  using fixture::Db1Module;
  using fixture::Db1Symbol;
  const std::vector<Db1Module> modules = {
      {0x0200, 0x0300, "main.c", 1, 6}, {0x0240, 0x0260, "defs.h", 3, 4},  {},
      {0x0300, 0x0380, "util.c", 7, 8}, {0x0380, 0x0390, "empty.c", 0, 0},
  };
  const std::vector<Db1Line> lines = {{10, 0x0200}, {11, 0x0220}, {2, 0x0240}, {3, 0x0250},
                                      {12, 0x0260}, {13, 0x0280}, {5, 0x0300}, {6, 0x0340}};
  const std::vector<Db1Symbol> symbols = {
      {"_main", 0x0200, 0x001},
      {"_util", 0x0300, 0x005},
      {"_data", 0x9000, 0x002},
      {"_far", 0x9002, 0x401},
  };
  return fixture::db1_file(modules, lines, symbols);
}

TEST_F(DbiLoadersTest, Db1ModulesWithIncludedFilesAndSymbols) {
  ASSERT_EQ(load_db1(db1_program()), 0);
  sym_sort_symbols();
  EXPECT_EQ(SymModules.ModuleCount, 3);  // the unused and the line-less entries are skipped
  const struct {
    const char* file;
    u16 line;
    i32 address;
  } lines[] = {
      {"MAIN.C", 10, 0x0200}, {"MAIN.C", 12, 0x0260}, {"MAIN.C", 13, 0x0280},
      {"DEFS.H", 2, 0x0240},  {"DEFS.H", 3, 0x0250},  {"UTIL.C", 6, 0x0340},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line));
    EXPECT_EQ(address_of_line(c.file, c.line), c.address);
  }
  // the include's lines are not the outer file's
  u16 line = 0;
  ASSERT_NE(sym_line_from_address(0x0250, line), nullptr);
  EXPECT_STREQ(SymModules.FileNameText, "DEFS.H");
  EXPECT_EQ(symbol_value("_main"), 0x0200u);
  EXPECT_EQ(symbol_value("_util"), 0x0300u);
  EXPECT_EQ(symbol_value("_data"), 0xFFFFFFFFu);
  EXPECT_EQ(symbol_value("_far"), 0xFFFFFFFFu);
}

// An include inside an include: each file keeps only its own lines. Then a
// group of 3,000 entries over the same 2,000 lines: the innermost takes them
// all, and the others pass over them unread.
TEST_F(DbiLoadersTest, Db1IncludesWithinIncludes) {
  const std::vector<fixture::Db1Line> lines = {{1, 0x100}, {2, 0x110}, {3, 0x120}, {4, 0x130}, {5, 0x140}, {6, 0x150}};
  ASSERT_EQ(load_db1(fixture::db1_file(
                {{0x100, 0x200, "a.c", 1, 6}, {0x110, 0x150, "b.h", 2, 5}, {0x120, 0x130, "c.h", 3, 3}}, lines, {})),
            0);
  const struct {
    const char* file;
    u16 line;
    i32 address;
  } cases[] = {
      {"A.C", 1, 0x100}, {"A.C", 6, 0x150}, {"B.H", 2, 0x110}, {"B.H", 4, 0x130},
      {"B.H", 5, 0x140}, {"C.H", 3, 0x120}, {"A.C", 3, -1},    {"B.H", 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line));
    EXPECT_EQ(address_of_line(c.file, c.line), c.address);
  }

  std::vector<fixture::Db1Module> nested;
  std::vector<fixture::Db1Line> many;
  for (u32 i = 0; i < 2000; ++i) many.push_back({u16(i + 1), 0x1000 + i});
  for (u32 i = 0; i < 3000; ++i) nested.push_back({0x1000 + i, 0x9000 - i, "n" + std::to_string(i) + ".h", 1, 2000});
  Sw.SymbolBlockLimit = 16;
  ASSERT_EQ(load_db1(fixture::db1_file(nested, many, {})), 0);
  EXPECT_EQ(address_of_line("N2999.H", 2000), 0x1000 + 1999);
  EXPECT_EQ(address_of_line("N0.H", 1), -1);
}

TEST_F(DbiLoadersTest, Db1TablesLargerThanTheBuffer) {
  std::vector<fixture::Db1Module> modules;
  std::vector<fixture::Db1Line> lines;
  std::vector<fixture::Db1Symbol> symbols;
  Sw.SymbolBlockLimit = 16;         // a line block for each module
  for (u32 i = 0; i < 2500; ++i) {  // 85,000 bytes of module entries
    modules.push_back({0x0100 + i * 4, 0x0100 + i * 4 + 4, "m" + std::to_string(i) + ".c", i + 1, i + 1});
    lines.push_back({u16(i + 1), 0x0100 + i * 4});
    symbols.push_back({"_symbol_with_a_long_name_" + std::to_string(i), i, 1});
  }
  ASSERT_EQ(load_db1(fixture::db1_file(modules, lines, symbols)), 0);
  EXPECT_EQ(SymModules.ModuleCount, 2500);
  EXPECT_EQ(address_of_line("M2499.C", 2500), 0x0100 + 2499 * 4);
  EXPECT_EQ(symbol_value("_symbol_with_a_long_name_2499"), 2499u);
  EXPECT_EQ(symbol_value("_symbol_with_a_long_name_0"), 0u);
}

TEST_F(DbiLoadersTest, Db1TruncatedOrMissing) {
  const std::string full = db1_program();
  for (std::size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(load_db1(full.substr(0, n)), kDb1ReadFailed);
  }
  // a line range past the table's end
  std::string bad = full;
  bad[136 + 20] = '\x7F';  // the first module's last line index
  EXPECT_EQ(load_db1(bad), kDb1ReadFailed);
  EXPECT_EQ(dbi_load_db1((dir_.system_path() + "\\none.db1").c_str()), kLoadNoDebugInfo);
}

}  // namespace
