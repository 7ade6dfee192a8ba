// Writers of the binary debug files for the tests, the fuzzer's seeds and the
// benchmark: loader A's tagged records (big-endian fields, length-prefixed
// names; the encoder sdcc2dbg writes its .d01 files with) and loader C's
// fixed tables under the 136-byte header. Each writes exactly the layout the
// loader reads, so a test can also cut or corrupt it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_types.h"
#include "tools/sdcc2dbg/d01_encoder.h"

namespace fixture {

// Loader A's records: the converter's encoder.
using sdcc2dbg::D01Member;
using sdcc2dbg::D01Var;
using sdcc2dbg::D01Writer;

struct Db1Module {
  u32 start = 0, end = 0;
  std::string file;  // empty: an unused entry (start all ones, end 0)
  u32 first = 0, last = 0;
};
struct Db1Line {
  u16 line = 0;
  u32 address = 0;
};
struct Db1Symbol {
  std::string name;
  u32 value = 0;
  u16 flags = 1;
};

// Loader C's file: header, module table, line table (entry 0 unused, so that
// a first index of 0 means "no lines"), string area, symbol table.
inline std::string db1_file(const std::vector<Db1Module>& modules, const std::vector<Db1Line>& lines,
                            const std::vector<Db1Symbol>& symbols) {
  std::string out(136, '\0');
  const auto le16 = [&](std::size_t at, u16 v) {
    out[at] = char(v);
    out[at + 1] = char(v >> 8);
  };
  const auto le32 = [&](std::size_t at, u32 v) {
    le16(at, u16(v));
    le16(at + 2, u16(v >> 16));
  };
  const auto grow = [&](std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    return at;
  };

  std::string strings(1, '\0');  // offset 0: the empty name
  const auto intern = [&](std::string_view s) {
    const u32 at = u32(strings.size());
    strings.append(s);
    strings += '\0';
    return at;
  };
  const std::size_t module_table = grow(34 * modules.size());
  const std::size_t line_table = grow(8 * (lines.size() + 1));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    le16(line_table + 8 * (i + 1), lines[i].line);
    le32(line_table + 8 * (i + 1) + 4, lines[i].address);
  }
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const Db1Module& m = modules[i];
    const std::size_t at = module_table + 34 * i;
    const bool unused = m.file.empty();
    le32(at, unused ? 0xFFFFFFFF : m.start);
    le32(at + 4, unused ? 0 : m.end);
    le32(at + 8, unused ? 0 : intern(m.file));
    le32(at + 16, m.first);
    le32(at + 20, m.last);
  }
  std::vector<u32> names;
  for (const Db1Symbol& s : symbols) names.push_back(intern(s.name));
  const std::size_t string_area = grow(strings.size());
  std::memcpy(out.data() + string_area, strings.data(), strings.size());
  const std::size_t symbol_table = grow(12 * symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    le32(symbol_table + 12 * i, names[i]);
    le32(symbol_table + 12 * i + 4, symbols[i].value);
    le16(symbol_table + 12 * i + 8, symbols[i].flags);
  }
  le32(36, u32(modules.size()));
  le32(40, u32(module_table));
  le32(48, u32(line_table));
  le32(56, u32(string_area));
  le32(60, u32(symbols.size()));
  le32(64, u32(symbol_table));
  return out;
}

// Loader A's file of one function at 0200h whose variable n is declared
// again by `blocks` inner blocks one after another: each block needs a scope
// record of its own, and one for its n.
inline std::string d01_blocks_hiding_a_name(u32 blocks) {
  D01Writer w;
  w.module_start("HIDING").address(0x0200).line(1, true).function("f", {{7, 0xFFFFFFFE, "n", 4}});
  for (u32 i = 0; i < blocks; ++i) w.block_begin({{7, 0xFFFFFFFC, "n", 4}}).block_end();
  return w.block_end().module_end().end().bytes();
}

}  // namespace fixture
