// The reader of sdcc's debug records (NAME.cdb) into the program model.
//
// The records, one a line, each "<letter>:<body>":
//   M:<module>                       starts a module's records
//   F:<scope>$<name>$<lev>_<sub>$<block>(<type>),<space>,<onstack>,<stack>,...   a function
//   S:<scope>$<name>$<lev>_<sub>$<block>(<type>),<space>,<onstack>,<offset>[,[regs]]   a symbol
//   T:F<module>$<tag>[(<{offset}S:S$member...>)...]   a struct or union of the module
//   L:<kind>...:<hex address>        an address the linker gave (globals, statics,
//                                    function starts, X function ends, C$ lines)
// Scopes: G global, F<module> file static, L<module>.<function> a function's.
// <type> is "{size}" and a comma-separated chain, outermost first.
// The L: records come after all modules, so the model is put together once the
// whole file is read.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/sdcc2dbg/s2d_text.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

// The last address of the 64 KiB that holds `address`.
u32 page_last(u32 address) { return address | 0xFFFF; }

// An address as the messages give it: 4 hexadecimal digits, 5 above 64K.
std::string hex4(u32 address) {
  char text[16];
  std::snprintf(text, sizeof text, address > 0xFFFF ? "%05X" : "%04X", address);
  return text;
}

// The banks of a program: its code and static variables above the logical
// space, one bank per 64 KiB of the physical space they lie in.
std::vector<Bank> find_banks(const Program& p) {
  std::map<u32, std::pair<u32, u32>> spans;  // page -> first address, one past the last
  const auto add = [&](u32 start, u32 size) {
    if (start < kAddressLimit) return;
    const u32 end = std::min(start + std::max<u32>(size, 1), page_last(start) + 1);
    auto [it, fresh] = spans.try_emplace(start >> 16, start, end);
    if (!fresh) it->second = {std::min(it->second.first, start), std::max(it->second.second, end)};
  };
  for (const CodeRun& run : p.code) add(run.start, u32(run.bytes.size()));
  for (const Module& m : p.modules)
    for (const auto* list : {&m.globals, &m.statics})
      for (const Variable& v : *list) add(v.address, type_size(p, v.type));
  std::vector<Bank> out;
  for (const auto& [page, span] : spans) out.push_back({span.first, span.second - span.first});
  return out;
}

// A type as read, its struct not yet found: tags are per module.
struct ParsedType {
  Type type;
  std::string tag;  // Base::Struct
};

// One F:, S: or member record.
struct SymbolRecord {
  std::string key;    // up to the type: "<scope>$<name>$<lev>_<sub>$<block>"
  std::string scope;  // "G", "Fmain", "Lmain.add"
  std::string name;
  u32 level = 0, sublevel = 0, block = 0;
  ParsedType type;
  std::string type_text;  // "{size}chain" as written, to tell a repeated record from a clash
  char space = 0;
  i32 offset = 0;  // the third field: S: a frame offset, F: the stack size
  bool has_registers = false;
  std::vector<std::string> registers;
  u32 line = 0;
};

struct TypeRecord {
  std::string tag;
  std::string text;  // the member list as written, to tell a repeated record from a clash
  std::vector<std::pair<u32, SymbolRecord>> members;  // offset, member
  u32 line = 0;
};

struct RawModule {
  std::string name;
  u32 line = 0;
  std::vector<SymbolRecord> functions;  // F: records
  std::vector<SymbolRecord> symbols;    // S: records
  std::vector<TypeRecord> types;        // T: records
};

struct Located {
  u32 address = 0;
  u32 line = 0;
};

struct RawLine {
  std::string file;
  u32 line = 0;
  u32 address = 0;
  std::optional<u32> level, block;  // of the statement, when the record says
};

class CdbReader {
 public:
  CdbReader(const InputText& cdb, const std::vector<PublicSymbol>& publics, const InputText& map)
      : cdb_(cdb), publics_(publics), map_(map) {}

  Program read(std::vector<CodeRun> code) {
    program_.code = std::move(code);
    TextLines lines(cdb_);
    std::string_view text;
    while (lines.next(text)) record(text, lines.number());
    build();
    return std::move(program_);
  }

 private:
  [[noreturn]] void fail(u32 line, std::string_view what) const { throw InputError(cdb_.path, line, what); }

  // --- the records

  void record(std::string_view text, u32 line) {
    if (text.empty()) return;
    if (text.size() < 2 || text[1] != ':') fail(line, "a record is \"<letter>:...\"");
    const std::string_view body = text.substr(2);
    switch (text[0]) {
      case 'M': return module_record(body, line);
      case 'F': return current(line).functions.push_back(symbol(body, line));
      case 'S': return current(line).symbols.push_back(symbol(body, line));
      case 'T': return type_record(body, line);
      case 'L': return linker_record(body, line);
      default: fail(line, "unknown record '" + std::string(1, text[0]) + "'");
    }
  }

  RawModule& current(u32 line) {
    if (modules_.empty()) fail(line, "record before the first module (M:)");
    return modules_.back();
  }

