// The tagged binary debug file (NAME.d01) of the program model, as the
// debugger's loader A reads it (toolchain kind 3):
//   the type records ('J'; numbers from 100, one numbering for the file)
//   CSTARTUP  the code before the first C function: the load sets the
//             program counter to its first byte
//   per run of functions of one C module, in address order: the module's
//             symbols ('L': functions and globals as symbols, file-static
//             variables and functions as the module's own names), then per
//             function its first line record marked
//             as a block's start, its 'P' record (the variable list:
//             parameters first, then locals), its code bytes ('9') with the
//             line records ('G') at their addresses and, where a name is
//             declared again, the block that declares it ('H' with those
//             variables at its first byte, 'I' past its last), and 'I'
//   the code between and after the C modules' functions (library code,
//             constants) in modules of their own
//   the linker's other public names, outside any module
// Frame variables keep sdcc's offset from IX: the frame base of this toolchain
// kind is IX of the IX frame. The format has no register variables; they are
// left out, except that a function's variable the format cannot place whose
// name a block declares again is listed by its name alone (kind 5, which the
// loader keeps no record of): the loader gives a block its own scope record
// only where it hides a name the function or a block around it declares.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "tools/sdcc2dbg/d01_encoder.h"
#include "tools/sdcc2dbg/s2d_type_numbers.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

// Type numbers of the format.
constexpr u16 kVoid = 0, kUChar = 1, kChar = 2, kInt = 4, kUInt = 5, kULong = 7, kLong = 8, kFloat = 9;
// by Scalar, Void to Float
constexpr u16 kScalarNumbers[] = {kVoid, kChar, kUChar, kInt, kUInt, kLong, kULong, kFloat};
static_assert(std::size(kScalarNumbers) == std::size_t(Scalar::Float) + 1);
constexpr u16 kFirstUserType = 100;

// Symbol and variable kinds, segments.
constexpr u8 kSymCode = 1, kSymData = 2, kSymStatic = 4, kVarFrame = 7;
constexpr u8 kVarNameOnly = 5;  // a variable in no place the format has: it declares its name only
constexpr u16 kCodeSegment = 1, kDataSegment = 2;

constexpr u32 kLineMax = 0xFFFF;           // a line record's number is 16 bits
constexpr std::size_t kParametersMax = 255;  // a function type's count is one byte
constexpr std::size_t kVariablesMax = 65535; // a variable list's count is 16 bits

class D01Out : public TypeNumbers<D01Out, u16> {
 public:
  D01Out(const Program& p, WriterNotes* notes) : p_(p), notes_(notes) {}

  std::string bytes() {
    unhidden_outer();
    // every struct a number first: members, pointers and cycles refer to them
    struct_numbers_.resize(p_.structs.size());
    for (std::size_t s = 0; s < p_.structs.size(); ++s) struct_numbers_[s] = new_number();
    for (std::size_t s = 0; s < p_.structs.size(); ++s) struct_record(s);

    const u32 first_function = p_.functions.empty() ? kAddressLimit : p_.functions.front().start;
    if (has_code(0, first_function)) {
      body_.module_start("CSTARTUP");
      emit_code(0, first_function);
      body_.module_end();
    }
    std::set<std::size_t> written;  // modules whose symbols are written
    u32 done = first_function;      // code below this is written
    for (std::size_t i = 0; i < p_.functions.size();) {
      std::size_t j = i;
      while (j < p_.functions.size() && p_.functions[j].module == p_.functions[i].module) ++j;
      gap(done, p_.functions[i].start);
      group(i, j, written.insert(p_.functions[i].module).second);
      done = p_.functions[j - 1].last + 1;
      i = j;
    }
    gap(done, kAddressLimit);
    // modules without functions: their variables
    for (std::size_t m = 0; m < p_.modules.size(); ++m)
      if (written.count(m) == 0) {
        body_.module_start(p_.modules[m].name);
        symbols(m);
        body_.module_end();
      }
    linker_symbols();
    body_.end();
    return types_.bytes() + body_.bytes();
  }

