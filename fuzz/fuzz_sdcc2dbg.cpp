// sdcc2dbg's readers and writers on any bytes: the input is the .cdb text,
// or, split at NUL bytes, the .cdb, the .ihx and the symbol list (read as a
// .noi and as a .map). A malformed input ends in the converter's error, never
// a crash or a hang; a program that reads has its frame records checked
// against its code, its parameters taken from the definitions in a source
// and its blocks placed by that source's braces (the last part again), is
// checked for its warnings (the map's linked files among them, looked for
// beside the current folder) and written in every route, in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sdcc2dbg/s2d_checks.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace {

// A small program for inputs that bring no .ihx or symbol list of their own.
constexpr std::string_view kIhx = ":0702000031FFFFCD0702C929\n:030207007D3CC972\n:00000001FF\n";
constexpr std::string_view kNoi = "DEF start 0x200\nDEF _f 0x207\nDEF _g 0x9100\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (parts.size() < 2) {
    const std::size_t nul = input.find('\0', at);
    if (nul == std::string_view::npos) break;
    parts.emplace_back(input.substr(at, nul - at));
    at = nul + 1;
  }
  parts.emplace_back(input.substr(at));
  const sdcc2dbg::InputText cdb{"p.cdb", parts[0]};
  const sdcc2dbg::InputText ihx{"p.ihx", parts.size() > 1 ? parts[1] : std::string(kIhx)};
  const sdcc2dbg::InputText symbols{"p.noi", parts.size() > 2 ? parts[2] : std::string(kNoi)};
  std::vector<sdcc2dbg::PublicSymbol> publics;
  try {
    publics = sdcc2dbg::read_noi(symbols);
  } catch (const sdcc2dbg::InputError&) {
  }
  try {
    const std::vector<sdcc2dbg::PublicSymbol> from_map = sdcc2dbg::read_map({"p.map", symbols.text});
    publics.insert(publics.end(), from_map.begin(), from_map.end());
  } catch (const sdcc2dbg::InputError&) {
  }
  const sdcc2dbg::InputText map{"p.map", symbols.text};
  sdcc2dbg::no_records_text("", map);
  sdcc2dbg::compound_statements(input);
  sdcc2dbg::function_definitions(input);
  try {
    sdcc2dbg::Program program = sdcc2dbg::read_program(ihx, cdb, publics, map);
    sdcc2dbg::check_frames(program, cdb.path);
    // the symbol list's text (else the .cdb's) as the C source of each
    // file the line records name: where blocks' braces are looked for
    for (const sdcc2dbg::Module& m : program.modules)
      for (const sdcc2dbg::LineRecord& l : m.lines) program.sources.emplace(l.file, parts.back());
    sdcc2dbg::declared_parameters(program);
    sdcc2dbg::scope_blocks(program);
    sdcc2dbg::check_program("", program, ihx, cdb, symbols, map);
    std::vector<std::string> warnings;
    sdcc2dbg::convert(program, "p", {true, true, true, true}, &warnings);
  } catch (const sdcc2dbg::InputError&) {
  } catch (const sdcc2dbg::FormatError&) {
  }
  return 0;
}