  void module_record(std::string_view name, u32 line) {
    if (name.empty() || name.size() > kModuleNameMax) fail(line, "module name empty or too long");
    for (char c : name)
      if (u8(c) < 0x20 || c == '/' || c == '\\' || c == ':') fail(line, "module name with a character no file name takes");
    if (name == "." || name == "..") fail(line, "module name with a character no file name takes");
    modules_.push_back({std::string(name), line, {}, {}, {}});
  }

  // "<scope>$<name>$<lev>[_<sub>]$<block>": its parts; false when it has not that form.
  static bool split_key(std::string_view key, std::string& scope, std::string& name, std::string_view& level,
                        std::string_view& block) {
    const std::size_t d3 = key.rfind('$');
    if (d3 == std::string_view::npos || d3 == 0) return false;
    const std::size_t d2 = key.rfind('$', d3 - 1);
    if (d2 == std::string_view::npos || d2 == 0) return false;
    const std::size_t d1 = key.rfind('$', d2 - 1);
    if (d1 == std::string_view::npos || d1 == 0) return false;
    scope = std::string(key.substr(0, d1));
    name = std::string(key.substr(d1 + 1, d2 - d1 - 1));
    level = key.substr(d2 + 1, d3 - d2 - 1);
    block = key.substr(d3 + 1);
    return !name.empty() && name.size() <= kNameMax;
  }