 private:
  // The numbers of the format's types: one numbering for the file, from 100.
  friend class TypeNumbers<D01Out, u16>;
  u16 scalar_number(Scalar scalar) const { return kScalarNumbers[std::size_t(scalar)]; }
  u16 struct_number(std::size_t index) const { return struct_numbers_.at(index); }
  u16 new_number() {
    if (next_type_ == 0xFFFF) throw FormatError("more types than a .d01 file numbers");
    return next_type_++;
  }
  u16 pointer_to(u16 target) {
    return user_type("P" + std::to_string(target), [&](u16 n) { types_.type_pointer(n, target); });
  }
  u16 array_of(u16 element, const Type& t, std::size_t from) {
    // the array's size field counts bytes in this format
    const u32 bytes = type_size(p_, t, from);
    return user_type("A" + std::to_string(element) + "," + std::to_string(t.steps[from].count),
                     [&](u16 n) { types_.type_array(n, element, bytes); });
  }
  u16 function_returning(std::optional<u16> result) {
    const u16 r = result.value_or(kVoid);
    return user_type("F" + std::to_string(r), [&](u16 n) { types_.type_function(n, r, u8(0)); });
  }

  // An array of `bytes` unsigned chars: a struct member whose type the format
  // cannot say keeps its place and size this way, its bytes shown as they are.
  u16 byte_array(u32 bytes) {
    return user_type("A1," + std::to_string(bytes), [&](u16 n) { types_.type_array(n, kUChar, bytes); });
  }

  // A struct (kind 17) or union (kind 18). The loader takes members that
  // share an offset for bit fields and places each from the kind-19 records
  // that follow, bits counted from the struct's start: the struct's bit
  // fields share the offset of the first of them. A single bit field has
  // nothing to share with and cannot be said; a union's cannot either.
  void struct_record(std::size_t index) {
    const Struct& s = p_.structs[index];
    const u16 number_of_struct = struct_numbers_[index];
    std::vector<D01Member> members;
    struct Bits {
      u8 width, offset;
      u16 type;
    };
    std::vector<bool> is_bits(s.members.size(), false);  // a bit field this record can say
    std::size_t bit_count = 0;
    std::optional<u32> shared;
    for (std::size_t i = 0; i < s.members.size(); ++i) {
      const Member& m = s.members[i];
      if (s.is_union || m.type.base != Base::BitField || !m.type.steps.empty() || u32(m.offset) * 8 + m.type.bit_offset > 0xFF)
        continue;
      is_bits[i] = true;
      ++bit_count;
      if (!shared) shared = m.offset;
    }
    for (const Member& m : s.members)
      if (m.type.base != Base::BitField && shared && m.offset == *shared) bit_count = 0;  // the offset is taken
    if (bit_count < 2) is_bits.assign(s.members.size(), false);
    std::vector<Bits> bits;
    std::set<u32> offsets;
    if (bit_count >= 2) offsets.insert(*shared);
    for (std::size_t i = 0; i < s.members.size(); ++i) {
      const Member& m = s.members[i];
      if (m.type.base == Base::BitField && m.type.steps.empty()) {
        if (!is_bits[i]) continue;
        const u16 type = *number(m.type);
        members.push_back({*shared, m.name, type});
        bits.push_back({m.type.bit_width, u8(m.offset * 8 + m.type.bit_offset), type});
        continue;
      }
      if (m.type.size == 0 && !s.is_union) continue;  // no bytes to show, and its offset is the next member's
      std::optional<u16> type = number(m.type);
      if (!type && m.type.size != 0) type = byte_array(m.type.size);
      // two members at one offset would read as bit fields: only a union has them
      if (!type || (!s.is_union && !offsets.insert(m.offset).second)) continue;
      members.push_back({m.offset, m.name, *type});
    }
    if (s.is_union) {
      types_.type_union(number_of_struct, s.tag, u16(std::min<u32>(s.size, 0xFFFF)), members);
      return;
    }
    types_.type_struct(number_of_struct, s.tag, s.size, members);
    for (const Bits& b : bits) types_.type_bit_field(number_of_struct, b.width, b.offset, b.type);
  }

