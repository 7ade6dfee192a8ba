// The IEEE-695 absolute file (NAME.abs) of the program model, as the
// debugger's loader B reads it (toolchain kind 4):
//   external part  NI + ASI for every public name, and for every file-static
//                  function as "_name" (the debugger knows a function by
//                  address and lists it only as a symbol)
//   debug part     per module: BB1 with the module's types (their numbers
//                  start at 256 again in every BB1: the loader adds a
//                  per-module base), BB3 with the globals (ATN 8), the
//                  file-static variables and functions (ATN 3: the module's
//                  own names, found before any other module's) and one BB4
//                  (global) or BB6 (static) block per function, then one BB5
//                  line block per source file of the module
//   data part      ASP + LD for the code bytes, ASG the start address, ME
// A function's block holds its parameters first, then its locals: the
// backtrace shows the first `count` variables of the block, `count` being the
// parameters its type names. A name declared again in an inner block has that
// block as a BB6 without a name inside the function's, with the variables it
// declares again.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/sdcc2dbg/ieee695_encoder.h"
#include "tools/sdcc2dbg/s2d_type_numbers.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

// Type numbers of the format.
constexpr u32 kUnknownType = 0;
constexpr u32 kVoid = 1, kChar = 2, kUChar = 3, kInt = 4, kUInt = 5, kLong = 6, kULong = 7, kFloat = 10;
// by Scalar, Void to Float
constexpr u32 kScalarNumbers[] = {kVoid, kChar, kUChar, kInt, kUInt, kLong, kULong, kFloat};
static_assert(std::size(kScalarNumbers) == std::size_t(Scalar::Float) + 1);
constexpr u32 kBaseTypes = 26;     // 0..25 are base types
constexpr u32 kPointerTo = 32;     // 32 + n: a pointer to base type n
constexpr u32 kFirstUserType = 256;

// ATN attributes.
constexpr u32 kAttrAuto = 1, kAttrRegister = 2, kAttrStatic = 3, kAttrGlobal = 8;
// BB block types.
constexpr u32 kBlockTypes = 1, kBlockModule = 3, kBlockFunction = 4, kBlockLines = 5, kBlockStaticFunction = 6;

// The frame base of this toolchain kind is the return address's place, IX + 2
// in sdcc's IX frame, where sdcc counts from IX.
constexpr i32 kFrameBaseFromIx = 2;

constexpr std::size_t kParametersMax = 255;

// A parameter that sdcc keeps in no register a register variable can say
// (optimised away, a long in two pairs, a mixed pair) is written as a
// register variable of a register the debugger does not have, from this
// number up, one number a parameter, so that no two share a place: the
// debugger knows it by name and in its place among the parameters, shows
// where the calling convention passed it at the function's first
// instruction, and has no value for it elsewhere.
constexpr u32 kNoRegister = 0x40;
// A variable of an inner block that sdcc keeps in no register a register
// variable can say still hides the outer one of its name: it is written so,
// at this register number, and shows no value.
constexpr u32 kHiddenRegister = kNoRegister - 1;

// The loader keeps the header within its first bytes.
constexpr std::size_t kHeaderNameMax = 255;

class AbsOut : public TypeNumbers<AbsOut, u32> {
 public:
  AbsOut(const Program& p, std::string_view module, WriterNotes* notes)
      : p_(p), w_(std::string(module.substr(0, kHeaderNameMax))), notes_(notes) {}

