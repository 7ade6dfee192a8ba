// The frames program that sdcc builds for the tests
// (tools/z80programs/frames.c, in the folder frames/ of the test programs):
// its code bytes from frames.ihx and what frames.cdb records (functions with
// their ranges and variables, on the stack or in registers, globals, the
// struct, line records), and its debug information written from that as the
// IEEE-695 file that toolchain kind 4 reads and as the loader-A file of kind
// 3. sdcc records no parameter counts: the caller gives them per function,
// and a function's parameters are the first variables of its block.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "halv80/symbols/tests/dbi_fixture.h"
#include "halv80/symbols/tests/dbi_fixture_abs.h"
#include "platform/host/host_types.h"

namespace frames {

// Reads the sdcc-built test program's code bytes and debug records into a Program, then writes
// that Program's debug information again in two formats. read loads the code from the hex file and
// the functions, globals, variables, struct members and line records from the cdb file; split and
// size_of interpret sdcc's type strings. AbsFile and D01File each walk the functions and globals,
// number every type string on first use and cache the number so it is defined once, and build the
// whole file in bytes(). Both hold a reference to the Program, which must outlive them, and look
// up each function's parameter count with at(), which throws for a name missing from the map.
struct Variable {
  std::string name;
  std::string type;       // sdcc's notation: "SI:S", "DA2d,SI:S", "DG,STnode:S"
  bool in_register = false;
  i32 offset = 0;         // a stack variable's offset from IX, as sdcc counts it
  u32 reg = 0;            // a register variable's index in the register table
};
struct Function {
  std::string name;
  u32 start = 0, end = 0;  // end: the first address after its RET
  std::string type;        // "DF,<result>"
  std::vector<Variable> variables;
};
struct Member {
  std::string name;
  u32 offset = 0;
  std::string type;
};
struct Global {
  std::string name;
  u32 address = 0;
  std::string type;
};

struct Program {
  // Sparse address-to-byte map; addresses with no data record have no entry.
  std::map<u32, u8> code;
  u32 code_start = 0, code_end = 0;
  std::vector<Function> functions;  // by start address
  std::vector<Global> globals;
  std::vector<Member> node;         // struct node's members
  u32 node_size = 0;
  // A multimap, since several line records can share one address; iteration runs in address order.
  std::multimap<u32, u16> lines;    // address -> line

