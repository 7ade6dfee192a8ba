// A function's parameters from its type record and its block's variables.
#include "halv80/symbols/sym_parameters.h"

#include "halv80/engine/stk_backtrace.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/sym_scopes.h"

namespace {

// Frame offsets from the frame base of every frame the loaders describe
// (sdcc's IX frame, the return address's place): the caller's stack area
// begins 2 above it, and sdcc keeps nothing of its own there.
constexpr i32 kCallerArea = 2;

}  // namespace

bool sym_function_parameters(u16 start, u32 type, std::vector<SymParameter>& out) {
  out.clear();
  if (type == 0) return false;
  const u16 count = stk_parameter_count(type);
  if (sym_innermost_scope(start) == 0 || SymScopes.FirstBlock == 0) return false;
  u16 first = 0, end = 0;
  sym_block_items(u16(SymScopes.FirstBlock - 1), first, end);
  for (u16 i = first; i < end && out.size() < count; ++i) {
    const ScopeRecord* r = sym_scope_record(i);
    if (r == nullptr) break;
    const u16 kind = r->kind.get();
    const u32 size = exp_type_size(r->type.get());
    if (kind < kScopeStatic || kind > kScopeOther || size == 0) continue;  // no variable
    SymParameter p;
    p.kind = kind;
    p.location = r->location.get();
    p.type = r->type.get();
    p.size = size;
    p.on_stack = kind == kScopeFrame && i32(i16(u16(p.location))) >= kCallerArea;
    p.name = r->name.get();
    out.push_back(p);
  }
  return out.size() == count;
}
