// Base type codes as the loaders store them (the base type with kBaseMark),
// and a scope record: what the expression and formatter tests build their
// programs' types and frames from.
#pragma once

#include <string_view>

#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_types.h"

constexpr u32 kChar = 0x80, kInt = 0x81, kLong = 0x82, kUChar = 0x84, kUInt = 0x85, kULong = 0x86;
constexpr u32 kFloat = 0x88, kDouble = 0x89, kBool = 0x8E;

// A frame or block record: `kind`, where it lies, its size, name and type.
inline ScopeRecord scope(u16 kind, u32 location, u16 size, std::string_view name = {}, u32 type = 0) {
  ScopeRecord r{};
  r.kind.set(kind);
  r.location.set(location);
  r.size.set(size);
  r.type.set(type);
  r.name.set(name.empty() ? kNoName : sym_intern_name(name));
  return r;
}