  // Half-open range [from, to): an empty result when from >= to, and a zero byte for any address
  // the hex file did not fill.
  std::string bytes(u32 from, u32 to) const {
    std::string out;
    for (u32 a = from; a < to; ++a) {
      const auto it = code.find(a);
      out += char(it == code.end() ? 0 : it->second);
    }
    return out;
  }
  // The name must belong to one of functions; the first match is returned.
  const Function& function(const std::string& name) const {
    return *std::find_if(functions.begin(), functions.end(), [&](const Function& f) { return f.name == name; });
  }
};

// "DA4d,DG,STnode:S" -> ("DA4d", "DG,STnode:S").
inline std::pair<std::string, std::string> split(const std::string& type) {
  // Only the first comma splits, so the rest keeps any nested type; with no comma the rest is
  // empty.
  const std::size_t comma = type.find(',');
  if (comma == std::string::npos) return {type, ""};
  return {type.substr(0, comma), type.substr(comma + 1)};
}

// sdcc's register names, lowest byte first, as register table indexes.
inline u32 register_index(const std::string& names) {
  // at() throws for a register list not in the table; for example "l,h" gives 7.
  static const std::map<std::string, u32> kIndex = {{"a", 0}, {"c,b", 1}, {"b", 2}, {"c", 3}, {"e,d", 4},
                                                    {"d", 5}, {"e", 6},   {"l,h", 7}, {"h", 8}, {"l", 9}};
  return kIndex.at(names);
}

inline Program read(const std::filesystem::path& folder) {
  Program p;
  {
    std::ifstream in(folder / "frames.ihx");
    for (std::string line; std::getline(in, line);) {
      // Eleven characters is the shortest Intel HEX record: colon, count, address, type and
      // checksum.
      if (line.size() < 11 || line[0] != ':') continue;
      const auto byte = [&](std::size_t i) { return u8(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16)); };
      // Only type-00 data records carry code; end-of-file and other records are skipped.
      if (byte(3) != 0) continue;
      // The address is big-endian: bytes 0x01 and 0x20 give 0x0120.
      const u32 count = byte(0), address = u32(byte(1)) << 8 | byte(2);
      for (u32 i = 0; i < count; ++i) p.code[address + i] = byte(4 + i);
    }
    p.code_start = p.code.begin()->first;
    // One past the highest loaded byte, so [code_start, code_end) covers the image.
    p.code_end = p.code.rbegin()->first + 1;
  }
  // Captures function, variable name, type, B (stack) or R (register), stack offset and the
  // optional register list.
  static const std::regex variable_re(
      R"(^S:L\w+\.(\w+)\$(\w+)\$[^(]*\(\{\d+\}([^)]*)\),([BR]),\d+,(-?\d+)(?:,\[([a-z,]*)\])?$)");
  static const std::regex symbol_re(R"(^S:G\$(\w+)\$[^(]*\(\{\d+\}([^)]*)\),([CE]),.*$)");
  // An X prefix marks a symbol's end-address record, which goes to ends; a plain record goes to
  // starts.
  static const std::regex address_re(R"(^L:(X?)G\$(\w+)\$[0-9_$]*:([0-9A-Fa-f]+)$)");
  static const std::regex line_re(R"(^L:C\$[^$]+\$(\d+)\$[^:]*:([0-9A-Fa-f]+)$)");
  // Each match gives one member's offset, name, size and type.
  static const std::regex member_re(R"(\(\{(\d+)\}S:S\$(\w+)\$[^(]*\(\{(\d+)\}([^)]*)\))");
  std::vector<std::string> records;
  {
    std::ifstream cdb(folder / "frames.cdb");
    for (std::string line; std::getline(cdb, line);) records.push_back(line);
  }
  std::map<std::string, u32> starts, ends;
  std::smatch m;
  // This pass must come before the symbol pass, whose at() lookups in starts and ends throw for a
  // symbol without address records.
  for (const std::string& r : records) {
    if (std::regex_match(r, m, address_re)) {
      (m[1] == "X" ? ends : starts)[m[2]] = u32(std::stoul(m[3], nullptr, 16));
    } else if (std::regex_match(r, m, line_re)) {
      p.lines.emplace(u32(std::stoul(m[2], nullptr, 16)), u16(std::stoul(m[1])));
    } else if (r.rfind("T:Fframes$node[", 0) == 0) {
      for (std::sregex_iterator it(r.begin(), r.end(), member_re), end; it != end; ++it) {
        p.node.push_back({(*it)[2], u32(std::stoul((*it)[1])), (*it)[4]});
        // The struct size is the largest offset plus size: a 2-byte member at offset 2 makes it at
        // least 4.
        p.node_size = std::max(p.node_size, p.node.back().offset + u32(std::stoul((*it)[3])));
      }
    }
  }
  for (const std::string& r : records) {
    if (!std::regex_match(r, m, symbol_re)) continue;
    // C marks a function, E a global; a function's end record holds its last byte, hence the +1.
    if (m[3] == "C")
      p.functions.push_back({m[1], starts.at(m[1]), ends.at(m[1]) + 1, m[2], {}});
    else
      p.globals.push_back({m[1], starts.at(m[1]), m[2]});
  }
  // Sorting by start lets D01File treat functions.front() as the lowest function.
  std::sort(p.functions.begin(), p.functions.end(), [](const Function& a, const Function& b) { return a.start < b.start; });
  // Variables are appended in cdb order, which is what makes a function's parameters its first
  // variables; a record naming no known function is dropped.
  for (const std::string& r : records) {
    if (!std::regex_match(r, m, variable_re)) continue;
    for (Function& f : p.functions) {
      if (f.name != m[1]) continue;
      Variable v{m[2], m[3]};
      v.in_register = m[4] == "R";
      if (v.in_register) v.reg = register_index(m[6]);
      else v.offset = std::stoi(m[5]);
      f.variables.push_back(v);
    }
  }
  return p;
}

// The size of a type in bytes.
inline u32 size_of(const Program& p, const std::string& type) {
  // For example "DA4d,SI:S" is 4 elements of 2 bytes, 8; any ST type is struct node; types not
  // matched here count as 2 bytes.
  const auto [head, rest] = split(type);
  if (head == "DG") return 2;
  if (head.rfind("DA", 0) == 0) return u32(std::stoul(head.substr(2))) * size_of(p, rest);
  if (head.rfind("ST", 0) == 0) return p.node_size;
  if (head.rfind("SL", 0) == 0) return 4;
  return head.rfind("SC", 0) == 0 ? 1 : 2;
}

// --- IEEE-695, toolchain kind 4

class AbsFile {
 public:
  AbsFile(const Program& p, const std::map<std::string, u32>& parameters) : p_(p), parameters_(parameters) {}