  SymbolRecord symbol(std::string_view body, u32 line) const {
    SymbolRecord s;
    s.line = line;
    const std::size_t open = body.find('(');
    if (open == std::string_view::npos) fail(line, "symbol without its type \"({size}...)\"");
    s.key = std::string(body.substr(0, open));
    std::string_view level, block;
    if (!split_key(s.key, s.scope, s.name, level, block)) fail(line, "symbol name is not <scope>$<name>$<level>$<block>");
    const std::size_t underscore = level.find('_');
    const auto lev = parse_decimal(level.substr(0, underscore), 0xFFFF);
    const auto sub = underscore == std::string_view::npos ? std::optional<u32>(0)
                                                         : parse_decimal(level.substr(underscore + 1), 0xFFFF);
    const auto blk = parse_decimal(block, 0xFFFFFF);
    if (!lev || !sub || !blk) fail(line, "symbol's level or block is not a number");
    s.level = *lev;
    s.sublevel = *sub;
    s.block = *blk;

    // ({size}chain)
    const std::size_t close = body.find(')', open);
    if (close == std::string_view::npos) fail(line, "symbol's type has no ')'");
    s.type_text = std::string(body.substr(open + 1, close - open - 1));
    s.type = parse_type(s.type_text, line);

    // ,space,onstack,offset[,[regs]] and, for a function, more numbers
    std::vector<std::string_view> fields;
    std::string_view rest = body.substr(close + 1);
    while (!rest.empty()) {
      if (rest[0] != ',') fail(line, "symbol's fields are not separated by ','");
      rest.remove_prefix(1);
      std::size_t end = rest.find(',');
      if (!rest.empty() && rest[0] == '[') {
        end = rest.find(']');
        if (end == std::string_view::npos) fail(line, "register list without ']'");
        ++end;
      }
      const std::string_view field = rest.substr(0, end);
      if (fields.size() >= 16) fail(line, "too many fields");
      fields.push_back(field);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (fields.size() < 3) fail(line, "symbol without its space, stack flag and offset");
    if (fields[0].size() != 1 || fields[0][0] < 'A' || fields[0][0] > 'Z') fail(line, "symbol's space is not one letter");
    s.space = fields[0][0];
    if (!parse_decimal(fields[1], 0xFFFF)) fail(line, "symbol's stack flag is not a number");
    const auto offset = parse_signed(fields[2], 0xFFFF);
    if (!offset) fail(line, "symbol's offset is not a number from -65535 to 65535");
    s.offset = *offset;
    if (fields.size() > 3 && !fields[3].empty() && fields[3][0] == '[') {
      s.has_registers = true;
      const std::string_view list = fields[3].substr(1, fields[3].size() - 2);
      std::size_t at = 0;
      while (at < list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string_view reg = list.substr(at, comma - at);
        if (reg.empty() || reg.size() > 8) fail(line, "register name empty or too long");
        if (s.registers.size() >= kRegistersMax) fail(line, "too many registers");
        s.registers.emplace_back(reg);
        at = comma + 1;
      }
    }
    return s;
  }

  // "{size}chain": the chain's steps and its base.
  ParsedType parse_type(std::string_view text, u32 line) const {
    ParsedType p;
    Type& t = p.type;
    if (text.empty() || text[0] != '{') fail(line, "type without its size \"{n}\"");
    const std::size_t brace = text.find('}');
    if (brace == std::string_view::npos) fail(line, "type size without '}'");
    const auto size = parse_decimal(text.substr(1, brace - 1), kTypeSizeMax);
    if (!size) fail(line, "type size is not a number up to 65536");
    t.size = *size;
    std::string_view chain = text.substr(brace + 1);
    for (;;) {
      const std::size_t comma = chain.find(',');
      const std::string_view part = chain.substr(0, comma);
      if (comma == std::string_view::npos) {
        base(part, p, line);
        break;
      }
      if (t.steps.size() >= kTypeStepsMax) fail(line, "type with too many steps");
      t.steps.push_back(step(part, line));
      chain.remove_prefix(comma + 1);
    }
    // An int of 8 bytes is a long long: the size tells only where nothing but
    // arrays stands before the base. Behind a pointer or a function sdcc's
    // record gives no size of its own, and the base reads as an int.
    if (t.base == Base::Int) {
      u64 elements = 1;
      bool known = true;
      for (const Step& s : t.steps) {
        if (s.kind != Step::Kind::Array || s.count == 0) known = false;
        else elements *= s.count;  // each at most 65536, and at most 32 steps: bounded below
        if (elements > kTypeSizeMax) known = false;
      }
      if (known && t.size == 8 * elements) t.base = Base::LongLong;
    }
    return p;
  }

  Step step(std::string_view part, u32 line) const {
    Step s;
    if (part.size() >= 3 && part.substr(0, 2) == "DA") {
      std::string_view digits = part.substr(2);
      if (!digits.empty() && digits.back() == 'd') digits.remove_suffix(1);
      const auto count = parse_decimal(digits, kTypeSizeMax);
      if (!count) fail(line, "array size is not a number up to 65536");
      s.kind = Step::Kind::Array;
      s.count = *count;
      return s;
    }
    if (part == "DF") {
      s.kind = Step::Kind::Function;
      return s;
    }
    // generic, code, data, external, paged and internal pointers: 2 bytes each on the Z80
    if (part == "DG" || part == "DC" || part == "DD" || part == "DX" || part == "DP" || part == "DI") {
      s.kind = Step::Kind::Pointer;
      return s;
    }
    fail(line, "unknown type part \"" + std::string(part.substr(0, 16)) + "\"");
  }

  void base(std::string_view part, ParsedType& p, u32 line) const {
    Type& t = p.type;
    const std::size_t colon = part.rfind(':');
    if (colon == std::string_view::npos) fail(line, "base type without its sign \":S\" or \":U\"");
    const std::string_view sign = part.substr(colon + 1);
    if (sign != "S" && sign != "U") fail(line, "base type's sign is neither S nor U");
    t.is_unsigned = sign == "U";
    const std::string_view letters = part.substr(0, colon);
    if (letters.empty()) t.base = Base::Bool;
    else if (letters == "SC") t.base = Base::Char;
    else if (letters == "SI" || letters == "SS") t.base = Base::Int;
    else if (letters == "SL") t.base = Base::Long;
    else if (letters == "SF") t.base = Base::Float;
    else if (letters == "SV") t.base = Base::Void;
    else if (letters == "SX") t.base = Base::Bit;
    else if (letters.substr(0, 2) == "ST") {
      t.base = Base::Struct;
      p.tag = std::string(letters.substr(2));
      if (p.tag.empty() || p.tag.size() > kNameMax) fail(line, "struct tag empty or too long");
    } else if (letters.substr(0, 2) == "SB") {
      const std::string_view bits = letters.substr(2);
      const std::size_t dollar = bits.find('$');
      const auto offset = parse_decimal(bits.substr(0, dollar), 255);
      const auto width = dollar == std::string_view::npos ? std::nullopt : parse_decimal(bits.substr(dollar + 1), 255);
      if (!offset || !width || *width == 0) fail(line, "bit field is not SB<offset>$<width>");
      t.base = Base::BitField;
      t.bit_offset = u8(*offset);
      t.bit_width = u8(*width);
    } else {
      fail(line, "unknown base type \"" + std::string(letters.substr(0, 16)) + "\"");
    }
  }

  void type_record(std::string_view body, u32 line) {
    RawModule& m = current(line);
    const std::size_t dollar = body.find('$');
    const std::size_t open = body.find('[');
    if (dollar == std::string_view::npos || open == std::string_view::npos || open < dollar || body.back() != ']')
      fail(line, "struct record is not T:<scope>$<tag>[...]");
    TypeRecord t;
    t.line = line;
    t.tag = std::string(body.substr(dollar + 1, open - dollar - 1));
    if (t.tag.empty() || t.tag.size() > kNameMax) fail(line, "struct tag empty or too long");
    std::string_view list = body.substr(open + 1, body.size() - open - 2);
    t.text = std::string(list);
    while (!list.empty()) {
      // ({offset}S:<symbol>)
      if (list.size() < 2 || list[0] != '(' || list[1] != '{') fail(line, "member is not \"({offset}S:...)\"");
      std::size_t depth = 0, end = 0;
      for (; end < list.size(); ++end) {
        if (list[end] == '(') ++depth;
        else if (list[end] == ')' && --depth == 0) break;
      }
      if (end == list.size()) fail(line, "member without its ')'");
      const std::string_view member = list.substr(1, end - 1);
      const std::size_t brace = member.find('}');
      if (brace == std::string_view::npos) fail(line, "member offset without '}'");
      const auto offset = parse_decimal(member.substr(1, brace - 1), kTypeSizeMax);
      if (!offset) fail(line, "member offset is not a number up to 65536");
      if (member.substr(brace + 1, 2) != "S:") fail(line, "member is not \"({offset}S:...)\"");
      if (t.members.size() >= kMembersMax) fail(line, "too many members");
      t.members.emplace_back(*offset, symbol(member.substr(brace + 3), line));
      list.remove_prefix(end + 1);
    }
    m.types.push_back(std::move(t));
  }

  void linker_record(std::string_view body, u32 line) {
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) fail(line, "linker record without its address");
    const auto address = parse_hex(body.substr(colon + 1), 0xFFFFFFFF);
    if (!address) fail(line, "linker record's address is not hexadecimal");
    if (*address >= kPhysicalLimit) fail(line, "address above FFFFF");
    const std::string_view what = body.substr(0, colon);
    if (what.substr(0, 2) == "A$") return;  // an assembler line
    if (what.substr(0, 2) == "C$") {
      // C$<file>$<line>$<level>$<block>
      std::string file, number;
      std::string_view level, block;
      if (!split_key(what.substr(2), file, number, level, block) || file.size() > kNameMax)
        fail(line, "line record is not C$<file>$<line>$<level>$<block>");
      const auto n = parse_decimal(number, 0xFFFFFF);
      if (!n) fail(line, "line record's line is not a number");
      const std::size_t slash = file.find_last_of("/\\");
      if (slash != std::string::npos) file.erase(0, slash + 1);
      lines_.push_back({file, *n, *address, parse_decimal(level.substr(0, level.find('_')), 0xFFFF),
                        parse_decimal(block, 0xFFFFFF)});
      return;
    }
    const bool is_end = !what.empty() && what[0] == 'X';
    const std::string_view key = is_end ? what.substr(1) : what;
    if (key.empty() || (key[0] != 'G' && key[0] != 'F' && key[0] != 'L')) fail(line, "unknown linker record");
    std::string scope, name;
    std::string_view level, block;
    if (!split_key(key, scope, name, level, block)) fail(line, "linker record's name is not <scope>$<name>$<level>$<block>");
    // a function's records carry a plain level ("$0$0"), a variable's "<lev>_<sub>"
    const bool function_form = level.find('_') == std::string_view::npos;
    if (is_end) {
      if (!function_form) fail(line, "function end record of a variable");
      ends_.emplace(scope + "$" + name, Located{*address, line});
    } else if (function_form) {
      starts_.emplace(scope + "$" + name, Located{*address, line});
    } else {
      addresses_.emplace(std::string(key), Located{*address, line});
    }
  }

