// Where an item's storage lies and how a value is written into it: target
// memory through the target-memory layer, or a register of the image.
#include "halv80/symbols/exp_value.h"

#include <array>
#include <span>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/emu_areas.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/stk_entry.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/sym_parameters.h"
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

// What the function's start has done with a variable of the innermost call
// at the PC (an argument not yet where the debug information says), and
// where its bytes are when they are not there.
StkEntry entry_place(const ExprValue& item, StkPlace& now) {
  now = StkPlace{};
  if (item.bit_field.get() != 0) return StkEntry::AsRecorded;
  if (item.storage_class != kStorageFrame && item.storage_class != kStorageRegister) return StkEntry::AsRecorded;
  const u32 size = exp_type_size(item.type.get());
  if (size == 0 || size > 4 || !innermost_frame()) return StkEntry::AsRecorded;
  StkEntryQuery q;
  q.size = u8(size);
  if (item.storage_class == kStorageRegister) {
    // a register the image lacks: the variable lives nowhere the debug information can say
    stk_register_place(int(item.location.get()), q.size, q.debug);
  } else {
    const u16 address = u16(exp_frame_base() + item.location.get());
    q.debug.size = q.size;
    for (u8 i = 0; i < q.size; ++i) q.debug.bytes[i] = {false, StkRegByte::A, u16(address + i)};
  }
  // The function's parameters, when its debug information lists them: a
  // listing of toolchain kind 4 (.abs) holds every one (those sdcc keeps
  // nowhere it can say too); one of kind 3 (.d01) holds none that lives in
  // a register.
  StkFunction f;
  std::vector<SymParameter> listed;
  std::vector<StkParameterShape> shapes;
  std::size_t index = 0;
  bool in_list = false;
  // An item not yet loaded still holds its record's name: a local that sdcc
  // keeps in the register an argument came in is no argument.
  const bool named = (item.flags & (kValueScalar | kValueAddress)) == 0 && item.value.get() != 0;
  const bool listed_ok = stk_find_function(Run.Regs.pc, f) && sym_function_parameters(f.start, f.type, listed);
  if (listed_ok) {
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const SymParameter& p = listed[i];
      shapes.push_back({p.size, p.on_stack});
      if (p.kind == item.storage_class && p.location == item.location.get() && p.type == item.type.get() &&
          (!named || p.name == item.value.get())) {
        if (in_list) return StkEntry::AsRecorded;  // two parameters in one place: which is it?
        index = i;
        in_list = true;
      }
    }
  }
  // A list of kind 4 holds every parameter; one of kind 3 (and of kind 5,
  // whose listing marks the parameters in the frame) holds every one that
  // lives in the frame, none kept in a register.
  q.local = listed_ok && !in_list &&
            (Sw.ToolchainKind == 4 || !shapes.empty() || item.storage_class == kStorageFrame);
  q.stack_parameter = in_list && listed[index].on_stack;
  if (in_list)
    stk_passed_place(shapes, index, Sw.ToolchainKind == 4, q.size, q);
  else if (shapes.empty() && item.storage_class == kStorageFrame)
    stk_passed_place({}, 0, false, q.size, q);  // no list: a frame variable the start fills from an argument
  return stk_entry_place(q, now);
}

}  // namespace

bool exp_register_known(const ExprValue& item) {
  // a variable of the innermost call that its function's start has not yet
  // put in place: known where the start left it, or not at all (a frame
  // variable reaches here only so)
  if (item.storage_class == kStorageFrame || item.storage_class == kStorageRegister) {
    StkPlace now;
    const StkEntry entry = entry_place(item, now);
    if (entry == StkEntry::Unknown) return false;
    if (entry == StkEntry::Moved || item.storage_class == kStorageFrame) return true;
  }
  if (item.location.get() >= u32(kRegCount)) return false;  // a register number the image lacks
  if (Sw.ToolchainKind == 16) return true;
  if (ExpFrame.Active) return ExpFrame.Innermost != 0;
  return innermost_frame();
}

