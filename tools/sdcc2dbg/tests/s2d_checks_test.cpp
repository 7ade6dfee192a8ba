// What sdcc2dbg warns of in a program that converts, on small linked
// programs the tests write (.ihx, .cdb, .noi, the map and the object files'
// headers): C modules without debug records, and code, variables or the
// stack over an area of the board that the program's CPU names, the areas
// checked against the shipped configuration files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/host/host_types.h"
#include "platform/host/tests/scratch_dir.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"
#include "tools/sdcc2dbg/tests/s2d_hex_record.h"

namespace sdcc2dbg {
namespace {
using namespace std::string_literals;

// Object-file headers as the assembler writes them: sdcc's C modules carry
// its option line, the start-up does not.
constexpr const char* kAssembled = "XL3\nH 2 areas 3 global symbols\nM crt0\nS _main Ref000000\n";
constexpr const char* kZ80 = "XL3\nH 9 areas 4 global symbols\nM m\nO -mz80\nS .__.ABS. Def000000\nA _CODE size 3\n";
constexpr const char* kZ180 = "XL3\nH 9 areas 4 global symbols\nM m\nO -mz180\nS .__.ABS. Def000000\nA _CODE size 3\n";

struct LinkedObject {
  std::string module;
  const char* header;  // nullptr: no object file beside the program
};

// A linked program: code at its addresses (the first is where it starts),
// the modules the .cdb has records of, the linker's areas of variables, the
// object files the map lists, and more of the map's symbol lines.
struct Fixture {
  std::vector<std::pair<u32, std::string>> code{{0x0200, "\x31\x00\xFF\xC9"s}};  // LD SP,FF00; RET
  std::vector<std::string> with_records{"prog"};
  std::vector<std::tuple<std::string, u32, u32>> areas{{"_DATA", 0x9100, 0x10}};  // name, start, length
  std::vector<LinkedObject> linked{{"crt0", kAssembled}, {"prog", kZ80}};
  std::string map_symbols;
};


class ChecksTest : public testing::Test {
 protected:
  // The warnings on the fixture, made in a fresh folder.
  std::vector<std::string> warnings(const Fixture& f) {
    std::filesystem::remove_all(dir_.path() + "/p");
    std::string ihx;
    for (const auto& [address, bytes] : f.code) {
      ihx += hex_record(4, 0, std::string{char(address >> 24), char(address >> 16)});
      for (std::size_t at = 0; at < bytes.size(); at += 32) ihx += hex_record(0, u16(address + at), bytes.substr(at, 32));
    }
    dir_.write("p/prog.ihx", ihx + ":00000001FF\n");
    std::string cdb;
    for (const std::string& m : f.with_records) cdb += "M:" + m + "\n";
    dir_.write("p/prog.cdb", cdb);
    dir_.write("p/prog.noi", "DEF start 0x200\n");
    std::string map = "Area   Addr   Size\n      Value  Global       Global Defined In Module\n";
    char line[80];
    for (const auto& [name, start, length] : f.areas) {
      std::snprintf(line, sizeof line, "     %08X  s_%s\n     %08X  l_%s\n", start, name.c_str(), length, name.c_str());
      map += line;
    }
    map += f.map_symbols + "\n\fASxxxx Linker V03.00 + NoICE + sdld,  page 2.\n\n";
    map += "Files Linked                              [ module(s) ]\n\n";
    for (const LinkedObject& o : f.linked) {
      map += o.module + ".rel                                  [ " + o.module + " ]\n";
      if (o.header != nullptr) dir_.write("p/" + o.module + ".rel", o.header);
    }
    map += "\n\nLibraries Linked                          [ object file ]\n\n";
    map += "/usr/share/sdcc/lib/z80/z80.lib           [ mul.rel ]\n\n\f";
    dir_.write("p/prog.map", map);
    std::vector<std::string> out;
    load_program(dir_.path() + "/p/prog", &out);
    return out;
  }
  std::string path(const std::string& file) const { return dir_.path() + "/p/" + file; }

  // Each warning begins with its text in `expected`, in that order.
  void expect_warnings(const Fixture& f, const std::vector<std::string>& expected) {
    const std::vector<std::string> got = warnings(f);
    ASSERT_EQ(got.size(), expected.size()) << testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].substr(0, expected[i].size()), expected[i]);
  }

  ScratchDir dir_;
};