  // --- the model

  std::optional<Located> address_of(const std::string& key) const {
    const auto it = addresses_.find(key);
    if (it == addresses_.end()) return std::nullopt;
    return it->second;
  }

  // The module's structs, from its T: records.
  void build_structs(std::size_t module_index) {
    const RawModule& raw = modules_[module_index];
    auto& tags = tags_[module_index];
    for (const TypeRecord& t : raw.types) {
      if (const auto it = tags.find(t.tag); it != tags.end()) {
        if (records_of_[it->second] != nullptr && *records_of_[it->second] != t.text)
          fail(t.line, "struct " + t.tag + " defined twice in module " + raw.name);
        continue;  // the same record again
      }
      Struct s;
      s.tag = t.tag;
      s.module = module_index;
      s.line = t.line;
      tags.emplace(t.tag, program_.structs.size());
      records_of_.push_back(&t.text);
      program_.structs.push_back(std::move(s));
      program_.modules[module_index].structs.push_back(program_.structs.size() - 1);
    }
    for (const TypeRecord& t : raw.types) {
      const std::size_t index = tags.at(t.tag);
      Struct& s = program_.structs[index];
      if (s.line != t.line || !s.members.empty()) continue;  // a repeated record
      bool any_bits = false, all_at_zero = true;
      for (const auto& [offset, member] : t.members) {
        Member m{member.name, offset, resolve(member.type, module_index, member.line)};
        Struct& owner = program_.structs[index];  // resolve() may have added structs
        if (u64(m.offset) + m.type.size > kTypeSizeMax) fail(t.line, "member " + m.name + " lies beyond 64K");
        owner.size = std::max(owner.size, m.offset + m.type.size);
        any_bits = any_bits || m.type.base == Base::BitField;
        all_at_zero = all_at_zero && m.offset == 0;
        owner.members.push_back(std::move(m));
      }
      Struct& owner = program_.structs[index];
      owner.is_union = owner.members.size() >= 2 && all_at_zero && !any_bits;
    }
  }

