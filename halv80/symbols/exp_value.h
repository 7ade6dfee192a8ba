// The item every evaluator handler works on: an ExprValue of 18 bytes, laid
// out like a ScopeRecord so that a variable found in the scopes maps onto it
// field for field. A scope record is copied in field by field, never whole: its
// size, link and name words mean nothing to an item.
#pragma once

#include <bit>
#include <cstddef>
#include <limits>

#include "halv80/symbols/sym_scopes.h"
#include "platform/host/host_types.h"

// Item flags.
constexpr u8 kValueScalar = 0x80;   // value holds a scalar
constexpr u8 kValueAddress = 0x40;  // value holds an address (pointer, decayed array, '&')

struct ExprValue {
  u8 storage_class;  // 0 computed, 3 static, 4 frame-relative, 5 register, 6 symbol table
  u8 flags;          // kValueScalar, kValueAddress; neither: not loaded
  le32 location;     // address, frame offset or register number
  le32 type;         // type code; 0xFFFFFFFF: untyped constant
  le16 bit_field;    // width << 8 | bit offset of a bit-field member; else 0
  le16 parser_level; // precedence level of the parse call that owns the item
  le32 value;        // the scalar or the address
};
static_assert(sizeof(ExprValue) == 18 && alignof(ExprValue) == 1);
static_assert(offsetof(ExprValue, storage_class) == 0);
static_assert(offsetof(ExprValue, flags) == 1);
static_assert(offsetof(ExprValue, location) == 2);
static_assert(offsetof(ExprValue, type) == 6);
static_assert(offsetof(ExprValue, bit_field) == 10);
static_assert(offsetof(ExprValue, parser_level) == 12);
static_assert(offsetof(ExprValue, value) == 14);
static_assert(sizeof(ExprValue) == sizeof(ScopeRecord));

// A computed floating value (the result of a cast to float or double: class
// 0 and no flag, as a float is never loaded) holds its value in the value
// field as an IEEE single; a double past a single's range becomes infinite.
inline u32 exp_float_bits(double v) {
  const double limit = std::numeric_limits<float>::max();
  const float f = v > limit   ? std::numeric_limits<float>::infinity()
                  : v < -limit ? -std::numeric_limits<float>::infinity()
                               : static_cast<float>(v);  // NaN stays NaN
  return std::bit_cast<u32>(f);
}
inline double exp_float_of_bits(u32 bits) { return std::bit_cast<float>(bits); }

// Makes `item` the variable of `scope`: storage class = the scope kind, location
// and type copied, flags and bit-field info 0 (not loaded), and as the value
// the record's name, which tells the variable from another kept in the same
// place until the item is loaded (a local in the register an argument came
// in). The item's parser level stays, as it belongs to the parse that owns
// the item.
inline void exp_value_from_scope(ExprValue& item, const ScopeRecord& scope) {
  item.storage_class = u8(scope.kind.get());
  item.flags = 0;
  item.location.set(scope.location.get());
  item.type.set(scope.type.get());
  item.bit_field.set(0);
  item.value.set(scope.name.get());
}

// The target address of the item's storage: frame-relative items (class 4)
// the frame base + offset, register items (class 5) address 0 with
// is_register set and the register's value in register_value (0 when
// exp_register_known says the value is not known), all others their
// location.
u32 exp_value_address(const ExprValue& item, u32& register_value, bool& is_register);
// A frame base that frame-relative items are read at instead of the
// walker's: a backtrace line prints each frame's parameters at its own base.
// The register image holds the innermost frame's registers only: a register
// item of any other frame has no known value.
struct ExpFrameOverride {
  u16 Active = 0;     // 1 while Base and Innermost are in force
  u16 Base = 0;
  u16 Innermost = 0;  // 1: Base is the innermost frame's
};
extern ExpFrameOverride ExpFrame;

// Whether the register of a register item (class 5) holds the item's value:
// the register exists, and the item's frame is the innermost one (the
// override's, else the frame of the function holding Exp.ScopeAddress).
// Toolchain kind 16's register items are the registers themselves.
bool exp_register_known(const ExprValue& item);

// Whether a variable item's bytes lie in target memory where its debug
// information places them, to be read there as any type: a static or a
// global, or a frame variable in its recorded place at the PC (in a frame
// further out than the innermost, always). A register item, and a frame
// variable still where its caller passed it or without a value yet, is
// found by its own type and name only (exp_register_known).
bool exp_value_in_memory(const ExprValue& item);

// The frame base that frame-relative items are read at: the frame the
// call-stack walker finds for the function holding the scope address, else IX
// of the register image (the frame pointer of the supported compilers).
u16 exp_frame_base();
// Writes the value of `source` into the storage of `item` by the item's size
// class (a bit-field member into its bits of the word at its address) and
// gives the item that value. 0 written; otherwise nothing is written and the
// result is the evaluator's abort word: 1 (kExpSyntax) for a type that has no
// size class (float, double, aggregates) and for a register item that takes
// no such value (a register item takes byte and word values into its
// register of the image); exp_store_refusal's words for memory it may not
// write; exp_register_refusal's words for a register item (1 for a frame
// variable with no value yet). A failed target access unwinds.
u16 exp_store_value(ExprValue& item, const ExprValue& source);
// 0 when the `bytes` from logical `address` on may be written; kExpPastTop
// when they would pass FFFFH (a pointer plus an offset, or an object that
// begins below the top and ends above it: a 16-bit address would wrap into
// page zero), kExpMonitorArea when they would meet the monitor area.
// Checked before a store writes its first byte, so a refused store changes
// nothing.
u16 exp_store_refusal(u32 address, u32 bytes);
// 0 when a store may write the register of register item `item` (class 5;
// 0 for any other item); kExpRegisterShared when exp_register_shared finds
// the register shared, whatever the PC; else kExpRegisterNotHeld unless
// exp_register_known.
u16 exp_register_refusal(const ExprValue& item);
// Whether the debug information gives the register of register item `item`
// (class 5), or a part of it, to another register variable of the function
// holding Exp.ScopeAddress too (sdcc gives one register to a parameter and
// to a local whose lives do not overlap): which of them the register holds
// at the PC the records do not say.
bool exp_register_shared(const ExprValue& item);