TEST_F(ChecksTest, CModulesWithoutDebugRecordsAreNamed) {
  const std::string util = ": warning: module util has no C debug information (compiled without --debug): ";
  const struct {
    const char* what;
    std::vector<LinkedObject> linked;
    std::string map_symbols;
    std::string says;  // after the .cdb's name; empty: no warning
  } cases[] = {
      {"a C module", {{"crt0", kAssembled}, {"prog", kZ80}, {"util", kZ80}}, "", util},
      {"two C modules", {{"crt0", kAssembled}, {"util", kZ80}, {"prog", kZ80}, {"io", kZ180}}, "",
       ": warning: modules util and io have no C debug information (compiled without --debug): BP, ? and the code "
       "window know none of their functions, source lines or variables; compile each module with --debug"},
      // the object file gone: the map shows it defining C names
      {"a C module without its object file", {{"crt0", kAssembled}, {"prog", kZ80}, {"util", nullptr}},
       "     00000300  _add                               util\n", util},
      {"an assembled module without its object file", {{"crt0", nullptr}, {"prog", kZ80}},
       "     00000200  start                              crt0\n", ""},
      {"every C module with records", {{"crt0", kAssembled}, {"prog", kZ80}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.linked = c.linked;
    f.map_symbols = c.map_symbols;
    std::vector<std::string> got = warnings(f);
    if (c.says.empty()) {
      EXPECT_EQ(got, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << testing::PrintToString(got);
    EXPECT_EQ(got[0].substr(0, path("prog.cdb").size() + c.says.size()), path("prog.cdb") + c.says);
  }
}

TEST_F(ChecksTest, PlacementIsToldWithTheAreaAndWhatToDo) {
  const std::string ihx = path("prog.ihx") + ": warning: ";
  const std::string map = path("prog.map") + ": warning: ";
  const auto with = [](auto change) {
    Fixture f;
    change(f);
    return f;
  };
  // code from 0200 to past the monitor: one warning for each area it meets
  expect_warnings(with([](Fixture& f) { f.code.emplace_back(0x0204, std::string(0x8123 - 0x0204 + 1, '\0')); }),
                  {ihx + "code at 0200-8123 lies over the monitor 7F80-7FFF of the Z80 board; halv80's L refuses to "
                         "load there (モニタ領域です); keep code clear of it",
                   ihx + "code at 0200-8123 lies over the monitor's stack 8000-807F of the Z80 board; keep code clear"});
  // --data-loc forgotten: sdcc's 8000
  expect_warnings(with([](Fixture& f) { f.areas = {{"_DATA", 0x8000, 0x20}, {"_INITIALIZED", 0x8020, 0x10}}; }),
                  {map + "variables at 8000-802F (_DATA and _INITIALIZED) lie over the monitor's stack 8000-807F of "
                         "the Z80 board; link with --data-loc 0x9100, as the README does"});
  // an area that holds code bytes is code, not variables
  expect_warnings(with([](Fixture& f) {
                    f.areas = {{"_INITIALIZER", 0x8000, 2}};
                    f.code.emplace_back(0x8000, "\x01\x02"s);
                  }),
                  {ihx + "code at 8000-8001 lies over the monitor's stack"});
  expect_warnings(with([](Fixture& f) { f.areas = {{"_DATA", 0x4000, 0x10}}; }),
                  {map + "variables at 4000-400F (_DATA) lie over the emulated ROM 0000-7F7F of the Z80 board"});
  // sdcc's own start-up jumps from the reset vector to its LD SP
  expect_warnings(with([](Fixture& f) { f.code = {{0x0000, "\xC3\x00\x01"s}, {0x0100, "\x31\x40\x80\xC9"s}}; }),
                  {ihx + "the stack, which the start-up sets to 8040, lies in the monitor's stack 8000-807F of the Z80 "
                         "board; set it higher in target RAM: the README's start-up sets it to FF00"});
  // a stack from the top of memory pushes at FFFF first
  expect_warnings(with([](Fixture& f) { f.code = {{0x0200, "\x31\x00\x00\xC9"s}}; }), {});
  // the HD64180 board keeps its monitor elsewhere
  const auto z180 = [&](Fixture& f) {
    f.linked = {{"crt0", kAssembled}, {"prog", kZ180}};
    f.code.emplace_back(0x7F80, "\xC9");
    f.areas = {{"_DATA", 0x8000, 0x20}};
  };
  expect_warnings(with(z180), {});
  expect_warnings(with([&](Fixture& f) {
                    z180(f);
                    f.code.emplace_back(0x1FFF, "\xC9");
                  }),
                  {ihx + "code at 1FFF-1FFF lies over the monitor 1F80-1FFF of the HD64180 board"});
  // no object file names the CPU: no board is sure, none is told
  expect_warnings(with([](Fixture& f) {
                    f.linked = {{"crt0", nullptr}, {"prog", nullptr}};
                    f.code.emplace_back(0x7F80, "\xC9");
                    f.areas = {{"_DATA", 0x8000, 0x20}};
                  }),
                  {});
}

// The areas where a part of the program cannot lie, from the shipped
// configuration file of each board: its ROM (LROM1, UROM1), the monitor in
// LROM1's last 128 bytes, and the monitor's stack, the 128 bytes below its
// initial stack. Each edge of each area is tried with one byte of code, one
// of variables, and a stack that pushes there first.
TEST_F(ChecksTest, TheAreasAreThoseOfTheShippedBoards) {
  struct Range {
    u32 first, last;
  };
  const struct {
    const char* config;
    const char* header;
    const char* board;
  } boards[] = {{"qqn80.cfg", kZ80, "the Z80 board"}, {"hd64180/qqn80.cfg", kZ180, "the HD64180 board"}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.config);
    std::ifstream in(std::string(HALV80_DATA_DIR) + "/" + b.config);
    ASSERT_TRUE(in) << b.config;
    std::vector<Range> rom;
    std::optional<Range> monitor, stack;
    for (std::string line; std::getline(in, line);) {
      unsigned first = 0, last = 0, offset = 0, initial = 0;
      if (std::sscanf(line.c_str(), "LROM1 ADDRESS %x,%x,%x", &first, &last, &offset) == 3) {
        rom.push_back({first, last - 128});
        monitor = Range{last - 127, last};
      } else if (std::sscanf(line.c_str(), "UROM1 ADDRESS %x,%x,%x", &first, &last, &offset) == 3) {
        rom.push_back({first, last});
      } else if (std::sscanf(line.c_str(), "MONITOR INIT. STACK %x", &initial) == 1) {
        stack = Range{initial - 128, initial - 1};
      }
    }
    ASSERT_TRUE(monitor && stack);
    const auto in_any = [](u32 a, const std::vector<Range>& ranges) {
      return std::count_if(ranges.begin(), ranges.end(), [&](const Range& r) { return a >= r.first && a <= r.last; });
    };
    std::vector<Range> everything = rom;
    everything.push_back(*monitor);
    everything.push_back(*stack);
    std::set<u32> probes;
    for (const Range& r : everything)
      for (u32 a : {r.first - 1, r.first, r.last, r.last + 1})
        if (a < 0x100000) probes.insert(a);
    for (u32 a : probes) {
      SCOPED_TRACE(testing::Message() << std::hex << a);
      Fixture f;
      f.linked = {{"crt0", kAssembled}, {"prog", b.header}};
      f.areas = {};
      // code: a RET at `a`, the program starting at 5000 with no LD SP
      f.code = {{0x5000, "\xC9"}, {a, "\xC9"}};
      if (a == 0x5000) f.code.pop_back();
      std::vector<std::string> got = warnings(f);
      EXPECT_EQ(got.size(), std::size_t(in_any(a, {*monitor, *stack}))) << testing::PrintToString(got);
      for (const std::string& w : got) EXPECT_NE(w.find(b.board), std::string::npos) << w;
      // variables: one byte at `a`
      f.code = {{0x5000, "\xC9"}};
      f.areas = {{"_DATA", a, 1}};
      got = warnings(f);
      EXPECT_EQ(got.size(), std::size_t(in_any(a, everything))) << testing::PrintToString(got);
      // the stack: SP = a + 1, which pushes at a, then a - 1
      if (a >= 0xFFFF) continue;
      f.areas = {};
      f.code = {{0x5000, std::string{'\x31', char(a + 1), char((a + 1) >> 8), '\xC9'}}};
      got = warnings(f);
      const std::size_t pushed = std::count_if(everything.begin(), everything.end(), [&](const Range& r) {
        return (a >= r.first && a <= r.last) || (a - 1 >= r.first && a - 1 <= r.last);
      });
      EXPECT_EQ(got.size(), pushed) << testing::PrintToString(got);
    }
  }
}

}  // namespace
}  // namespace sdcc2dbg