  // The variable list entry of a variable; nothing for one the format cannot
  // say (in registers, or of a type it has not).
  std::optional<D01Var> entry(const Variable& v) {
    if (v.storage == Storage::Register) return std::nullopt;
    const auto type = number(v.type);
    if (!type) return std::nullopt;
    if (v.storage == Storage::Frame) return D01Var{kVarFrame, u32(v.offset), v.name, *type};
    return D01Var{kSymStatic, v.address, v.name, *type};
  }

  bool has_code(u32 from, u32 to) const {
    for (const CodeRun& run : p_.code)
      if (run.start < to && run.start + run.bytes.size() > from) return true;
    return false;
  }

  void set_address(u32 address) {
    if (address_ == address) return;
    body_.address(address);
    address_ = address;
  }

  // The code bytes of [from, to).
  void emit_code(u32 from, u32 to) {
    for (const CodeRun& run : p_.code) {
      const u32 end = run.start + u32(run.bytes.size());
      const u32 low = std::max(from, run.start), high = std::min(to, end);
      if (low >= high) continue;
      set_address(low);
      body_.code(std::string_view(run.bytes).substr(low - run.start, high - low));
      address_ = high;
    }
  }

  // Code outside every C function: a module of its own, named after the
  // public name it starts with, or else its address.
  void gap(u32 from, u32 to) {
    if (from >= to || !has_code(from, to)) return;
    u32 first = to;
    for (const CodeRun& run : p_.code)
      if (run.start < to && run.start + run.bytes.size() > from) first = std::min(first, std::max(from, run.start));
    std::string name;
    for (const PublicSymbol& s : p_.publics)
      if (s.value == first) {
        name = s.name[0] == '_' ? s.name.substr(1) : s.name;
        break;
      }
    if (name.empty()) {
      char text[16];
      std::snprintf(text, sizeof text, "CODE_%04X", first);
      name = text;
    }
    body_.module_start(name);
    emit_code(from, to);
    body_.module_end();
  }

  // The module's functions (code), globals (data) and file-static variables.
  void symbols(std::size_t m) {
    const Module& module = p_.modules[m];
    // A file-static function is a symbol of its own too: the format types a
    // function only through the symbol at its address.
    for (std::size_t f : module.functions) {
      body_.symbol(kSymCode, kCodeSegment, p_.functions[f].start, p_.functions[f].name, function_type(f));
      typed_.insert("_" + p_.functions[f].name);
    }
    for (const Variable& v : module.globals)
      if (const auto type = number(v.type); type && left_out_.globals.count(v.name) == 0) {
        body_.symbol(kSymData, kDataSegment, v.address, v.name, *type);
        typed_.insert("_" + v.name);
      }
    for (const Variable& v : module.statics)
      if (const auto type = number(v.type); type && left_out_.statics.count({m, v.name}) == 0)
        body_.symbol(kSymStatic, kDataSegment, v.address, v.name, *type);
    // and a name of the module, found from inside it before any other
    // module's function of that name
    for (std::size_t f : module.functions)
      if (p_.functions[f].is_static)
        body_.symbol(kSymStatic, kCodeSegment, p_.functions[f].start, p_.functions[f].name, function_type(f));
  }

  // The function's type: its result, and as its parameter count the
  // parameters that lead its variable list (the backtrace shows that many
  // entries of the list as the arguments).
  u16 function_type(std::size_t index) {
    if (const auto it = function_types_.find(index); it != function_types_.end()) return it->second;
    const Function& f = p_.functions[index];
    std::vector<u16> parameters;
    for (const D01Var& v : parameter_entries(f)) parameters.push_back(v.type);
    const u16 result = number(f.type, 1).value_or(kVoid);
    const u16 n = new_number();
    types_.type_function(n, result, parameters);
    function_types_.emplace(index, n);
    return n;
  }