  // types_ and both counters persist across calls, so a second call numbers on and appends to the
  // same type table.
  std::string bytes() {
    fixture::AbsWriter w;
    fixture::AbsPart module;
    module.bb(3, "frames");
    for (const Global& g : p_.globals) {
      const u32 nn = next_nn_++;
      // The same name number is used for the global in the module part and in the external part.
      module.nn(nn, g.name).atn(nn, type(g.type), 8).asn(nn, g.address);
      w.external().ni(nn, g.name).asi(nn, g.address);
    }
    for (const Function& f : p_.functions) {
      module.bb_function(4, f.name, function_type(f), f.start);
      for (const Variable& v : f.variables) {
        const u32 nn = next_nn_++;
        module.nn(nn, v.name);
        // a stack variable counts from the return address, two above IX
        if (v.in_register) module.atn(nn, type(v.type), 2).number(v.reg);
        else module.atn(nn, type(v.type), 1).signed_number(v.offset - 2);
      }
      // The block end gives the function's last byte, not the address after it.
      module.be_function(f.end - 1);
      const u32 nn = next_nn_++;
      w.external().ni(nn, f.name).asi(nn, f.start);
    }
    module.be();
    fixture::AbsPart& d = w.debug();
    // The type part comes first in the file but was filled while the module was built, which is
    // why the module is built before it.
    d.bb(1, "frames").raw(types_.bytes()).be();
    d.raw(module.bytes());
    d.bb(5, "frames.c");
    for (const auto& [address, line] : p_.lines) d.line(line, address);
    d.be();
    // All code from code_start to code_end goes out in one load, with zeros in any gaps.
    w.data().asp(p_.code_start).ld(p_.bytes(p_.code_start, p_.code_end)).asg(p_.code_start);
    return w.bytes();
  }

 private:
  u32 type(const std::string& t) {
    static const std::map<std::string, u32> kBase = {{"SC:S", 2}, {"SC:U", 3}, {"SI:S", 4}, {"SI:U", 5},
                                                     {"SL:S", 6}, {"SL:U", 7}, {"SV:S", 1}};
    if (const auto b = kBase.find(t); b != kBase.end()) return b->second;
    if (const auto known = numbers_.find(t); known != numbers_.end()) return known->second;
    const auto [head, rest] = split(t);
    if (head == "DG") {
      // A pointer to a base type needs no record: "DG,SI:S" becomes 32 + 4 = 36.
      if (const auto b = kBase.find(rest); b != kBase.end()) return numbers_[t] = 32 + b->second;
      const u32 target = type(rest);
      // The target type is defined before the pointer, so its record comes first in types_.
      return define(t, "", 'P', [&](fixture::AbsPart& r) { r.number(target); });
    }
    if (head.rfind("DA", 0) == 0) {
      const u32 element = type(rest);
      // The record takes the highest index, not the count: DA4d gives 3.
      const u32 high = u32(std::stoul(head.substr(2))) - 1;
      return define(t, "", 'Z', [&](fixture::AbsPart& r) { r.number(element).number(high); });
    }
    // struct node: its pointer member refers to it, so its number comes first
    const u32 number = next_type_++;
    // Caching before the members are typed lets the member "DG,STnode:S" find node here and stop
    // the recursion.
    numbers_[t] = number;
    std::vector<u32> members;
    for (const Member& m : p_.node) members.push_back(type(m.type));
    const u32 nn = next_nn_++;
    types_.nn(nn, "node").ty(number, nn, 'S').number(p_.node_size);
    for (std::size_t i = 0; i < members.size(); ++i)
      types_.name(p_.node[i].name).number(members[i]).number(p_.node[i].offset);
    return number;
  }
  u32 function_type(const Function& f) {
    const u32 result = type(split(f.type).second);
    std::vector<u32> parameters;
    // f.variables must hold at least as many variables as the parameter count given for f.
    for (u32 i = 0; i < parameters_.at(f.name); ++i) parameters.push_back(type(f.variables[i].type));
    // Keyed by function name, so every function gets its own record even when two signatures
    // match.
    return define("F:" + f.name, "", 'X', [&](fixture::AbsPart& r) {
      r.number(0).number(0).number(0).number(result).number(u32(parameters.size()));
      for (u32 t : parameters) r.number(t);
    });
  }
  template <typename Fields>
  u32 define(const std::string& t, const std::string& name, char letter, Fields fields) {
    // The number is cached before fields runs, so a type that fields defines cannot define this
    // one again.
    const u32 number = next_type_++;
    numbers_[t] = number;
    const u32 nn = next_nn_++;
    types_.nn(nn, name).ty(number, nn, letter);
    fields(types_);
    return number;
  }

  const Program& p_;
  std::map<std::string, u32> parameters_;
  fixture::AbsPart types_;
  std::map<std::string, u32> numbers_;
  // Defined types are numbered from 256, above the base and base-pointer numbers.
  u32 next_type_ = 256;
  u32 next_nn_ = 32;
};

