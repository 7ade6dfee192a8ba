// What sdcc2dbg tells of a program beyond converting it. The map's "Files
// Linked" names the object files of the program; an object file that sdcc
// compiled carries its option line ("O -mz80"), which tells a C module from
// an assembler one (the start-up) and names the CPU, and so the board the
// program is for. What cannot be read here is not told: these are warnings
// on a program that converts.
#include "tools/sdcc2dbg/s2d_checks.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sdcc2dbg/s2d_text.h"

namespace sdcc2dbg {
namespace {

// The parts of a program that a board area cannot hold.
constexpr u8 kCode = 1;   // code and constants: the .ihx's bytes
constexpr u8 kData = 2;   // variables: the linker's areas that hold no .ihx byte
constexpr u8 kStack = 4;  // the first bytes the program pushes

// What lies in an area of a board that a program must keep clear of.
enum class AreaKind : u8 {
  Rom,           // emulated ROM, where the program's own writes are lost: no variables, no stack
  Monitor,       // the monitor's 128 bytes, which the debugger's load does not write
  MonitorStack,  // the monitor's stack
};

// The areas of the boards that the shipped configuration files describe: the
// Z80 board (LROM1 0000-7FFF with the monitor in its last 128 bytes, the
// monitor's initial stack 8080) and the HD64180 board (LROM1 0000-1FFF with
// the monitor at 1F80, UROM1 10000-1FFFF, the initial stack 3000). The board
// does not say how deep the monitor's stack goes: it is the 128 bytes below
// the initial stack, on the Z80 board all that lies between the start of
// target RAM and it.
struct BoardArea {
  std::string_view port;  // sdcc's port of the board's CPU
  u32 first;
  u32 last;               // inclusive
  AreaKind kind;
};
constexpr BoardArea kBoardAreas[] = {
    {"z80", 0x0000, 0x7F7F, AreaKind::Rom},
    {"z80", 0x7F80, 0x7FFF, AreaKind::Monitor},
    {"z80", 0x8000, 0x807F, AreaKind::MonitorStack},
    {"z180", 0x0000, 0x1F7F, AreaKind::Rom},
    {"z180", 0x1F80, 0x1FFF, AreaKind::Monitor},
    {"z180", 0x2F80, 0x2FFF, AreaKind::MonitorStack},
    {"z180", 0x10000, 0x1FFFF, AreaKind::Rom},
};

u8 refused_parts(AreaKind kind) { return kind == AreaKind::Rom ? kData | kStack : kCode | kData | kStack; }

struct BoardName {
  std::string_view port;
  const char* name;
};
constexpr BoardName kBoards[] = {{"z80", "the Z80 board"}, {"z180", "the HD64180 board"}};

constexpr std::size_t kObjectNameMax = 4096;  // characters of an object file's name in the map
constexpr std::size_t kPortMax = 16;          // characters of sdcc's port name

// A module of the program's own object files.
struct LinkedModule {
  std::string name;
  bool from_c = false;  // sdcc compiled it
  std::string port;     // from its option line ("z80"); empty when unknown
};

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The map's "Files Linked": lines "<object file>  [ <module> ]"; a long
// file name stands alone with its modules on the next line.
std::vector<std::pair<std::string, std::string>> linked_files(const InputText& map) {
  std::vector<std::pair<std::string, std::string>> out;  // object file, module
  TextLines lines(map);
  std::string_view line;
  bool in_list = false, seen = false;
  std::string pending;  // a file whose modules come on the next line
  while (lines.next(line)) {
    if (!in_list) {
      in_list = line.substr(0, 12) == "Files Linked";
      continue;
    }
    if (trimmed(line).empty()) {
      if (seen) break;  // the list has ended
      continue;
    }
    seen = true;
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    if (open == std::string_view::npos) {
      if (!pending.empty()) break;
      pending = std::string(trimmed(line));
      if (pending.size() > kObjectNameMax) break;
      continue;
    }
    if (close == std::string_view::npos || close < open) break;
    std::string file(trimmed(line.substr(0, open)));
    if (file.empty()) file = pending;
    pending.clear();
    if (file.empty() || file.size() > kObjectNameMax) break;
    std::string_view modules = line.substr(open + 1, close - open - 1);
    while (!(modules = trimmed(modules)).empty()) {
      const std::size_t end = std::min(modules.find_first_of(" \t,"), modules.size());
      if (end > 0 && end <= kModuleNameMax) out.emplace_back(file, std::string(modules.substr(0, end)));
      modules.remove_prefix(std::min(end + 1, modules.size()));
    }
  }
  return out;
}

// What an object file's header says: sdcc's option line ("O -mz80") and
// the port in it. Nothing when the file cannot be read.
std::optional<LinkedModule> object_facts(std::string_view folder, const std::string& object) {
  std::vector<std::string> paths;
  if (object[0] != '/' && !folder.empty()) paths.push_back(std::string(folder) + object);
  paths.push_back(object);
  for (const std::string& path : paths) {
    std::string why;
    std::optional<std::string> text;
    try {
      text = read_input_file(path, why);
    } catch (const InputError&) {
      return std::nullopt;  // larger than any object file
    }
    if (!text) continue;
    LinkedModule m;
    const InputText input{path, std::move(*text)};
    TextLines lines(input);
    std::string_view line;
    // the header: XL3, H, M and O lines before the first symbol or area
    while (lines.next(line) && line.substr(0, 2) != "S " && line.substr(0, 2) != "A " &&
           line.substr(0, 2) != "T " && line.substr(0, 2) != "R ") {
      if (line.substr(0, 2) != "O ") continue;
      m.from_c = true;
      std::string_view options = line.substr(2);
      while (!(options = trimmed(options)).empty()) {
        const std::size_t end = std::min(options.find_first_of(" \t"), options.size());
        const std::string_view option = options.substr(0, end);
        if (option.size() > 2 && option.size() <= 2 + kPortMax && option.substr(0, 2) == "-m")
          m.port = std::string(option.substr(2));
        options.remove_prefix(end);
      }
    }
    return m;
  }
  return std::nullopt;
}

// The modules of the program's object files, in the map's order. A module
// whose object file cannot be read counts as C when the map shows it
// defining a C name (sdcc's '_' before it).
std::vector<LinkedModule> linked_modules(std::string_view folder, const InputText& map) {
  std::vector<LinkedModule> out;
  if (map.text.empty()) return out;
  std::set<std::string> with_c_names;
  for (const auto& [name, module] : read_map_owners(map))
    if (name.size() > 1 && name[0] == '_') with_c_names.insert(module);
  std::map<std::string, std::optional<LinkedModule>> objects;  // what each object file says, read once
  for (const auto& [object, module] : linked_files(map)) {
    auto it = objects.find(object);
    if (it == objects.end()) it = objects.emplace(object, object_facts(folder, object)).first;
    LinkedModule m;
    if (it->second) m = *it->second;
    else m.from_c = with_c_names.count(module) != 0;
    m.name = module;
    out.push_back(std::move(m));
  }
  return out;
}

// "a", "a and b", "a, b and c".
std::string name_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

std::string hex(u32 address) {
  char text[16];
  std::snprintf(text, sizeof text, address > 0xFFFF ? "%05X" : "%04X", address);
  return text;
}

std::string range(u32 first, u32 last) { return hex(first) + "-" + hex(last); }

// The byte at `address` of the program's code, or nothing.
std::optional<u8> code_byte(const Program& p, u32 address) {
  for (const CodeRun& run : p.code)
    if (address >= run.start && address - run.start < run.bytes.size()) return u8(run.bytes[address - run.start]);
  return std::nullopt;
}

// The stack pointer that the start-up sets: an LD SP,nn at the program's
// first code byte (where the debugger starts it), or at the target of a
// JP nn there (sdcc's own start-up jumps from the reset vector to it).
std::optional<u16> initial_stack(const Program& p) {
  if (p.code.empty()) return std::nullopt;
  u32 at = p.code.front().start;
  for (int jumps = 0; jumps < 2; ++jumps) {
    const auto op = code_byte(p, at), low = code_byte(p, at + 1), high = code_byte(p, at + 2);
    if (!op || !low || !high) return std::nullopt;
    const u16 operand = u16(*low | *high << 8);
    if (*op == 0x31) return operand;  // LD SP,nn
    if (*op != 0xC3) return std::nullopt;
    at = operand;  // JP nn
  }
  return std::nullopt;
}

// A linker's area of variables: its start and length from the symbol list
// (s__DATA, l__DATA), none of its bytes in the code.
struct DataArea {
  std::string name;
  u32 first = 0, last = 0;
};

std::vector<DataArea> data_areas(const Program& p, const InputText& listing, bool is_map) {
  std::vector<PublicSymbol> symbols;
  try {
    symbols = read_link_symbols(listing, is_map);
  } catch (const InputError&) {
    return {};
  }
  std::map<std::string_view, u32> lengths;  // "_DATA" -> its length
  for (const PublicSymbol& s : symbols)
    if (s.name.substr(0, 3) == "l__") lengths.emplace(std::string_view(s.name).substr(2), s.value);
  std::vector<DataArea> out;
  std::set<std::string_view> done;
  for (const PublicSymbol& start : symbols) {
    if (start.name.substr(0, 3) != "s__") continue;
    const std::string_view area = std::string_view(start.name).substr(2);
    const auto length = lengths.find(area);
    if (length == lengths.end() || length->second == 0 || start.value >= kPhysicalLimit ||
        length->second > kPhysicalLimit - start.value || !done.insert(area).second)
      continue;
    const u32 last = start.value + length->second - 1;
    // the runs lie in address order, none touching the next: only the last
    // that starts at or below the area's end can reach into it
    const auto next = std::upper_bound(p.code.begin(), p.code.end(), last,
                                       [](u32 a, const CodeRun& run) { return a < run.start; });
    const bool holds_code = next != p.code.begin() && std::prev(next)->start + std::prev(next)->bytes.size() > start.value;
    if (!holds_code) out.push_back({std::string(area), start.value, last});
  }
  return out;
}

// What lies over the area, and what to do about it.
std::string over(u8 part, const BoardArea& area, std::string_view board) {
  static constexpr const char* kWhat[] = {"the emulated ROM", "the monitor", "the monitor's stack"};  // by AreaKind
  std::string out = std::string(kWhat[u8(area.kind)]) + " " + range(area.first, area.last) + " of " + std::string(board) + "; ";
  if (part == kCode && area.kind == AreaKind::Monitor) out += "halv80's L refuses to load there (モニタ領域です); ";
  if (part == kCode) return out + "keep code clear of it: the README's programs link with --code-loc 0x200";
  if (part == kData) return out + "link with --data-loc 0x9100, as the README does, to put them in target RAM";
  return out + "set it higher in target RAM: the README's start-up sets it to FF00";
}

}  // namespace

std::string no_records_text(std::string_view folder, const InputText& map) {
  std::vector<std::string> c_modules;
  for (const LinkedModule& m : linked_modules(folder, map))
    if (m.from_c) c_modules.push_back(m.name);
  std::string out = "no module has C debug information";
  if (!c_modules.empty())
    out += " (" + name_list(c_modules) + (c_modules.size() == 1 ? " was" : " were") + " compiled without --debug)";
  return out + "; compile each module with --debug";
}

std::vector<std::string> check_program(std::string_view folder, const Program& program, const InputText& ihx,
                                       const InputText& cdb, const InputText& symbols, const InputText& map) {
  std::vector<std::string> out;
  const std::vector<LinkedModule> linked = linked_modules(folder, map);

  // C modules that the .cdb has no records of
  std::set<std::string> with_records;
  for (const Module& m : program.modules) with_records.insert(m.name);
  std::vector<std::string> without;
  for (const LinkedModule& m : linked)
    if (m.from_c && with_records.count(m.name) == 0) without.push_back(m.name);
  if (!without.empty()) {
    const bool one = without.size() == 1;
    out.push_back(cdb.path + ": warning: " + (one ? "module " : "modules ") + name_list(without) +
                  (one ? " has" : " have") + " no C debug information (compiled without --debug): BP, ? and the code " +
                  "window know none of " + (one ? "its" : "their") + " functions, source lines or variables; " +
                  "compile each module with --debug");
  }

  // the board: the one of the CPU that sdcc compiled for
  const BoardName* board = nullptr;
  for (const LinkedModule& m : linked)
    for (const BoardName& b : kBoards)
      if (board == nullptr && m.port == b.port) board = &b;
  if (board == nullptr) return out;  // no board is sure: their monitors lie apart

  const InputText& listing = map.text.empty() ? symbols : map;
  const std::vector<DataArea> data = data_areas(program, listing, !map.text.empty());
  const std::optional<u16> stack = initial_stack(program);
  for (const BoardArea& area : kBoardAreas) {
    if (area.port != board->port) continue;
    const auto meets = [&](u32 first, u32 last) { return first <= area.last && last >= area.first; };
    const u8 refused = refused_parts(area.kind);
    if (refused & kCode) {
      std::optional<std::pair<u32, u32>> hull;
      for (const CodeRun& run : program.code) {
        const u32 last = run.start + u32(run.bytes.size()) - 1;
        if (run.bytes.empty() || !meets(run.start, last)) continue;
        hull = hull ? std::pair(std::min(hull->first, run.start), std::max(hull->second, last)) : std::pair(run.start, last);
      }
      if (hull)
        out.push_back(ihx.path + ": warning: code at " + range(hull->first, hull->second) + " lies over " +
                      over(kCode, area, board->name));
    }
    if (refused & kData) {
      std::vector<std::string> names;
      u32 first = 0xFFFFFFFF, last = 0;
      for (const DataArea& d : data) {
        if (!meets(d.first, d.last)) continue;
        names.push_back(d.name);
        first = std::min(first, d.first);
        last = std::max(last, d.last);
      }
      if (!names.empty())
        out.push_back(listing.path + ": warning: variables at " + range(first, last) + " (" + name_list(names) +
                      ") lie over " + over(kData, area, board->name));
    }
    // the first bytes the program pushes
    const auto pushed = [&](u16 below) { return meets(u16(*stack - below), u16(*stack - below)); };
    if ((refused & kStack) && stack && (pushed(1) || pushed(2)))
      out.push_back(ihx.path + ": warning: the stack, which the start-up sets to " + hex(*stack) + ", lies in " +
                    over(kStack, area, board->name));
  }
  return out;
}

}  // namespace sdcc2dbg
