// The readers of the linker's files (NAME.ihx, NAME.noi, NAME.map), the
// number parsing and the check that a text is whole that the readers share,
// and the files: NAME's inputs read whole, the outputs written through
// replacements.
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_file.h"
#include "tools/sdcc2dbg/s2d_checks.h"
#include "tools/sdcc2dbg/s2d_text.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

std::string message(std::string_view file, u32 line, std::string_view what) {
  std::string m(file);
  if (line != 0) m += ":" + std::to_string(line);
  m += ": ";
  m.append(what);
  return m;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The blank-separated words of a line, at most `max` of them.
std::vector<std::string_view> words(std::string_view line, std::size_t max) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (out.size() < max) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// The linker's names that the debugger shows: none with a '$' (the compiler's
// records), none of its area starts and lengths, none of its own ('.').
bool is_shown(std::string_view name) {
  if (name.empty() || name[0] == '.' || name.find('$') != std::string_view::npos) return false;
  return name.substr(0, 3) != "s__" && name.substr(0, 3) != "l__";
}

// A map line of a symbol: blanks, its value in hex, its name, and perhaps the
// module that defines it.
bool map_symbol(std::string_view line, std::vector<std::string_view>& w) {
  if (line.empty() || (line[0] != ' ' && line[0] != '\t')) return false;
  w = words(line, 4);
  return w.size() >= 2 && w.size() <= 3 && w[0].size() >= 4 && parse_hex(w[0], 0xFFFFFFFF).has_value();
}

// Writes `bytes` to the file of exactly this name, through a replacement. The
// host's replacement takes a name that does not exist as written for the
// file that equals it without regard to case, which would put NAME.MAP in
// place of the linker's NAME.map: such a file is made under a name of its
// own beside it and then renamed.
bool write_exact(const std::string& path, std::span<const u8> bytes) {
  const std::string system = host_system_path(path);
  const std::string mapped = host_map_path(system);
  const std::size_t slash = mapped.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : mapped.substr(0, slash + 1);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (mapped.substr(folder.size()) == name) return host_write_file_atomic(system, bytes);
  const std::string temp = folder + "." + name + ".sdcc2dbg-new";
  if (host_map_path(host_system_path(temp)) != temp || !host_write_file_atomic(host_system_path(temp), bytes)) return false;
  std::error_code ec;
  std::filesystem::rename(temp, folder + name, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace

InputError::InputError(std::string_view file, u32 line, std::string_view what)
    : std::runtime_error(message(file, line, what)) {}

std::optional<u32> parse_decimal(std::string_view text, u32 max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  u64 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + u32(c - '0');
  }
  if (v > max) return std::nullopt;
  return u32(v);
}

std::optional<i32> parse_signed(std::string_view text, u32 max) {
  const bool negative = !text.empty() && text[0] == '-';
  const auto magnitude = parse_decimal(negative ? text.substr(1) : text, std::min<u32>(max, 0x7FFFFFFF));
  if (!magnitude) return std::nullopt;
  return negative ? -i32(*magnitude) : i32(*magnitude);
}

std::optional<u32> parse_hex(std::string_view text, u32 max) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  u64 v = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | u32(d);
  }
  if (v > max) return std::nullopt;
  return u32(v);
}

void check_whole(const InputText& input) {
  const std::string_view text = input.text;
  if (text.empty()) throw InputError(input.path, 0, "empty file");
  if (text.back() == '\n' || (text.size() >= 2 && text.substr(text.size() - 2) == "\n\f")) return;
  const u32 last = u32(std::min<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1, 0xFFFFFFFF));
  throw InputError(input.path, last, "last line without its line end: the file was cut short");
}