// --- loader A, toolchain kind 3: stack variables only

class D01File {
 public:
  D01File(const Program& p, const std::map<std::string, u32>& parameters) : p_(p), parameters_(parameters) {}

  // All types are defined in types_ before out copies it, so the type records come ahead of both
  // modules.
  std::string bytes() {
    std::vector<u16> function_types;
    std::vector<std::vector<fixture::D01Var>> locals;
    for (const Function& f : p_.functions) {
      function_types.push_back(types_for_function(f));
      locals.emplace_back();
      for (const Variable& v : f.variables)
        if (!v.in_register) locals.back().push_back({7, u32(v.offset), v.name, type(v.type)});
    }
    std::vector<u16> global_types;
    for (const Global& g : p_.globals) global_types.push_back(type(g.type));

    fixture::D01Writer out = types_;
    const u32 first = p_.functions.front().start;
    // The startup module holds the bytes below the first function; functions must not be empty.
    out.module_start("CSTARTUP").address(p_.code_start).code(p_.bytes(p_.code_start, first)).module_end();
    out.module_start("frames");
    for (std::size_t i = 0; i < p_.functions.size(); ++i)
      out.symbol(1, 1, p_.functions[i].start, p_.functions[i].name, function_types[i]);
    for (std::size_t i = 0; i < p_.globals.size(); ++i)
      out.symbol(2, 2, p_.globals[i].address, p_.globals[i].name, global_types[i]);
    out.address(first);
    for (std::size_t i = 0; i < p_.functions.size(); ++i) {
      const Function& f = p_.functions[i];
      const auto [low, high] = p_.lines.equal_range(f.start);
      bool marked = false;
      for (auto it = low; it != high; ++it) out.line(it->second, !marked), marked = true;
      if (!marked) out.line(1, true);
      out.function(f.name, locals[i]);
      // Code is cut at each line record inside the function: for 0x100–0x120 with a record at
      // 0x108, bytes 0x100–0x108, that line, then 0x108–0x120.
      for (u32 at = f.start; at < f.end;) {
        u32 next = f.end;
        // upper_bound skips the records at at itself, which were already written.
        if (const auto after = p_.lines.upper_bound(at); after != p_.lines.end() && after->first < next)
          next = after->first;
        out.code(p_.bytes(at, next));
        at = next;
        // Records at f.end are left for the next function, whose start they are.
        if (at < f.end)
          for (auto [l, h] = p_.lines.equal_range(at); l != h; ++l) out.line(l->second);
      }
      out.block_end();
    }
    return out.module_end().end().bytes();
  }

 private:
  u16 type(const std::string& t) {
    static const std::map<std::string, u16> kBase = {{"SC:U", 1}, {"SC:S", 2}, {"SI:S", 4}, {"SI:U", 5},
                                                     {"SL:S", 8}, {"SL:U", 7}, {"SV:S", 0}};
    if (const auto b = kBase.find(t); b != kBase.end()) return b->second;
    if (const auto known = numbers_.find(t); known != numbers_.end()) return known->second;
    const auto [head, rest] = split(t);
    if (head == "DG") {
      const u16 target = type(rest);
      types_.type_pointer(numbers_[t] = next_++, target);
    } else if (head.rfind("DA", 0) == 0) {
      const u16 element = type(rest);
      // Arrays record their total size: "DA4d,SI:S" gives 8.
      types_.type_array(numbers_[t] = next_++, element, size_of(p_, t));
    } else {
      // As in AbsFile, node is numbered and cached before its members are typed, so its pointer
      // member finds it.
      const u16 number = numbers_[t] = next_++;
      std::vector<fixture::D01Member> members;
      for (const Member& m : p_.node) members.push_back({m.offset, m.name, 0});
      // Member types are filled in after the list is built.
      for (std::size_t i = 0; i < members.size(); ++i) members[i].type = type(p_.node[i].type);
      types_.type_struct(number, "node", p_.node_size, members);
      return number;
    }
    return numbers_[t];
  }
  u16 types_for_function(const Function& f) {
    const u16 result = type(split(f.type).second);
    const u16 number = next_++;
    // Only the result type and the parameter count, cut to u8, are recorded.
    types_.type_function(number, result, u8(parameters_.at(f.name)));
    return number;
  }

  const Program& p_;
  std::map<std::string, u32> parameters_;
  fixture::D01Writer types_;
  std::map<std::string, u16> numbers_;
  // Defined types are numbered from 100.
  u16 next_ = 100;
};

}  // namespace frames