  // The parsed type with its struct found in the module's tags. sdcc writes
  // no T: record for a struct that only a pointer reaches, nor for one
  // defined inside a function: such a tag is a struct without members, of
  // the size that a variable holding it by value tells.
  Type resolve(const ParsedType& p, std::size_t module_index, u32 line) {
    Type t = p.type;
    if (t.base != Base::Struct) return t;
    auto& tags = tags_[module_index];
    if (const auto it = tags.find(p.tag); it != tags.end()) {
      t.struct_index = it->second;
    } else {
      Struct s;
      s.tag = p.tag;
      s.module = module_index;
      s.line = line;
      t.struct_index = program_.structs.size();
      tags.emplace(p.tag, t.struct_index);
      records_of_.push_back(nullptr);
      memberless_.insert(t.struct_index);
      program_.structs.push_back(std::move(s));
      program_.modules[module_index].structs.push_back(t.struct_index);
    }
    if (memberless_.count(t.struct_index) != 0) {
      // by value (behind arrays only), its size is the type's over the elements
      u64 elements = 1;
      bool by_value = true;
      for (const Step& s : t.steps) {
        if (s.kind != Step::Kind::Array || s.count == 0) by_value = false;
        else elements *= s.count;
        if (elements > kTypeSizeMax) by_value = false;
      }
      Struct& s = program_.structs[t.struct_index];
      if (by_value && t.size % elements == 0) s.size = std::max<u32>(s.size, u32(t.size / elements));
    }
    return t;
  }

  // A struct that holds itself by value, directly or through other structs,
  // has no size: the records are malformed.
  void check_by_value_cycles() const {
    const std::size_t n = program_.structs.size();
    std::vector<u8> state(n, 0);  // 0 unseen, 1 on the path, 2 done
    for (std::size_t root = 0; root < n; ++root) {
      if (state[root] != 0) continue;
      // depth-first, with an explicit stack: (struct, next member)
      std::vector<std::pair<std::size_t, std::size_t>> path{{root, 0}};
      state[root] = 1;
      while (!path.empty()) {
        auto& [index, next] = path.back();
        const Struct& s = program_.structs[index];
        if (next == s.members.size()) {
          state[index] = 2;
          path.pop_back();
          continue;
        }
        const Type& t = s.members[next++].type;
        const bool by_value = t.base == Base::Struct &&
                              std::all_of(t.steps.begin(), t.steps.end(), [](const Step& st) { return st.kind == Step::Kind::Array; });
        if (!by_value) continue;
        if (state[t.struct_index] == 1)
          fail(program_.structs[t.struct_index].line, "struct " + program_.structs[t.struct_index].tag + " contains itself");
        if (state[t.struct_index] == 0) {
          state[t.struct_index] = 1;
          path.emplace_back(t.struct_index, 0);
        }
      }
    }
  }

  // A variable of a function or a module, or nothing for what it cannot be:
  // an SFR or bit, a static that the linker placed nowhere, a temporary.
  std::optional<Variable> variable(const SymbolRecord& s, std::size_t module_index) {
    Variable v;
    v.name = s.name;
    v.line = s.line;
    v.level = s.level;
    v.block = s.block;
    switch (s.space) {
      case 'B':
        v.storage = Storage::Frame;
        v.offset = s.offset;
        break;
      case 'R':
        v.storage = Storage::Register;
        v.registers = s.registers;
        break;
      case 'C': case 'D': case 'E': case 'F': case 'G': case 'H': {
        const auto at = address_of(s.key);
        if (!at) return std::nullopt;  // declared here, placed elsewhere or nowhere
        v.storage = Storage::Static;
        v.address = at->address;
        break;
      }
      default:
        return std::nullopt;  // I special function register, J bit, Z member, A external stack
    }
    if (s.type.type.base == Base::Bit) return std::nullopt;
    v.type = resolve(s.type, module_index, s.line);
    return v;
  }

  // The block of a function's body: that of its statements of level 1 (sdcc
  // numbers a function's parameter list one block before its body). None
  // when its lines say no one block.
  std::optional<u32> body_block(u32 start, u32 last) const {
    std::optional<u32> found;
    for (const RawLine& l : lines_) {
      if (l.address < start || l.address > last || l.level != 1u || !l.block) continue;
      if (found && *found != *l.block) return std::nullopt;
      found = l.block;
    }
    return found;
  }

  // A function's parameters and locals. sdcc marks no parameter: those of
  // level 1 are the ones whose block is 0 (passed in registers and used),
  // the block of the parameter list (the one before the body's: the ones on
  // the stack, and the ones kept nowhere), or, where the lines give no body,
  // whose stack offset is positive (the caller's area) or whose block is
  // that of such a stack parameter. The ones passed in registers come
  // first, and sdcc lists them last to first; the stack ones follow by their
  // offsets.
  void variables(Function& f, const std::vector<const SymbolRecord*>& symbols, std::size_t module_index) {
    std::set<u32> parameter_blocks;
    if (const std::optional<u32> body = body_block(f.start, f.last); body && *body > 1)
      parameter_blocks.insert(*body - 1);
    for (const SymbolRecord* s : symbols)
      if (s->level == 1 && s->space == 'B' && s->offset > 0) parameter_blocks.insert(s->block);
    std::vector<Variable> in_registers, on_stack;
    for (const SymbolRecord* s : symbols) {
      if (s->level == 0) continue;  // the compiler's temporaries (sloc0, level 0_1)
      const bool passed = s->level == 1 && (s->space == 'B' || s->space == 'R') &&
                          (s->block == 0 || (s->space == 'B' && s->offset > 0) || parameter_blocks.count(s->block) != 0);
      std::optional<Variable> v = variable(*s, module_index);
      if (!v) continue;
      if (!passed) f.locals.push_back(std::move(*v));
      else if (s->space == 'B' && s->offset > 0) on_stack.push_back(std::move(*v));
      else in_registers.push_back(std::move(*v));
    }
    std::reverse(in_registers.begin(), in_registers.end());
    std::stable_sort(on_stack.begin(), on_stack.end(), [](const Variable& a, const Variable& b) { return a.offset < b.offset; });
    f.parameters = std::move(in_registers);
    for (Variable& v : on_stack) f.parameters.push_back(std::move(v));
  }