bool exp_value_in_memory(const ExprValue& item) {
  if (item.storage_class == kStorageComputed || item.storage_class == kStorageRegister) return false;
  StkPlace now;
  return entry_place(item, now) == StkEntry::AsRecorded;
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
  StkPlace now;
  if (const StkEntry entry = entry_place(item, now); entry != StkEntry::AsRecorded) {
    u16 address = 0;
    if (entry == StkEntry::Moved && stk_place_in_memory(now, address)) return address;
    is_register = true;
    if (entry == StkEntry::Moved) value_of_register = stk_place_value(now);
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

u16 exp_store_refusal(u32 address, u32 bytes) {
  if (address >= kLogicalSpace || bytes > kLogicalSpace - address) return kExpPastTop;
  if (tgt_range_meets_monitor(u16(address), bytes)) return kExpMonitorArea;
  return 0;
}

u16 exp_register_refusal(const ExprValue& item) {
  if (item.storage_class != kStorageRegister) return 0;
  // which of the variables the register holds at the PC the debug
  // information does not say: a write might change the other one
  if (exp_register_shared(item)) return kExpRegisterShared;
  if (!exp_register_known(item)) return kExpRegisterNotHeld;
  return 0;
}

bool exp_register_shared(const ExprValue& item) {
  const u32 reg = item.location.get();
  // toolchain kind 16's register items are the registers themselves
  if (item.storage_class != kStorageRegister || reg >= u32(kRegCount) || Sw.ToolchainKind == 16) return false;
  if (sym_innermost_scope(Exp.ScopeAddress) == 0 || SymScopes.FirstBlock == 0) return false;
  // the function's own block, and the blocks of the module's chain after it
  // that lie inside its code
  const u16 outer = u16(SymScopes.FirstBlock - 1u);
  const ScopeRecord* function = sym_scope_record(outer);
  if (function == nullptr) return false;
  const u32 low = function->location.get();
  const u32 high = low + function->size.get();
  const RegisterEntry& mine = RegisterTable[reg];
  int holders = 0;  // the item's own record among them
  for (u32 b = outer; b < SymScopes.ScopeCount;) {
    const ScopeRecord* block = sym_scope_record(u16(b));
    if (block == nullptr || block->kind.get() != kScopeBlock) break;
    if (block->location.get() < low || block->location.get() >= high) break;  // past the function
    u16 first = 0, end = 0;
    sym_block_items(u16(b), first, end);
    for (u16 i = first; i < end; ++i) {
      const ScopeRecord* r = sym_scope_record(i);
      if (r == nullptr || r->kind.get() != kScopeRegister || r->location.get() >= u32(kRegCount)) continue;
      // a pair meets each of its halves
      const RegisterEntry& other = RegisterTable[r->location.get()];
      if (other.word == mine.word && (other.size & mine.size) != 0) ++holders;
    }
    const u32 link = block->link.get();
    if (link <= b) break;  // the last block of the module
    b = link;
  }
  return holders > 1;
}

u16 exp_store_value(ExprValue& item, const ExprValue& source) {
  const u16 kind = exp_value_kind(item);
  const u16 bits = item.bit_field.get();
  // the bytes the store writes: a bit field's word, else its size class's
  u32 bytes = 2;
  if (bits == 0) {
    switch (kind) {
      case kKindChar: case kKindUChar: case kKindBool: bytes = 1; break;
      case kKindInt: case kKindUInt: case kValueKindPointer: bytes = 2; break;
      case kKindLong: case kKindULong: bytes = 4; break;
      default: return kExpSyntax;  // float, double, aggregates: not written
    }
  }
  if (const u16 refused = exp_register_refusal(item); refused != 0) return refused;
  u32 value_of_register = 0;
  bool is_register = false;
  const u32 address = exp_value_address(item, value_of_register, is_register);
  // a frame variable that its function's start has not yet given a value
  if (is_register && !exp_register_known(item)) return kExpSyntax;
  const int reg = int(item.location.get());
  // an argument still in the registers the caller passed it in
  StkPlace entry;
  const bool in_entry_registers = is_register && entry_place(item, entry) == StkEntry::Moved;
  // Nothing is written until every byte may be.
  if (in_entry_registers) {
    for (u8 i = 0; i < entry.size && i < bytes; ++i)
      if (!entry.bytes[i].in_register)
        if (const u16 refused = exp_store_refusal(entry.bytes[i].address, 1); refused != 0) return refused;
  } else if (is_register) {
    if (bytes > 2) return kExpSyntax;  // no register holds a long
  } else if (const u16 refused = exp_store_refusal(address, bytes); refused != 0) {
    return refused;
  }
  const auto write = [&](u32 value) {
    if (in_entry_registers) {
      for (u8 i = 0; i < entry.size && i < bytes; ++i) stk_place_write(entry.bytes[i], u8(value >> (8 * i)));
    } else if (is_register) {
      reg_set(reg, u16(value));
    } else if (bytes == 1) {
      tgt_write_byte(u16(address), u8(value));
    } else if (bytes == 2) {
      tgt_write_word(u16(address), u16(value));
    } else {
      tgt_write_long(u16(address), value);
    }
  };
  if (bits != 0) {
    const u32 offset = bits & 0xFF;
    const u32 width = bits >> 8;
    const u32 mask = width >= 32 ? 0xFFFFFFFF : (1u << width) - 1;
    u32 field = source.value.get() & mask;
    const u32 shifted_mask = offset < 32 ? mask << offset : 0;
    const u32 word = is_register ? value_of_register : tgt_read_word(u16(address));
    const u32 updated = (word & ~shifted_mask) | (offset < 32 ? field << offset : 0);
    write(updated);
    // a field of a signed type with its top bit set reads back negative
    if (exp_bit_field_signed(item.type.get()) && width > 0 && width < 32 && ((field >> (width - 1)) & 1) != 0)
      field |= ~mask;
    item.value.set(field);
    return 0;
  }
  u32 value = source.value.get();
  switch (kind) {
    case kKindChar: value = u32(i32(i8(value))); break;
    case kKindUChar: case kKindBool: value &= 0xFF; break;
    case kKindInt: value = u32(i32(i16(value))); break;
    // a pointer converts as an unsigned int, its word is its value
    case kKindUInt: case kValueKindPointer: value &= 0xFFFF; break;
    default: break;  // long and unsigned long: all 32 bits
  }
  write(value);
  item.value.set(value);
  return 0;
}