  std::string bytes() {
    for (const PublicSymbol& s : p_.publics) {
      const u32 index = next_name_++;
      w_.external().ni(index, s.name).asi(index, s.value);
    }
    for (const Function& f : p_.functions)
      if (f.is_static) {
        const u32 index = next_name_++;
        w_.external().ni(index, "_" + f.name).asi(index, f.start);
      }
    // The debugger finds a function's module by walking the modules in the
    // order they come, which must be that of their code: a module linked
    // first may hold code placed after another's. Modules without functions
    // follow.
    std::vector<std::size_t> order(p_.modules.size());
    for (std::size_t m = 0; m < order.size(); ++m) order[m] = m;
    const auto lowest = [&](std::size_t m) {
      u32 low = ~u32(0);
      for (std::size_t f : p_.modules[m].functions) low = std::min(low, p_.functions[f].start);
      return low;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lowest(a) < lowest(b); });
    for (std::size_t m : order) module(m);
    if (!p_.code.empty()) {
      for (const CodeRun& run : p_.code) w_.data().asp(run.start).ld(run.bytes);
      w_.data().asg(p_.code.front().start);
    }
    return w_.bytes();
  }

 private:
  void module(std::size_t index) {
    const Module& m = p_.modules[index];
    types_ = AbsPart();
    next_type_ = kFirstUserType;
    forget_user_types();
    struct_numbers_.clear();
    // every struct a number first: members, pointers and cycles refer to them
    for (std::size_t s : m.structs) struct_numbers_[s] = new_number();
    for (std::size_t s : m.structs) struct_record(s);

    AbsPart block;
    for (const Variable& v : m.globals)
      if (const auto type = number(v.type)) {
        const u32 name = next_name_++;
        block.nn(name, v.name).atn(name, *type, kAttrGlobal).asn(name, v.address);
      }
    for (const Variable& v : m.statics) variable(block, v);
    // data that no record describes: a module's own name, which tells the
    // debugger that no function begins there, of a type of no size, so that
    // it shows no value for it (it has none to give)
    for (const PublicSymbol& d : m.undescribed) {
      const u32 name = next_name_++;
      block.nn(name, d.name.substr(1)).atn(name, sizeless(), kAttrStatic).asn(name, d.value);
    }
    // the blocks' types come first: a static function's item names its type
    std::vector<FunctionBlock> functions;
    for (std::size_t f : m.functions) functions.push_back(function_block(p_.functions[f]));
    for (const FunctionBlock& b : functions)
      if (b.f->is_static) {
        const u32 name = next_name_++;
        block.nn(name, b.f->name).atn(name, b.type, kAttrStatic).asn(name, b.f->start);
      }
    for (const FunctionBlock& b : functions) {
      const u32 kind = b.f->is_static ? kBlockStaticFunction : kBlockFunction;
      block.bb_function(kind, b.f->name, b.type, b.f->start, b.f->stack);
      block.raw(b.body.bytes()).be_function(b.f->last);
    }

    AbsPart& d = w_.debug();
    d.bb(kBlockTypes, m.name).raw(types_.bytes()).be();
    d.bb(kBlockModule, m.name).raw(block.bytes()).be();
    // one line block per source file, in the order the files first appear
    std::vector<std::pair<std::string, AbsPart>> files;
    std::map<std::string, std::size_t> file_index;
    for (const LineRecord& l : m.lines) {
      const auto [it, fresh] = file_index.emplace(l.file, files.size());
      if (fresh) files.emplace_back(l.file, AbsPart());
      files[it->second].second.line(l.line, l.address);
    }
    for (const auto& [file, lines] : files) d.bb(kBlockLines, file).raw(lines.bytes()).be();
  }

  // A TY record of a user type, named by an NN record; its fields follow.
  AbsPart& define(u32 number, std::string_view name, char letter) {
    const u32 nn = next_name_++;
    return types_.nn(nn, name).ty(number, nn, letter);
  }

  // The numbers of the format's types; each module numbers its own from 256.
  friend class TypeNumbers<AbsOut, u32>;
  u32 scalar_number(Scalar scalar) const { return kScalarNumbers[std::size_t(scalar)]; }
  u32 struct_number(std::size_t index) const { return struct_numbers_.at(index); }
  u32 new_number() { return next_type_++; }
  u32 pointer_to(u32 target) {
    if (target < kBaseTypes) return kPointerTo + target;
    return user_type("P" + std::to_string(target), [&](u32 n) { define(n, "", 'P').number(target); });
  }
  u32 array_of(u32 element, const Type& t, std::size_t from) {
    const u32 count = t.steps[from].count;
    return user_type("Z" + std::to_string(element) + "," + std::to_string(count),
                     [&](u32 n) { define(n, "", 'Z').number(element).number(count - 1); });
  }
  u32 function_returning(std::optional<u32> result) {
    const u32 r = result.value_or(kUnknownType);
    return user_type("X" + std::to_string(r),
                     [&](u32 n) { define(n, "", 'X').number(0).number(0).number(0).number(r).number(0); });
  }

  // A struct of no members and no size: the type of data whose type the
  // debug records do not give.
  u32 sizeless() {
    return user_type("S-", [&](u32 n) { define(n, "", 'S').number(0); });
  }

  // An array of `bytes` unsigned chars: a struct member whose type the format
  // cannot say keeps its place and size this way, its bytes shown as they are.
  u32 byte_array(u32 bytes) {
    return user_type("Z3," + std::to_string(bytes), [&](u32 n) { define(n, "", 'Z').number(kUChar).number(bytes - 1); });
  }

  // S a struct, U a union, G a struct with bit fields: bit offsets and widths
  // for every member (width 0: a whole member at its byte offset's bits).
  void struct_record(std::size_t index) {
    const Struct& s = p_.structs[index];
    struct Out {
      const Member* m;
      u32 type;
      bool bits;
    };
    std::vector<Out> members;
    bool any_bits = false;
    for (const Member& m : s.members) {
      if (m.type.base == Base::BitField && m.type.steps.empty()) {
        // the type record keeps a bit field's first bit in one byte
        if (u32(m.offset) * 8 + m.type.bit_offset > 0xFF) continue;
        members.push_back({&m, *number(m.type), true});
        any_bits = true;
        continue;
      }
      if (const auto type = number(m.type)) members.push_back({&m, *type, false});
      else if (m.type.size != 0) members.push_back({&m, byte_array(m.type.size), false});
    }
    const char letter = s.is_union ? 'U' : any_bits ? 'G' : 'S';
    AbsPart& r = define(struct_numbers_.at(index), s.tag, letter).number(s.size);
    for (const Out& o : members) {
      r.name(o.m->name).number(o.type);
      if (letter != 'G') {
        r.number(o.m->offset);
      } else if (o.bits) {
        r.number(o.m->offset * 8 + o.m->type.bit_offset).number(o.m->type.bit_width);
      } else {
        r.number(o.m->offset * 8).number(0);
      }
    }
  }

  // A variable of a module or a function; false when the format cannot say
  // it. `parameter`: its place among the function's parameters; `hides`: it
  // hides another of its name (an inner block's).
  bool variable(AbsPart& block, const Variable& v, std::optional<u32> parameter = std::nullopt, bool hides = false) {
    const auto type = number(v.type);
    if (!type) return false;
    switch (v.storage) {
      case Storage::Frame: {
        const u32 name = next_name_++;
        block.nn(name, v.name).atn(name, *type, kAttrAuto).signed_number(v.offset - kFrameBaseFromIx);
        return true;
      }
      case Storage::Register: {
        // one register or register pair holding exactly the variable's bytes;
        // mixed pairs, values in two pairs, and optimised-away ones are left out
        const int reg = register_number(v.registers);
        const bool held = reg >= 0 && v.registers.size() == v.type.size;
        if (!held && !parameter && !hides) return false;
        const u32 name = next_name_++;
        const u32 place = held ? u32(reg) : parameter ? kNoRegister + *parameter : kHiddenRegister;
        block.nn(name, v.name).atn(name, *type, kAttrRegister).number(place);
        return true;
      }
      case Storage::Static: {
        const u32 name = next_name_++;
        block.nn(name, v.name).atn(name, *type, kAttrStatic).asn(name, v.address);
        return true;
      }
    }
    return false;
  }

  // A function's type and the variables of its block.
  struct FunctionBlock {
    const Function* f;
    u32 type;
    AbsPart body;
  };

  FunctionBlock function_block(const Function& f) {
    AbsPart body;
    // a name declared again that the format cannot scope is left out, a
    // parameter of it known nowhere
    const std::map<std::string, std::string> unsaid = left_out_names(f, true, [&](const Variable& v, bool hides) {
      if (!number(v.type)) return false;
      if (v.storage != Storage::Register || hides) return true;
      return register_number(v.registers) >= 0 && v.registers.size() == v.type.size;
    });
    if (notes_ != nullptr) note(*notes_, f, unsaid);
    std::vector<u32> parameter_types;
    // a function type counts at most 255 parameters; those past are left out
    for (const Variable& p : f.parameters) {
      Variable v = p;
      if (unsaid.count(v.name) != 0) {
        v.storage = Storage::Register;
        v.registers.clear();
      }
      if (parameter_types.size() < kParametersMax && variable(body, v, u32(parameter_types.size())))
        parameter_types.push_back(*number(v.type));
    }
    for (const Variable& v : f.locals)
      if (unsaid.count(v.name) == 0) variable(body, v);
    // A global or a file static whose name a block declares again where the
    // format cannot say which variable a line means: the name shows no value
    // in the whole function, rather than the global's inside the block.
    for (const std::string& name : hidden_outer_names(p_, f)) {
      if (unsaid.count(name) == 0) continue;
      const Variable* any = nullptr;
      for (const Variable& v : f.locals)
        if (v.name == name) any = &v;
      for (const Block& b : f.blocks)
        for (const Variable& v : b.variables)
          if (v.name == name) any = &v;
      if (any == nullptr) continue;
      Variable placeholder = *any;
      placeholder.storage = Storage::Register;
      placeholder.registers.clear();
      variable(body, placeholder, std::nullopt, true);
    }
    inner_blocks(body, f, 0, unsaid);
    // the function's own type: its result and the parameters its block begins with
    const u32 result = number(f.type, 1).value_or(kUnknownType);
    const u32 type = new_number();
    AbsPart& x = define(type, "", 'X').number(0).number(0).number(0).number(result).number(u32(parameter_types.size()));
    for (u32 t : parameter_types) x.number(t);
    return {&f, type, std::move(body)};
  }

  // The blocks inside block `parent` of the function (0: its body), each a
  // BB6 without a name around its variables and the blocks inside it; its
  // BE gives its last byte.
  void inner_blocks(AbsPart& body, const Function& f, std::size_t parent,
                    const std::map<std::string, std::string>& unsaid) {
    for (std::size_t i = 0; i < f.blocks.size(); ++i) {
      const Block& b = f.blocks[i];
      if (b.parent != parent) continue;
      AbsPart inner;
      for (const Variable& v : b.variables)
        if (unsaid.count(v.name) == 0) variable(inner, v, std::nullopt, true);
      inner_blocks(inner, f, i + 1, unsaid);
      body.bb_function(kBlockStaticFunction, "", kUnknownType, b.start).raw(inner.bytes()).be_function(b.end - 1);
    }
  }

  const Program& p_;
  AbsWriter w_;
  WriterNotes* notes_;
  u32 next_name_ = 32;  // NN and NI indices, unique in the file
  // the module being written
  AbsPart types_;
  u32 next_type_ = kFirstUserType;
  std::map<std::size_t, u32> struct_numbers_;
};

}  // namespace

std::string write_abs(const Program& program, std::string_view module, WriterNotes* notes) {
  return AbsOut(program, module, notes).bytes();
}

}  // namespace sdcc2dbg