  // The variable list entries of the parameters the format can say; a
  // function type counts at most 255 of them, and those past are left out.
  std::vector<D01Var> parameter_entries(const Function& f) {
    std::vector<D01Var> out;
    const auto& unsaid = unsaid_names(f);
    for (const Variable& v : f.parameters)
      if (auto e = entry(v); e && unsaid.count(v.name) == 0 && out.size() < kParametersMax) out.push_back(std::move(*e));
    return out;
  }

  // The names declared again in a function that the format cannot scope
  // (one of its blocks' variables in registers, which the format has not):
  // they are left out.
  const std::map<std::string, std::string>& unsaid_names(const Function& f) {
    const auto [it, fresh] = unsaid_.try_emplace(&f);
    if (!fresh) return it->second;
    it->second = left_out_names(f, true, [&](const Variable& v, bool) { return entry(v).has_value(); });
    if (notes_ != nullptr) note(*notes_, f, it->second);
    return it->second;
  }

  // Functions [first, last) of one module, and the code between them.
  void group(std::size_t first, std::size_t last, bool with_symbols) {
    const std::size_t m = p_.functions[first].module;
    const Module& module = p_.modules[m];
    body_.module_start(module.name);
    if (with_symbols) symbols(m);
    address_ = kNoAddress;  // a module's records begin at an address of their own
    u32 done = p_.functions[first].start;
    for (std::size_t i = first; i < last; ++i) {
      const Function& f = p_.functions[i];
      emit_code(done, f.start);
      // the lines of the module's own source in this function: the format
      // names no other file
      std::vector<const LineRecord*> lines;
      auto l = std::lower_bound(module.lines.begin(), module.lines.end(), f.start,
                                [](const LineRecord& r, u32 address) { return r.address < address; });
      for (; l != module.lines.end() && l->address <= f.last; ++l)
        if (l->line <= kLineMax && own_file(module, *l)) lines.push_back(&*l);
      set_address(f.start);
      // the block's start: the lines at its first byte, else the line of its
      // lowest-addressed line record (0, no line, when it has none)
      std::size_t next = 0;
      if (!lines.empty() && lines.front()->address == f.start) {
        for (; next < lines.size() && lines[next]->address == f.start; ++next) body_.line(u16(lines[next]->line), next == 0);
      } else {
        body_.line(lines.empty() ? 0 : u16(lines.front()->line), true);
      }
      std::vector<D01Var> list = parameter_entries(f);
      const auto& unsaid = unsaid_names(f);
      for (const Variable& v : f.locals)
        if (auto e = entry(v); e && unsaid.count(v.name) == 0 && list.size() < kVariablesMax) list.push_back(std::move(*e));
      // after them, by name alone, those a block hides that have no entry
      std::set<std::string> hidden;
      for (const Block& b : f.blocks)
        for (const Variable& v : b.variables) hidden.insert(v.name);
      for (const auto* declared : {&f.parameters, &f.locals})
        for (const Variable& v : *declared)
          if (hidden.count(v.name) != 0 && unsaid.count(v.name) == 0 && !entry(v) && list.size() < kVariablesMax)
            list.push_back(D01Var{kVarNameOnly, 0, v.name, kVoid});
      // and the globals and file statics a block declares again, so that
      // the block keeps a scope of its own there too
      for (const std::string& name : hidden_outer_names(p_, f)) {
        bool own = false;
        for (const auto* declared : {&f.parameters, &f.locals})
          for (const Variable& v : *declared) own = own || v.name == name;
        if (!own && unsaid.count(name) == 0 && list.size() < kVariablesMax)
          list.push_back(D01Var{kVarNameOnly, 0, name, kVoid});
      }
      function_type(i);  // its record precedes, with the other types
      body_.function(f.name, list);
      // The rest of the function's code, stopping at each line record and at
      // each start and end of a block that declares a name again: the
      // loader opens a block ('H') and closes it ('I') at the address where
      // the records stand. An outer block opens first and closes last.
      std::set<u32> stops;
      for (std::size_t k = next; k < lines.size(); ++k) stops.insert(lines[k]->address);
      for (const Block& b : f.blocks) stops.insert({b.start, b.end});
      std::vector<std::size_t> open;  // of f.blocks, the innermost last
      std::size_t opened = 0;         // f.blocks are in the order they open
      for (const u32 at : stops) {
        if (at > f.last) break;
        emit_code(address_ == kNoAddress ? f.start : std::max(address_, f.start), at);
        set_address(at);
        for (; !open.empty() && f.blocks[open.back()].end <= at; open.pop_back()) body_.block_end();
        for (; opened < f.blocks.size() && f.blocks[opened].start <= at; open.push_back(opened++)) {
          std::vector<D01Var> declared;
          for (const Variable& v : f.blocks[opened].variables)
            if (auto e = entry(v); e && unsaid.count(v.name) == 0 && declared.size() < kVariablesMax)
              declared.push_back(std::move(*e));
          body_.block_begin(declared);
        }
        for (; next < lines.size() && lines[next]->address == at; ++next) body_.line(u16(lines[next]->line));
      }
      emit_code(std::max(address_, f.start), f.last + 1);
      set_address(f.last + 1);
      for (; !open.empty(); open.pop_back()) body_.block_end();
      body_.block_end();
      done = f.last + 1;
    }
    body_.module_end();
  }

