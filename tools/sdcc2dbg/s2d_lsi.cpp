// The listing route of the program model, read under the start-up switch
// -XL3 (toolchain kind 5): NAME.hex (the Intel HEX file as it was, with the
// 04 records that put banked code above 64K), NAME.lsi and NAME.lin.
//
// NAME.lsi, lines ending in CR LF:
//   memory areas   "CODE\t= 0200", "DATA\t= 9100" (the lowest common variable above the code),
//                  and per bank "BANKn\t= sssssssss-eeeeeeee", a size line and
//                  "\t= llll": its physical range and the logical address it
//                  has while it is mapped (the loader's mapping table)
//   symbols        "aaaa\tname": start, functions as name_ (a file-static one
//                  as name@file), globals as name_
//   item records   "aaaa\t@@name@type@S@file@function@": variables, S static,
//                  anything else a frame offset (P a parameter, A another
//                  variable; a function's parameters in the frame lead its
//                  items, in their declared order); a module's own names (its
//                  file-static variables and functions) come before its
//                  functions' variables, the loader adds them to the module;
//                  a function whose variables all live in registers has
//                  itself as its item, so that the loader gives it its block
//   types          'X'/'Y' structs and unions of each module, then 'G' lines
//                  giving each global its type
// NAME.lin: "*    file" per module, then "aaaa line" per line record.
// In a banked program every address also carries its physical one: a symbol
// or item after a second tab, a line in parentheses, 8 hex digits each.
// What the format cannot say (register variables, long long, bits, bit
// fields: a struct member is a whole type at a byte offset) is left out.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

