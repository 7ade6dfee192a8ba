// Where an item's storage lies and how a value is written into it: target
// memory through the target-memory layer, or a register of the image.
#include "halv80/symbols/exp_value.h"

#include <array>
#include <span>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/stk_entry.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/sym_scopes.h"

namespace {

// Size classes of exp_value_kind that a store knows.
constexpr u16 kKindChar = 2, kKindBool = 3, kKindInt = 4, kKindLong = 6;
constexpr u16 kKindUChar = 8, kKindUInt = 10, kKindULong = 12;

}  // namespace

constinit ExpFrameOverride ExpFrame;

namespace {

bool innermost_frame() {
  if (ExpFrame.Active) return ExpFrame.Innermost != 0;
  return stk_frame_is_innermost(u16(Exp.ScopeAddress));
}

// Where the calling convention passes a register variable of the innermost
// call when it is one of the parameters its function's own block begins
// with: their sizes, in order, tell. False for another variable, or a
// parameter passed on the stack.
bool passed_place(const ExprValue& item, StkPlace& out) {
  StkFunction f;
  if (!stk_find_function(Run.Regs.pc, f) || f.type == 0) return false;
  const u16 count = stk_parameter_count(f.type);
  if (sym_innermost_scope(f.start) == 0 || SymScopes.FirstBlock == 0) return false;
  u16 first = 0, end = 0;
  sym_block_items(u16(SymScopes.FirstBlock - 1), first, end);
  std::array<u32, 2> sizes{};  // the convention passes the first two in registers
  std::size_t index = sizes.size();
  u16 seen = 0;
  for (u16 i = first; i < end && seen < count && seen < sizes.size(); ++i) {
    const ScopeRecord* r = sym_scope_record(i);
    if (r == nullptr) break;
    const u16 kind = r->kind.get();
    const u32 size = exp_type_size(r->type.get());
    if (kind < kScopeStatic || kind > kScopeOther || size == 0) continue;  // no variable
    sizes[seen] = size;
    if (kind == kScopeRegister && r->location.get() == item.location.get() && r->type.get() == item.type.get()) {
      if (index != sizes.size()) return false;  // two parameters in one register: which is it?
      index = seen;
    }
    ++seen;
  }
  return index != sizes.size() && stk_register_argument_place(std::span(sizes).first(index + 1), index, out);
}

// A variable of the innermost call whose function has not yet put it where
// the debug information says (an argument at the function's first
// instruction): true and where its bytes are now.
bool entry_place(const ExprValue& item, StkPlace& now) {
  if (item.bit_field.get() != 0) return false;
  if (item.storage_class != kStorageFrame && item.storage_class != kStorageRegister) return false;
  const u32 size = exp_type_size(item.type.get());
  if (size == 0 || size > 4 || !innermost_frame()) return false;
  StkPlace debug, passed;
  if (item.storage_class == kStorageRegister) {
    if (!stk_register_place(int(item.location.get()), u8(size), debug)) return false;
    passed_place(item, passed);  // size 0 unless a parameter the convention passes in registers
  } else {
    const u16 address = u16(exp_frame_base() + item.location.get());
    debug.size = u8(size);
    for (u8 i = 0; i < debug.size; ++i) debug.bytes[i] = {false, StkRegByte::A, u16(address + i)};
  }
  return stk_entry_place(debug, now, passed);
}

}  // namespace

bool exp_register_known(const ExprValue& item) {
  // a frame variable reaches here only as an argument of the innermost call
  // still in its entry registers
  if (item.storage_class == kStorageFrame) return true;
  if (item.location.get() >= u32(kRegCount)) return false;  // a register number the image lacks
  if (Sw.ToolchainKind == 16) return true;
  if (ExpFrame.Active) return ExpFrame.Innermost != 0;
  return innermost_frame();
}

u16 exp_frame_base() {
  if (ExpFrame.Active) return ExpFrame.Base;
  // the walker knows the frames of the toolchains it can read; IX otherwise
  if (const u16 frame = stk_locate_frame(u16(Exp.ScopeAddress)); frame != 0) return frame;
  return Run.Regs.ix;
}

u32 exp_value_address(const ExprValue& item, u32& value_of_register, bool& is_register) {
  is_register = false;
  value_of_register = 0;
  if (StkPlace now; entry_place(item, now)) {
    u16 address = 0;
    if (stk_place_in_memory(now, address)) return address;
    is_register = true;
    value_of_register = stk_place_value(now);
    return 0;
  }
  switch (item.storage_class) {
    case kStorageFrame:
      // frame offsets are signed; the target's addresses wrap at 64 KiB
      return u16(exp_frame_base() + item.location.get());
    case kStorageRegister:
      // a 16-bit variable lives in a register pair, an 8-bit one in a register
      is_register = true;
      if (exp_register_known(item)) value_of_register = reg_get(int(item.location.get()));
      return 0;
    default:
      return item.location.get();
  }
}

u16 exp_store_value(ExprValue& item, const ExprValue& source) {
  u32 value_of_register = 0;
  bool is_register = false;
  const u32 address = exp_value_address(item, value_of_register, is_register);
  // the register of another frame than the innermost is not this frame's
  if (is_register && !exp_register_known(item)) return 1;
  const int reg = int(item.location.get());
  // an argument still in the registers the caller passed it in
  StkPlace entry;
  const bool in_entry_registers = is_register && entry_place(item, entry);
  // false: the storage takes no value of that size (no register holds a long)
  const auto write = [&](u32 value, int bytes) {
    if (in_entry_registers) {
      for (u8 i = 0; i < entry.size && i < u32(bytes); ++i) stk_place_write(entry.bytes[i], u8(value >> (8 * i)));
      return true;
    }
    if (is_register) {
      if (bytes > 2) return false;
      reg_set(reg, u16(value));
      return true;
    }
    if (bytes == 1) tgt_write_byte(u16(address), u8(value));
    else if (bytes == 2) tgt_write_word(u16(address), u16(value));
    else tgt_write_long(u16(address), value);
    return true;
  };
  const u16 kind = exp_value_kind(item);
  const u16 bits = item.bit_field.get();
  if (bits != 0) {
    const u32 offset = bits & 0xFF;
    const u32 width = bits >> 8;
    const u32 mask = width >= 32 ? 0xFFFFFFFF : (1u << width) - 1;
    u32 field = source.value.get() & mask;
    const u32 shifted_mask = offset < 32 ? mask << offset : 0;
    const u32 word = is_register ? value_of_register : tgt_read_word(u16(address));
    const u32 updated = (word & ~shifted_mask) | (offset < 32 ? field << offset : 0);
    write(updated, 2);
    // a field of a signed type with its top bit set reads back negative
    if (exp_bit_field_signed(item.type.get()) && width > 0 && width < 32 && ((field >> (width - 1)) & 1) != 0)
      field |= ~mask;
    item.value.set(field);
    return 0;
  }
  u32 value = source.value.get();
  switch (kind) {
    case kKindChar: value = u32(i32(i8(value))); write(value, 1); break;
    case kKindUChar: case kKindBool: value &= 0xFF; write(value, 1); break;
    case kKindInt: value = u32(i32(i16(value))); write(value, 2); break;
    // a pointer converts as an unsigned int, its word is its value
    case kKindUInt: case kValueKindPointer: value &= 0xFFFF; write(value, 2); break;
    case kKindLong: case kKindULong: if (!write(value, 4)) return 1; break;
    default: return 1;  // float, double, aggregates: not written
  }
  item.value.set(value);
  return 0;
}
