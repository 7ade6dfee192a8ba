// An sdcc-built program's debug information (the program model of
// tools/sdcc2dbg) written in the formats of loaders D and E, as the
// toolchains of those formats would describe the same program: the .lsi
// listing with its .lin line file, and the scrambled .qor file. Each carries
// the functions with their lines, the globals and the stack variables with
// their C types. Test fixtures for the demo: the program's first module only.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "halv80/symbols/tests/dbi_fixture_lsi.h"
#include "halv80/symbols/tests/dbi_fixture_qor.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc {

using sdcc2dbg::Base;
using sdcc2dbg::Program;
using sdcc2dbg::Step;
using sdcc2dbg::Type;

// sdcc's base types in the two formats; nothing for one they have not.
struct BaseType {
  const char* lsi;  // .lsi descriptor letters
  u16 code;         // base code of the type records
};
inline std::optional<BaseType> base_type(const Type& t) {
  switch (t.base) {
    case Base::Char: return t.is_unsigned ? BaseType{"Uc", 0x84} : BaseType{"c", 0x80};
    case Base::Bool: return BaseType{"Uc", 0x84};
    case Base::Int:
    case Base::BitField: return t.is_unsigned ? BaseType{"Ui", 0x85} : BaseType{"i", 0x81};
    case Base::Long: return t.is_unsigned ? BaseType{"Ul", 0x86} : BaseType{"l", 0x82};
    case Base::Float: return BaseType{"f", 0x88};
    case Base::Void: return BaseType{"v", 0x85};
    default: return std::nullopt;
  }
}

// The frame variables of a function: its parameters and locals on the stack.
inline std::vector<const sdcc2dbg::Variable*> frame_variables(const sdcc2dbg::Function& f) {
  std::vector<const sdcc2dbg::Variable*> out;
  for (const auto* list : {&f.parameters, &f.locals})
    for (const sdcc2dbg::Variable& v : *list)
      if (v.storage == sdcc2dbg::Storage::Frame) out.push_back(&v);
  return out;
}

inline u32 code_start(const Program& p) { return p.code.empty() ? 0 : p.code.front().start; }
inline u32 code_end(const Program& p) {
  return p.code.empty() ? 0 : p.code.back().start + u32(p.code.back().bytes.size());
}

// --- .lsi and .lin

class LsiFromSdcc {
 public:
  explicit LsiFromSdcc(const Program& p) : p_(p), m_(p.modules.at(0)) {}

  fixture::LsiWriter files() {
    const std::string source = m_.name + ".c";
    u32 data = 0xFFFF;
    for (const auto& g : m_.globals) data = std::min(data, g.address);
    fixture::LsiWriter w;
    w.lsi_line("LINK MAP OF " + m_.name).code_area(u16(code_start(p_))).data_area(u16(data));
    w.symbol(u16(code_start(p_)), "start");
    // the toolchain lists C names with a trailing '_'; a static function as name@module
    for (std::size_t i : m_.functions) {
      const sdcc2dbg::Function& f = p_.functions[i];
      w.symbol(u16(f.start), f.is_static ? f.name + "@" + source : f.name + "_");
    }
    for (const auto& g : m_.globals) w.symbol(u16(g.address), g.name + "_");
    for (const auto& g : m_.globals)
      if (const auto d = descriptor(g.type)) w.item(u16(g.address), g.name, *d, "S", source, "");
    for (std::size_t i : m_.functions)
      for (const sdcc2dbg::Variable* v : frame_variables(p_.functions[i]))
        if (const auto d = descriptor(v->type)) w.item(u16(v->offset), v->name, *d, "A", source, p_.functions[i].name);
    for (std::size_t s : m_.structs) {
      const sdcc2dbg::Struct& st = p_.structs[s];
      std::vector<fixture::LsiMember> members;
      for (const sdcc2dbg::Member& m : st.members)
        if (const auto d = descriptor(m.type)) members.push_back({m.name, *d, int(m.offset)});
      w.struct_type(st.is_union ? 'Y' : 'X', st.tag, members, int(st.size), struct_number(s), source);
    }
    for (const auto& g : m_.globals)
      if (const auto d = descriptor(g.type)) w.global(g.name, source, *d);
    w.file(source);
    for (const sdcc2dbg::LineRecord& l : m_.lines) w.line(u16(l.address), int(l.line));
    return w;
  }