  // The globals and file statics that a block declares again with a
  // variable the format cannot say (in registers), or whose blocks it
  // cannot scope: they are left out of the file (a global stays a symbol
  // without a type).
  void unhidden_outer() {
    left_out_ = outer_left_out(
        p_,
        [&](const Function& f, const std::string& name) {
          if (unsaid_names(f).count(name) != 0) return true;
          for (const Block& b : f.blocks)
            for (const Variable& v : b.variables)
              if (v.name == name && !entry(v)) return true;
          return false;
        },
        "declares its name again in a place that the format has not", notes_);
  }

  static bool own_file(const Module& m, const LineRecord& l) { return l.file.substr(0, l.file.rfind('.')) == m.name; }

  // The linker's public names that no module wrote with its type (start-up
  // labels, library routines, globals of a type the format has not), outside
  // every module: there they have no type. The loader puts a '_' before every
  // name, so one leading '_' is taken off.
  void linker_symbols() {
    for (const PublicSymbol& s : p_.publics) {
      if (typed_.count(s.name) != 0) continue;
      const std::string name = s.name[0] == '_' ? s.name.substr(1) : s.name;
      if (name.empty()) continue;
      if (has_code(s.value, s.value + 1)) body_.symbol(kSymCode, kCodeSegment, s.value, name, 0);
      else body_.symbol(kSymData, kDataSegment, s.value, name, 0);
    }
  }

  static constexpr u32 kNoAddress = 0xFFFFFFFF;

  const Program& p_;
  D01Writer types_, body_;
  u16 next_type_ = kFirstUserType;
  std::vector<u16> struct_numbers_;
  std::map<std::size_t, u16> function_types_;
  std::set<std::string> typed_;  // public names the modules wrote with their types
  u32 address_ = kNoAddress;  // where the loader puts the next code byte
  WriterNotes* notes_;
  std::map<const Function*, std::map<std::string, std::string>> unsaid_;  // unsaid_names() of each function, once
  OuterLeftOut left_out_;  // see unhidden_outer()
};

}  // namespace

std::string write_d01(const Program& program, WriterNotes* notes) { return D01Out(program, notes).bytes(); }

}  // namespace sdcc2dbg