std::optional<std::string> read_input_file(const std::string& path, std::string& why) {
  // the system's reason, as a message's clause ("permission denied")
  const auto reason = [&](std::error_code ec) {
    why = ec.message();
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = char(why[0] - 'A' + 'a');
    return std::nullopt;
  };
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return reason(ec);
  if (!std::filesystem::exists(status)) {
    why = "no such file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    why = std::filesystem::is_directory(status) ? "a folder, not a file" : "not a plain file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return reason(std::error_code(errno, std::generic_category()));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw InputError(path, 0, "cannot read");
  if (u64(size) > kFileMax) throw InputError(path, 0, "larger than the 64 MiB a program's files take");
  std::string bytes(std::size_t(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  if (in.gcount() != size) throw InputError(path, 0, "cannot read");
  return bytes;
}

std::vector<CodeRun> read_ihx(const InputText& ihx) {
  // each record carries its length and checksum, and the last is the end
  // record: a file cut short fails those, only an empty one is seen here
  if (ihx.text.empty()) throw InputError(ihx.path, 0, "empty file");
  constexpr u8 kData = 0x00, kEnd = 0x01, kSegmentBase = 0x02, kLinearBase = 0x04;
  // the bytes by address, so that runs come out in address order and a byte
  // written twice is found
  std::map<u32, u8> memory;
  u32 base = 0;  // what the last 02 or 04 record put above the record's address
  TextLines lines(ihx);
  std::string_view line;
  const auto fail = [&](std::string_view what) { throw InputError(ihx.path, lines.number(), what); };
  while (lines.next(line)) {
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (line[0] != ':') fail("a record starts with ':'");
    const std::string_view digits = line.substr(1);
    if (digits.size() % 2 != 0) fail("odd number of hex digits");
    if (digits.size() < 10) fail("record shorter than its length, address, type and checksum");
    if (digits.size() > 2 * (5 + 255)) fail("record longer than 255 data bytes");
    std::vector<u8> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
      if (hi < 0 || lo < 0) fail("not a hex digit");
      bytes.push_back(u8(hi << 4 | lo));
    }
    if (bytes[0] != bytes.size() - 5) fail("record length does not match its data");
    u8 sum = 0;
    for (u8 b : bytes) sum = u8(sum + b);
    if (sum != 0) fail("checksum error");
    const u32 address = u32(bytes[1]) << 8 | bytes[2];
    const std::span<const u8> data(bytes.data() + 4, bytes[0]);
    switch (bytes[3]) {
      case kData: {
        const u32 at = base + address;
        // a record stays in its 64 KiB, and the 64 KiB in the 20-bit space
        if (address + data.size() > kAddressLimit) fail("data beyond the end of its 64K");
        if (at + data.size() > kPhysicalLimit) fail("data beyond address FFFFF");
        for (std::size_t i = 0; i < data.size(); ++i)
          if (!memory.emplace(u32(at + i), data[i]).second) fail("address written twice");
        break;
      }
      case kEnd: {
        std::vector<CodeRun> runs;
        for (const auto& [a, value] : memory) {
          if (runs.empty() || runs.back().start + runs.back().bytes.size() != a) runs.push_back({a, {}});
          runs.back().bytes += char(value);
        }
        return runs;
      }
      case kSegmentBase:
      case kLinearBase: {
        if (data.size() != 2) fail("base record without its two bytes");
        const u32 value = u32(data[0]) << 8 | data[1];
        const u64 next = bytes[3] == kSegmentBase ? u64(value) << 4 : u64(value) << 16;
        if (next >= kPhysicalLimit) fail("base address above FFFFF");
        base = u32(next);
        break;
      }
      default:
        fail("record type " + std::to_string(bytes[3]) + " is none of 00, 01, 02, 04");
    }
  }
  throw InputError(ihx.path, lines.number(), "no end record (type 01)");
}

std::vector<PublicSymbol> read_link_symbols(const InputText& symbols, bool is_map) {
  check_whole(symbols);
  std::vector<PublicSymbol> out;
  TextLines lines(symbols);
  std::string_view line;
  std::vector<std::string_view> w;
  const auto fail = [&](std::string_view what) { throw InputError(symbols.path, lines.number(), what); };
  while (lines.next(line)) {
    if (is_map) {
      if (!map_symbol(line, w)) continue;
      if (w[1].size() > kNameMax) fail("name longer than 255 characters");
      out.push_back({std::string(w[1]), *parse_hex(w[0], 0xFFFFFFFF)});
      continue;
    }
    w = words(line, 4);
    if (w.empty() || w[0] != "DEF") continue;  // LOAD and the like
    if (w.size() != 3) fail("DEF without a name and a value");
    const std::string_view value = w[2];
    const auto v = value.size() > 2 && (value.substr(0, 2) == "0x" || value.substr(0, 2) == "0X")
                       ? parse_hex(value.substr(2), 0xFFFFFFFF)
                       : std::nullopt;
    if (!v) fail("value is not 0x and hex digits");
    if (w[1].size() > kNameMax) fail("name longer than 255 characters");
    out.push_back({std::string(w[1]), *v});
  }
  return out;
}

std::vector<PublicSymbol> read_noi(const InputText& noi) {
  std::vector<PublicSymbol> out = read_link_symbols(noi, false);
  std::erase_if(out, [](const PublicSymbol& p) { return !is_shown(p.name); });
  return out;
}

std::vector<PublicSymbol> read_map(const InputText& map) {
  std::vector<PublicSymbol> out = read_link_symbols(map, true);
  std::erase_if(out, [](const PublicSymbol& p) { return !is_shown(p.name); });
  return out;
}

std::map<std::string, std::string> read_map_owners(const InputText& map) {
  std::map<std::string, std::string> out;
  TextLines lines(map);
  std::string_view line;
  std::vector<std::string_view> w;
  while (lines.next(line))
    if (map_symbol(line, w) && w.size() == 3) out.emplace(std::string(w[1]), std::string(w[2]));
  return out;
}

Program load_program(std::string_view name, std::vector<std::string>* warnings) {
  const std::string base(name);
  const std::string folder = base.substr(0, base.find_last_of('/') + 1);
  const std::string stem = base.substr(folder.size());
  InputText ihx{base + ".ihx", {}}, cdb{base + ".cdb", {}}, noi{base + ".noi", {}}, map{base + ".map", {}};
  std::string why, why_noi;
  // what makes each file, for a user who has not got it
  const std::pair<InputText*, std::string> needed[] = {
      {&ihx, "sdcc writes it when it links the program with -o " + stem + ".ihx"},
      {&cdb, "sdcc writes it when it links with --debug (compile each module with --debug too)"},
  };
  for (const auto& [input, maker] : needed) {
    std::optional<std::string> text = read_input_file(input->path, why);
    if (!text) throw InputError(input->path, 0, "cannot read: " + why + (why == "no such file" ? "; " + maker : ""));
    input->text = std::move(*text);
  }
  const std::optional<std::string> map_text = read_input_file(map.path, why);
  if (map_text) map.text = *map_text;
  const std::optional<std::string> noi_text = read_input_file(noi.path, why_noi);
  if (noi_text) noi.text = *noi_text;
  if (!noi_text && !map_text)
    throw InputError(noi.path, 0, "cannot read: " + why_noi +
                                      (why_noi == "no such file" ? ", nor " + map.path + "; sdcc writes both when it links the program"
                                                                 : ""));
  // linked with --debug, but no module compiled with it
  if (cdb.text.empty()) throw InputError(cdb.path, 0, "empty file: " + no_records_text(folder, map));
  if (map_text) check_whole(map);  // read_program() takes an empty map for none
  const InputText& symbols = noi_text ? noi : map;
  Program program = read_program(ihx, cdb, noi_text ? read_noi(noi) : read_map(map), map);
  // the C sources beside the program, which tell where its blocks are
  for (const Module& m : program.modules)
    for (const LineRecord& l : m.lines) {
      if (program.sources.count(l.file) != 0) continue;
      std::string unread;
      std::optional<std::string> text;
      try {
        text = read_input_file(folder + l.file, unread);
      } catch (const InputError&) {
        // larger than any source: none to read
      }
      program.sources.emplace(l.file, text ? std::move(*text) : std::string());
    }
  for (auto it = program.sources.begin(); it != program.sources.end();)
    it = it->second.empty() ? program.sources.erase(it) : std::next(it);
  std::vector<std::string> declarations = declared_parameters(program);
  std::vector<std::string> frames = check_frames(program, cdb.path);
  scope_blocks(program);
  if (warnings != nullptr) {
    *warnings = check_program(folder, program, ihx, cdb, symbols, map);
    warnings->insert(warnings->end(), declarations.begin(), declarations.end());
    warnings->insert(warnings->end(), frames.begin(), frames.end());
  }
  return program;
}

bool write_outputs(std::string_view name, const std::vector<OutputFile>& files, std::string& failed) {
  const std::size_t slash = name.find_last_of('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1));
  for (const OutputFile& f : files) {
    const std::string path = folder + f.name;
    const std::span<const u8> bytes(reinterpret_cast<const u8*>(f.bytes.data()), f.bytes.size());
    if (!write_exact(path, bytes)) {
      failed = path;
      return false;
    }
  }
  return true;
}

}  // namespace sdcc2dbg