  void build_functions(std::size_t module_index) {
    const RawModule& raw = modules_[module_index];
    // the functions' own symbols: scope "L<module>.<function>"
    std::map<std::string_view, std::vector<const SymbolRecord*>> own;
    for (const SymbolRecord& s : raw.symbols) {
      const std::size_t dot = s.scope.rfind('.');
      if (s.scope.size() > 1 && s.scope[0] == 'L' && dot != std::string::npos)
        own[std::string_view(s.scope).substr(dot + 1)].push_back(&s);
    }
    // sdcc writes a function's record a second time when the function sets
    // up an initialised static local (in the start-up code that runs before
    // main); the first record, written with the function's code, counts.
    std::map<std::string, const SymbolRecord*> first_records;  // "<scope>$<name>" -> its first F: record
    std::map<std::string, int> record_count;
    for (const SymbolRecord& r : raw.functions) ++record_count[r.scope + "$" + r.name];
    for (const SymbolRecord& r : raw.functions) {
      if (r.type.type.steps.empty() || r.type.type.steps[0].kind != Step::Kind::Function)
        fail(r.line, "function record without a function type");
      if (r.scope != "G" && (r.scope.empty() || r.scope[0] != 'F')) fail(r.line, "function record of a local scope");
      if (const auto [first, fresh] = first_records.emplace(r.scope + "$" + r.name, &r); !fresh) {
        if (first->second->type_text != r.type_text)
          fail(r.line, "function " + r.name + " has a record of another type at line " + std::to_string(first->second->line));
        continue;
      }
      const auto start = starts_.find(r.scope + "$" + r.name);
      if (start == starts_.end()) continue;  // not placed by the linker: left out
      Function f;
      f.name = r.name;
      f.module = module_index;
      f.is_static = r.scope != "G";
      f.recorded_twice = record_count[r.scope + "$" + r.name] > 1;
      f.start = start->second.address;
      f.type = resolve(r.type, module_index, r.line);
      // sdcc writes a negative figure for some functions whose locals all
      // live in registers (main with a spill slot, say): no stack of its own
      f.stack = r.offset > 0 ? u32(r.offset) : 0;
      f.line = r.line;
      if (const auto end = ends_.find(r.scope + "$" + r.name); end != ends_.end()) {
        if (end->second.address < f.start) fail(end->second.line, "function " + f.name + " ends before it starts");
        f.last = end->second.address;
        has_end_.push_back(end->second.line);
      } else {
        f.last = f.start;
        has_end_.push_back(0);
      }
      const auto symbols = own.find(f.name);
      variables(f, symbols == own.end() ? std::vector<const SymbolRecord*>() : symbols->second, module_index);
      // A function without an IX frame (no PUSH IX first) has its stack
      // parameters at sdcc's offsets from where IX would be, two bytes below
      // the return address, but what it keeps below the return address (its
      // locals, the arguments it stores there) at offsets from the return
      // address itself: they move to the parameters' base.
      if (!(code_byte(f.start) == 0xDD && code_byte(f.start + 1) == 0xE5))
        for (auto* list : {&f.parameters, &f.locals})
          for (Variable& v : *list)
            if (v.storage == Storage::Frame && v.offset < 0) v.offset += 2;
      program_.functions.push_back(std::move(f));
    }
  }

  // The module's file-static variables, and its globals' declarations.
  void build_module_variables(std::size_t module_index) {
    const RawModule& raw = modules_[module_index];
    for (const SymbolRecord& s : raw.symbols) {
      if (s.scope.empty() || s.scope[0] == 'L') continue;
      if (!s.type.type.steps.empty() && s.type.type.steps[0].kind == Step::Kind::Function) continue;  // a function's
      if (s.scope == "G") {
        declared_[s.key].push_back({module_index, &s});
        continue;
      }
      if (s.scope[0] != 'F') fail(s.line, "symbol of an unknown scope");
      if (std::optional<Variable> v = variable(s, module_index); v && v->storage == Storage::Static)
        program_.modules[module_index].statics.push_back(std::move(*v));
    }
  }

  // Which module defines a global that several declare: the map's module
  // column when there is a map; else the module whose own statics and
  // globals lie nearest to its address (a module's variables lie together);
  // else the first.
  std::size_t defining_module(const std::vector<std::pair<std::size_t, const SymbolRecord*>>& declarations, u32 address) {
    if (declarations.size() == 1) return declarations[0].first;
    if (const auto it = map_owners_.find("_" + declarations[0].second->name); it != map_owners_.end())
      for (const auto& [module_index, record] : declarations)
        if (modules_[module_index].name == it->second) return module_index;
    std::size_t best = declarations[0].first;
    u64 best_distance = ~u64(0);
    for (const auto& [module_index, record] : declarations) {
      const auto [low, high] = anchors_[module_index];
      if (low > high) continue;  // no variable of its own
      const u64 distance = address < low ? low - address : address > high ? address - high : 0;
      if (distance < best_distance) {
        best_distance = distance;
        best = module_index;
      }
    }
    return best;
  }

