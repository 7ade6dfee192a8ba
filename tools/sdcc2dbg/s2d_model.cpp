// What the formats can say of the model: register numbers and type sizes; and
// the routes put together.
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

// The debugger's register table (halv80/engine/reg_registers.h) for sdcc's
// register names: one byte register, or a pair named low byte first.
struct RegisterName {
  const char* low;
  const char* high;  // nullptr: one byte
  int number;
};
// Single registers come before pairs, and "c", "e" and "l" appear both alone and as the low byte
// of a pair; register_number tells these apart by the length of the list it is given.
constexpr RegisterName kRegisters[] = {
    {"a", nullptr, 0},   {"b", nullptr, 2},  {"c", nullptr, 3},     {"d", nullptr, 5},
    {"e", nullptr, 6},   {"h", nullptr, 8},  {"l", nullptr, 9},     {"c", "b", 1},
    {"e", "d", 4},       {"l", "h", 7},      {"ixl", "ixh", 20},    {"iyl", "iyh", 21},
};

}  // namespace

int register_number(const std::vector<std::string>& registers) {
  // A value spread over three or more registers, such as a long in four, has no register number.
  if (registers.empty() || registers.size() > 2) return -1;
  for (const RegisterName& r : kRegisters) {
    if (registers[0] != r.low) continue;
    // For {"l","h"}, the single "l" entry is skipped here because the list has two names; the loop
    // then reaches {"l","h",7} and returns 7. The list {"h","l"} finds no pair whose low byte is
    // "h", so it gets -1.
    if (registers.size() == 1 && r.high == nullptr) return r.number;
    if (registers.size() == 2 && r.high != nullptr && registers[1] == r.high) return r.number;
  }
  return -1;
}

Scalar scalar_of(const Type& t) {
  switch (t.base) {
    case Base::Char: return t.is_unsigned ? Scalar::UChar : Scalar::Char;
    case Base::Int: return t.is_unsigned ? Scalar::UInt : Scalar::Int;
    // A signed bit field maps to Long so that the debugger sign-extends it, and an unsigned one
    // maps to UInt.
    case Base::BitField: return t.is_unsigned ? Scalar::UInt : Scalar::Long;
    case Base::Long: return t.is_unsigned ? Scalar::ULong : Scalar::Long;
    case Base::Float: return Scalar::Float;
    case Base::Void: return Scalar::Void;
    case Base::Bool: return Scalar::UChar;
    case Base::Struct: return Scalar::Struct;
    case Base::LongLong:
    case Base::Bit: return Scalar::None;
  }
  return Scalar::None;
}

u32 type_size(const Program& program, const Type& type, std::size_t from_step) {
  if (from_step < type.steps.size()) {
    const Step& s = type.steps[from_step];
    switch (s.kind) {
      case Step::Kind::Pointer: return 2;
      case Step::Kind::Function: return 0;
      case Step::Kind::Array: {
        // The element size comes from the next step, so an int[3][2] gives 3 * (2 * 2) = 12. The
        // product is taken in 64 bits and clamped so that a huge count cannot wrap, and a count of
        // 0 gives 0.
        const u64 bytes = u64(s.count) * type_size(program, type, from_step + 1);
        return u32(std::min<u64>(bytes, 0xFFFFFFFF));
      }
    }
  }
  switch (type.base) {
    case Base::Char:
    case Base::Bool: return 1;
    case Base::Int: return 2;
    case Base::Long:
    case Base::Float: return 4;
    case Base::LongLong: return 8;
    // A struct_index beyond Program::structs gives size 0 instead of reading past the vector.
    case Base::Struct: return type.struct_index < program.structs.size() ? program.structs[type.struct_index].size : 0;
    case Base::BitField: return type.steps.empty() ? type.size : 0;
    case Base::Void:
    case Base::Bit: return 0;
  }
  return 0;
}

void check_unbanked(const Program& program, std::string_view route) {
  if (program.banks.empty()) return;
  char where[16];
  // The message shows the first bank's physical start in five hex digits, for example 1A000.
  std::snprintf(where, sizeof where, "%05X", program.banks.front().start);
  throw FormatError("banked program (code or data at " + std::string(where) + "): " + std::string(route) +
                    " holds 16-bit addresses only; write it with -l (.lsi and .lin)");
}

std::vector<OutputFile> convert(const Program& program, std::string_view base, Routes routes,
                                std::vector<std::string>* warnings) {
  std::vector<OutputFile> out;
  // Every banked check runs before any writer, so a refused route leaves out nothing half-built.
  // The -l route is never checked here.
  if (routes.abs) check_unbanked(program, ".abs");
  if (routes.d01) check_unbanked(program, ".d01");
  if (routes.text) check_unbanked(program, "the text route (-s)");
  const auto tell = [&](const std::string& file, const WriterNotes& notes) {
    if (warnings != nullptr)
      for (const std::string& n : notes) warnings->push_back(file + ": warning: " + n);
  };
  WriterNotes notes;
  if (routes.abs) {
    out.push_back({std::string(base) + ".abs", write_abs(program, base, &notes)});
    tell(out.back().name, notes);
  }
  if (routes.d01) {
    // The notes are cleared before each writer, so no file repeats the notes of an earlier one.
    notes.clear();
    out.push_back({std::string(base) + ".d01", write_d01(program, &notes)});
    tell(out.back().name, notes);
  }
  if (routes.text)
    for (OutputFile& f : write_text_route(program, base)) out.push_back(std::move(f));
  if (routes.lsi) {
    notes.clear();
    for (OutputFile& f : write_lsi_route(program, base, &notes)) out.push_back(std::move(f));
    // Every note from the listing route is credited to base.lsi, even when it concerns the .lin
    // file.
    tell(std::string(base) + ".lsi", notes);
  }
  return out;
}

}  // namespace sdcc2dbg