std::string hex(u32 v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

class LsiWriter {
 public:
  LsiWriter(const Program& p, WriterNotes* notes) : p_(p), banked_(!p.banks.empty()), notes_(notes) {}

  void write(std::string& lsi, std::string& lin) {
    line(lsi, "LINK MAP");
    line(lsi, "CODE\t= " + hex(p_.code.empty() ? 0 : p_.code.front().start & 0xFFFF, 4));
    if (const std::optional<u32> data = data_start()) line(lsi, "DATA\t= " + hex(*data, 4));
    for (std::size_t i = 0; i < p_.banks.size(); ++i) {
      const Bank& b = p_.banks[i];
      line(lsi, "BANK" + std::to_string(i + 1) + "\t= " + hex(b.start, 8) + "-" + hex(b.start + b.size - 1, 8));
      line(lsi, "\tsize " + hex(b.size, 8));
      line(lsi, "\t= " + hex(b.logical(), 4));
    }

    for (const PublicSymbol& s : p_.publics)
      if (s.name == "start") symbol(lsi, s.value, "start");
    for (const Module& m : p_.modules) {
      const std::string file = source(m);
      for (std::size_t i : m.functions) {
        const Function& f = p_.functions[i];
        symbol(lsi, f.start, f.is_static ? f.name + "@" + file : f.name + "_");
      }
      for (const Variable& g : m.globals) symbol(lsi, g.address, g.name + "_");
    }
    // The listing has no blocks: a global or a file static whose name a
    // block declares again would show inside the block. It is left out (a
    // global stays a symbol).
    const OuterLeftOut left_out = outer_left_out(
        p_, [](const Function&, const std::string&) { return true; },
        "declares its name again, and the format has no blocks", notes_);
    for (const Module& m : p_.modules) {
      const std::string file = source(m);
      for (const Variable& v : m.globals)
        if (const auto d = descriptor(m, v.type); d && left_out.globals.count(v.name) == 0)
          item(lsi, v.address, v.name, *d, "S", file, "");
      for (const Variable& v : m.statics)
        if (const auto d = descriptor(m, v.type); d && left_out.statics.count({module_index(m), v.name}) == 0)
          item(lsi, v.address, v.name, *d, "S", file, "");
      for (std::size_t i : m.functions) {
        const Function& f = p_.functions[i];
        if (const auto d = descriptor(m, f.type); d && f.is_static) item(lsi, f.start, f.name, *d, "S", file, "");
      }
      for (std::size_t i : m.functions) {
        const Function& f = p_.functions[i];
        bool any = false;
        // the listing has no blocks: a name declared again in one would mean
        // the function's own variable there
        const std::map<std::string, std::string> again = left_out_names(f, false, [&](const Variable& v, bool) {
          return descriptor(m, v.type).has_value() && v.storage != Storage::Register;
        });
        if (notes_ != nullptr) note(*notes_, f, again);
        for (const auto* list : {&f.parameters, &f.locals})
          for (const Variable& v : *list) {
            const auto d = descriptor(m, v.type);
            if (!d || again.count(v.name) != 0) continue;
            if (v.storage == Storage::Frame)
              item(lsi, u32(u16(v.offset)), v.name, *d, list == &f.parameters ? "P" : "A", file, f.name, false);
            else if (v.storage == Storage::Static)
              item(lsi, v.address, v.name, *d, "S", file, f.name);
            else
              continue;
            any = true;
          }
        // The loader gives a function its block (and the module its range)
        // at the function's first item: one with none of its own names
        // itself, as C does inside its body.
        if (const auto d = descriptor(m, f.type); d && !any) item(lsi, f.start, f.name, *d, "S", file, f.name);
      }
    }
    for (const Module& m : p_.modules) {
      const std::string file = source(m);
      for (std::size_t k = 0; k < m.structs.size(); ++k) {
        const Struct& st = p_.structs[m.structs[k]];
        std::string text(1, st.is_union ? 'Y' : 'X');
        text += st.tag + "{";
        bool first = true;
        for (const Member& member : st.members) {
          const auto d = descriptor(m, member.type);
          if (!d) continue;
          if (!first) text += ',';
          first = false;
          text += member.name + "@" + *d + "@" + std::to_string(member.offset);
        }
        text += "}" + std::to_string(st.size) + "," + std::to_string(k + 1) + "@" + file + "@";
        line(lsi, text);
      }
    }
    for (const Module& m : p_.modules)
      for (const Variable& g : m.globals)
        if (const auto d = descriptor(m, g.type); d && left_out.globals.count(g.name) == 0)
          line(lsi, "G" + g.name + "@0@0@" + source(m) + "@" + *d + "@");

    for (const Module& m : p_.modules) {
      line(lin, "*    " + source(m));
      for (const LineRecord& l : m.lines) {
        std::string text = hex(l.address & 0xFFFF, 4) + " " + std::to_string(l.line);
        if (banked_) text += " (" + hex(l.address, 8) + ")";
        line(lin, text);
      }
    }
  }

 private:
  static void line(std::string& out, const std::string& text) { out += text + "\r\n"; }

  // The module's source file as its line records name it.
  static std::string source(const Module& m) {
    for (const LineRecord& l : m.lines)
      if (l.file.substr(0, l.file.rfind('.')) == m.name) return l.file;
    return m.name + ".c";
  }

  // The lowest common (unbanked) variable above the code: where the code
  // range ends. Variables among the code (string literals, constants) are
  // no start of the data, which would cut the code range short; with no
  // variable above the code the listing names no data.
  std::optional<u32> data_start() const {
    u32 code_end = 0;
    for (const CodeRun& run : p_.code)
      if (run.start < kAddressLimit) code_end = std::max(code_end, run.start + u32(run.bytes.size()));
    std::optional<u32> low;
    for (const Module& m : p_.modules)
      for (const auto* list : {&m.globals, &m.statics})
        for (const Variable& v : *list)
          if (v.address >= code_end && v.address < kAddressLimit && (!low || v.address < *low)) low = v.address;
    return low;
  }

  void symbol(std::string& lsi, u32 address, const std::string& name) const {
    std::string text = hex(address & 0xFFFF, 4) + "\t" + name;
    if (banked_) text += "\t" + hex(address, 8);
    line(lsi, text);
  }

  void item(std::string& lsi, u32 address, const std::string& name, const std::string& type, const char* storage,
            const std::string& file, const std::string& function, bool placed = true) const {
    std::string text = hex(address & 0xFFFF, 4) + "\t@@" + name + "@" + type + "@" + storage + "@" + file + "@" +
                       function + "@@";
    if (banked_ && placed) text += "\t" + hex(address, 8);
    line(lsi, text);
  }

  // A type's descriptor: its steps, then its base or "X<n>" with the struct's
  // number in its module; nothing for a type the format has not.
  std::size_t module_index(const Module& m) const { return std::size_t(&m - p_.modules.data()); }

  std::optional<std::string> descriptor(const Module& m, const Type& t, std::size_t from = 0) const {
    if (from == t.steps.size()) {
      if (t.base == Base::Struct) {
        const auto it = std::find(m.structs.begin(), m.structs.end(), t.struct_index);
        if (it == m.structs.end()) return std::nullopt;
        return "X" + std::to_string(it - m.structs.begin() + 1);
      }
      switch (t.base) {
        case Base::Char: return std::string(t.is_unsigned ? "Uc" : "c");
        case Base::Bool: return std::string("Uc");
        case Base::Int: return std::string(t.is_unsigned ? "Ui" : "i");
        case Base::Long: return std::string(t.is_unsigned ? "Ul" : "l");
        case Base::Float: return std::string("f");
        case Base::Void: return std::string("v");
        default: return std::nullopt;
      }
    }
    const auto rest = descriptor(m, t, from + 1);
    if (!rest) return std::nullopt;
    const Step& s = t.steps[from];
    if (s.kind == Step::Kind::Pointer) return "P" + *rest;
    if (s.kind == Step::Kind::Array) return "A" + std::to_string(s.count) + *rest;
    return "F" + *rest;
  }

  const Program& p_;
  bool banked_;
  WriterNotes* notes_;
};

}  // namespace

std::vector<OutputFile> write_lsi_route(const Program& program, std::string_view base, WriterNotes* notes) {
  const std::string name(base);
  std::string lsi, lin;
  LsiWriter(program, notes).write(lsi, lin);
  return {{name + ".hex", program.hex_text}, {name + ".lsi", lsi}, {name + ".lin", lin}};
}

}  // namespace sdcc2dbg