  void build_globals() {
    // each module's own variables: statics, and globals that it alone declares
    anchors_.assign(modules_.size(), {~u32(0), 0});
    const auto anchor = [&](std::size_t m, u32 address) {
      anchors_[m].first = std::min(anchors_[m].first, address);
      anchors_[m].second = std::max(anchors_[m].second, address);
    };
    for (std::size_t m = 0; m < modules_.size(); ++m)
      for (const Variable& v : program_.modules[m].statics) anchor(m, v.address);
    for (const Function& f : program_.functions)
      for (const Variable& v : f.locals)
        if (v.storage == Storage::Static) anchor(f.module, v.address);
    for (const auto& [key, declarations] : declared_)
      if (declarations.size() == 1)
        if (const auto at = address_of(key)) anchor(declarations[0].first, at->address);
    // each global in its defining module, in the order of that module's records
    std::map<std::string, std::size_t> owners;
    for (const auto& [key, declarations] : declared_)
      if (const auto at = address_of(key)) owners.emplace(key, defining_module(declarations, at->address));
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      std::set<std::string> done;
      for (const SymbolRecord& s : modules_[m].symbols) {
        const auto owner = owners.find(s.key);
        if (s.scope != "G" || owner == owners.end() || owner->second != m || !done.insert(s.key).second) continue;
        if (std::optional<Variable> v = variable(s, m); v && v->storage == Storage::Static)
          program_.modules[m].globals.push_back(std::move(*v));
      }
    }
    // A global that the linker placed and no record describes: sdcc records
    // a global const in the code area so. Its module is the map's, else the
    // one whose code comes last below it.
    for (const auto& [key, at] : addresses_) {
      if (key.size() < 3 || key[0] != 'G' || key[1] != '$' || declared_.count(key) != 0) continue;
      const std::string name = key.substr(2, key.find('$', 2) - 2);
      if (name.empty()) continue;
      std::optional<std::size_t> module;
      if (const auto it = map_owners_.find("_" + name); it != map_owners_.end())
        for (std::size_t m = 0; m < modules_.size(); ++m)
          if (modules_[m].name == it->second) module = m;
      if (!module) {
        u32 below = 0;
        for (const Function& f : program_.functions)
          if (f.start <= at.address && f.start >= below) {
            below = f.start;
            module = f.module;
          }
      }
      if (module) program_.modules[*module].undescribed.push_back({"_" + name, at.address});
    }
  }

  // The code byte at `address`, or nothing.
  std::optional<u8> code_byte(u32 address) const {
    for (const CodeRun& run : program_.code)
      if (address >= run.start && address - run.start < run.bytes.size()) return u8(run.bytes[address - run.start]);
    return std::nullopt;
  }

  // Bytes after the first of the instruction at `address` when it is one a
  // function ends with: sdcc puts its end record before the function's last
  // instruction, a RET, or a JP or JR that the optimiser put in place of a
  // call and a RET.
  u32 last_instruction_tail(u32 address) const {
    const auto op = code_byte(address);
    if (!op) return 0;
    if (*op == 0xC3) return 2;  // JP nn
    if (*op == 0x18) return 1;  // JR e
    const auto next = code_byte(address + 1);
    if (*op == 0xED && next && (*next == 0x4D || *next == 0x45)) return 1;  // RETI, RETN
    if ((*op == 0xDD || *op == 0xFD) && next && *next == 0xE9) return 1;    // JP (IX), JP (IY)
    return 0;                                                               // RET, JP (HL)
  }

  // Functions in address order, each ending before the next; one without an
  // end record ends before the next function or public name, or where its
  // code does.
  void place_functions() {
    std::vector<std::size_t> order(program_.functions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return program_.functions[a].start < program_.functions[b].start; });
    std::vector<Function> sorted;
    std::vector<u32> end_lines;
    for (std::size_t i : order) {
      sorted.push_back(std::move(program_.functions[i]));
      end_lines.push_back(has_end_[i]);
    }
    program_.functions = std::move(sorted);
    for (std::size_t i = 0; i < program_.functions.size(); ++i) {
      Function& f = program_.functions[i];
      const Function* next = i + 1 < program_.functions.size() ? &program_.functions[i + 1] : nullptr;
      if (next && next->start == f.start)
        fail(next->line, "functions " + f.name + " (module " + program_.modules[f.module].name + ") and " + next->name +
                             " (module " + program_.modules[next->module].name + ") both start at " + hex4(f.start) +
                             ": a function without code of its own (an empty __naked one) shares its first byte with "
                             "the next, and the debugger tells functions by their first byte");
      if (end_lines[i] != 0) {
        if (next && f.last >= next->start) fail(end_lines[i], "function " + f.name + " ends inside " + next->name);
        // the end record marks the last instruction: a tail jump's operand bytes follow it
        const u32 tail = f.last + last_instruction_tail(f.last);
        f.last = std::min<u32>(tail, next ? next->start - 1 : page_last(f.start));
        continue;
      }
      // a function ends in the 64 KiB (a bank's, or the logical space) where it starts
      u32 limit = std::min(next ? next->start - 1 : page_last(f.start), page_last(f.start));
      for (const PublicSymbol& p : publics_)
        if (p.value > f.start && p.value - 1 < limit) limit = p.value - 1;
      bool in_code = false;
      for (const CodeRun& run : program_.code)
        if (f.start >= run.start && f.start - run.start < run.bytes.size()) {
          limit = std::min<u32>(limit, run.start + u32(run.bytes.size()) - 1);
          in_code = true;
        }
      f.last = in_code || next ? limit : f.start;
    }
    for (std::size_t i = 0; i < program_.functions.size(); ++i)
      program_.modules[program_.functions[i].module].functions.push_back(i);
  }

  // Each line record goes to the module of the function whose code holds its
  // address, else to the module its file is named after; others are dropped.
  void place_lines() {
    std::stable_sort(lines_.begin(), lines_.end(), [](const RawLine& a, const RawLine& b) { return a.address < b.address; });
    std::set<std::tuple<std::string, u32, u32>> seen;
    for (const RawLine& l : lines_) {
      if (!seen.insert({l.file, l.line, l.address}).second) continue;  // the same record twice
      const auto f = std::upper_bound(program_.functions.begin(), program_.functions.end(), l.address,
                                      [](u32 a, const Function& fn) { return a < fn.start; });
      std::optional<std::size_t> module_index;
      if (f != program_.functions.begin() && l.address <= std::prev(f)->last) module_index = std::prev(f)->module;
      if (!module_index) {
        const std::string stem = l.file.substr(0, l.file.rfind('.'));
        for (std::size_t m = 0; m < program_.modules.size() && !module_index; ++m)
          if (program_.modules[m].name == stem) module_index = m;
      }
      if (module_index) program_.modules[*module_index].lines.push_back({l.file, l.line, l.address, l.level, l.block});
    }
    // A function written on one line gets two records of that line, one at
    // its first instruction and one at its RET, of one name: the linker keeps
    // one, often the RET's. Without a record at its first instruction the
    // function's start would show the line before it (and a step from it
    // would stop in the middle of the line): it gets the line of its first
    // record there.
    for (const Function& f : program_.functions) {
      std::vector<LineRecord>& lines = program_.modules[f.module].lines;
      const auto first = std::lower_bound(lines.begin(), lines.end(), f.start,
                                          [](const LineRecord& r, u32 address) { return r.address < address; });
      if (first == lines.end() || first->address == f.start || first->address > f.last) continue;
      const LineRecord at_start{first->file, first->line, f.start, std::nullopt, std::nullopt};
      lines.insert(first, at_start);
    }
  }

  void build() {
    map_owners_ = read_map_owners(map_);
    tags_.resize(modules_.size());
    for (const RawModule& raw : modules_) program_.modules.push_back({raw.name, raw.line, {}, {}, {}, {}, {}, {}});
    for (std::size_t m = 0; m < modules_.size(); ++m) build_structs(m);
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      build_functions(m);
      build_module_variables(m);
    }
    build_globals();
    check_by_value_cycles();
    place_functions();
    place_lines();
  }

  const InputText& cdb_;
  const std::vector<PublicSymbol>& publics_;
  const InputText& map_;
  Program program_;
  std::vector<RawModule> modules_;
  std::map<std::string, Located> addresses_;  // a variable's key -> its address
  std::map<std::string, Located> starts_;     // "<scope>$<function>" -> its first byte
  std::map<std::string, Located> ends_;       // "<scope>$<function>" -> its last byte
  std::vector<RawLine> lines_;
  std::vector<u32> has_end_;  // per function as built: the line of its end record, 0 none
  std::vector<std::map<std::string, std::size_t>> tags_;  // per module: tag -> struct index
  std::vector<const std::string*> records_of_;            // per struct: its T: record's member text
  std::set<std::size_t> memberless_;                      // structs no T: record defines
  std::map<std::string, std::vector<std::pair<std::size_t, const SymbolRecord*>>> declared_;  // global key -> declarations
  std::vector<std::pair<u32, u32>> anchors_;  // per module: lowest and highest address of its own variables
  std::map<std::string, std::string> map_owners_;  // public name -> the module the map says defines it
};

}  // namespace

Program read_program(const InputText& ihx, const InputText& cdb, const std::vector<PublicSymbol>& publics,
                     const InputText& map) {
  std::vector<CodeRun> code = read_ihx(ihx);
  check_whole(cdb);
  if (!map.text.empty()) check_whole(map);
  CdbReader reader(cdb, publics, map);
  Program p = reader.read(std::move(code));
  p.publics = publics;
  p.hex_text = ihx.text;
  p.banks = find_banks(p);
  return p;
}

}  // namespace sdcc2dbg
