// The text route of the program model, read under the default toolchain kind
// (16): NAME.hex (the Intel HEX file as it was), NAME.sym ("VALUE name"
// lines, the value in hex: the public names, then each file-static function
// as "_name"), NAME.MAP naming each module by its source file
// (main.c: a name with an extension keeps it, so the debugger finds the source
// under its own name whatever its default extension) with both of its address
// bases 0, and SOURCE.lin per module (main.c.lin): 4-byte entries, each a
// little-endian address and line, in address order. A .lin entry's line word
// keeps the line in its low 14 bits (its top bits choose an address base), so
// lines 1 to 3FFFh are written and others left out; a module's .lin names no
// file, so only the lines of the module's own source are in it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

constexpr u32 kLinLineMax = 0x3FFF;

}  // namespace

std::vector<OutputFile> write_text_route(const Program& program, std::string_view base) {
  std::vector<OutputFile> out;
  const std::string name(base);
  out.push_back({name + ".hex", program.hex_text});

  std::string sym;
  const auto symbol = [&](u32 value, const std::string& symbol_name) {
    char text[16];
    std::snprintf(text, sizeof text, "%X ", value);
    sym += text + symbol_name + "\r\n";
  };
  for (const PublicSymbol& s : program.publics) symbol(s.value, s.name);
  for (const Function& f : program.functions)
    if (f.is_static) symbol(f.start, "_" + f.name);
  out.push_back({name + ".sym", sym});

  // one entry per module name: two modules of one name share their files
  std::string map;
  std::vector<OutputFile> lin;
  for (const Module& m : program.modules) {
    const auto own = [&](const LineRecord& l) { return l.file.substr(0, l.file.rfind('.')) == m.name; };
    const auto first = std::find_if(m.lines.begin(), m.lines.end(), own);
    const std::string source = first != m.lines.end() ? first->file : m.name + ".c";
    std::string* bytes = nullptr;
    for (OutputFile& f : lin)
      if (f.name == source + ".lin") bytes = &f.bytes;
    if (bytes == nullptr) {
      map += "Module  <" + source + ">  code base =0000  data base =0000\r\n";
      lin.push_back({source + ".lin", {}});
      bytes = &lin.back().bytes;
    }
    for (const LineRecord& l : m.lines) {
      if (l.line == 0 || l.line > kLinLineMax || !own(l)) continue;
      for (u32 word : {l.address, l.line}) {
        *bytes += char(word & 0xFF);
        *bytes += char(word >> 8 & 0xFF);
      }
    }
  }
  out.push_back({name + ".MAP", map});
  // the entries of merged modules in address order again
  for (OutputFile& f : lin) {
    std::vector<std::string> entries;
    for (std::size_t at = 0; at + 4 <= f.bytes.size(); at += 4) entries.push_back(f.bytes.substr(at, 4));
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
      return (u8(a[0]) | u8(a[1]) << 8) < (u8(b[0]) | u8(b[1]) << 8);
    });
    f.bytes.clear();
    for (const std::string& e : entries) f.bytes += e;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace sdcc2dbg