 private:
  int struct_number(std::size_t index) const {
    const auto it = std::find(m_.structs.begin(), m_.structs.end(), index);
    return it == m_.structs.end() ? 0 : int(it - m_.structs.begin()) + 1;
  }
  // A type's descriptor: its steps, then its base or "X<struct number>"; a
  // struct is named by its number, so no descriptor holds another's members.
  std::optional<std::string> descriptor(const Type& t, std::size_t from = 0) const {
    if (from == t.steps.size()) {
      if (t.base == Base::Struct) return "X" + std::to_string(struct_number(t.struct_index));
      const auto b = base_type(t);
      if (!b) return std::nullopt;
      return std::string(b->lsi);
    }
    const auto rest = descriptor(t, from + 1);
    if (!rest) return std::nullopt;
    const Step& s = t.steps[from];
    if (s.kind == Step::Kind::Pointer) return "P" + *rest;
    if (s.kind == Step::Kind::Array) return "A" + std::to_string(s.count) + *rest;
    return "F" + *rest;
  }

  const Program& p_;
  const sdcc2dbg::Module& m_;
};

// --- the scrambled format

class QorFromSdcc {
 public:
  explicit QorFromSdcc(const Program& p) : p_(p), m_(p.modules.at(0)) {}

  std::string bytes() {
    fixture::QorWriter w(true);
    w.file(m_.name + ".c").module(u16(code_start(p_)), u16(code_end(p_) - 1));
    for (const auto& g : m_.globals) type(g.type);
    for (std::size_t i : m_.functions) type(p_.functions[i].type);
    for (const std::string& record : records_) w.type(record);
    for (const sdcc2dbg::LineRecord& l : m_.lines) w.line(u16(l.address), u16(l.line));
    w.end_records();
    w.symbol(kQorGlobal, u16(code_start(p_)), 0, "start");  // the start-up code's entry, its first byte
    for (const auto& g : m_.globals)
      if (const auto t = type(g.type)) w.symbol(kQorGlobal, u16(g.address), *t, g.name);
    for (std::size_t i : m_.functions) {
      const sdcc2dbg::Function& f = p_.functions[i];
      w.symbol(f.is_static ? 0 : kQorGlobal, u16(f.start), type(f.type).value_or(0), f.name);
    }
    return w.end_block(true).bytes();
  }

 private:
  static std::string le32(u32 v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
  static std::string type_field(u32 code) { return "\x83" + le32(code); }
  static std::string name_field(const std::string& n) { return "\x82" + std::string(1, char(n.size())) + n; }

  // A key that tells types apart: the steps from `from` and the base.
  static std::string key(const Type& t, std::size_t from) {
    std::string k;
    for (std::size_t i = from; i < t.steps.size(); ++i)
      k += t.steps[i].kind == Step::Kind::Pointer ? "*" : t.steps[i].kind == Step::Kind::Function ? "()" : "[" + std::to_string(t.steps[i].count) + "]";
    return k + std::to_string(int(t.base)) + (t.is_unsigned ? "u" : "s") + (t.base == Base::Struct ? "#" + std::to_string(t.struct_index) : "");
  }

  // The type code of a type: a base code, or 0x200 + the index of its
  // record, which is made the first time. A struct's code is taken before
  // its members are made, so a struct that points to itself ends.
  std::optional<u16> type(const Type& t, std::size_t from = 0) {
    if (from == t.steps.size() && t.base != Base::Struct) {
      const auto b = base_type(t);
      if (!b) return std::nullopt;
      return b->code;
    }
    const std::string k = key(t, from);
    if (const auto it = codes_.find(k); it != codes_.end()) return it->second;
    const u16 code = u16(0x200 + records_.size());
    codes_[k] = code;
    records_.emplace_back();
    std::string record;
    if (from == t.steps.size()) {
      const sdcc2dbg::Struct& s = p_.structs[t.struct_index];
      std::string types, names;
      u8 count = 0;
      for (const sdcc2dbg::Member& m : s.members) {
        const auto member = type(m.type);
        if (!member) continue;
        types += type_field(*member);
        names += name_field(m.name) + "\x88" + char(m.offset);
        ++count;
      }
      record = "y" + std::string(1, char(s.size * 8)) + char(count) + name_field(s.tag) + types + names;
    } else {
      const Step& s = t.steps[from];
      const u16 inner = type(t, from + 1).value_or(0x85);
      if (s.kind == Step::Kind::Pointer) {
        record = std::string("z\x74\x83", 3) + std::string{char(inner), char(inner >> 8)};  // widened on loading
      } else if (s.kind == Step::Kind::Array) {
        record = std::string("x") + char(sdcc2dbg::type_size(p_, t, from) * 8) + type_field(inner);
      } else {
        record = std::string("u\x80", 2) + type_field(inner) + "c" + std::string(1, '\0');
      }
    }
    records_[code - 0x200] = record;
    return code;
  }

  const Program& p_;
  const sdcc2dbg::Module& m_;
  std::vector<std::string> records_;
  std::map<std::string, u16> codes_;
};

}  // namespace sdcc
