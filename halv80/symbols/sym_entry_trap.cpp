// The function-entry trap over the sorted symbol table.
#include "halv80/symbols/sym_entry_trap.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"

constinit SymTrapState SymTrap;

u8 sym_trap_byte() { return Cfg.BreakOpcode; }

bool sym_function_type(u32 code) {
  const u32 type = exp_resolve_type(code);
  std::span<const u8> record;
  if (type < kFirstTypeIndex || !sym_type_record(type, record)) return false;
  return record.size() >= 2 && record[0] == kKindFunction && record[1] == kFunctionMark;
}

namespace {

// What the debug information says begins at an address: the physical
// addresses of functions (blocks, static items and symbols of function
// type) and of data objects (static items and symbols of another type).
// Both sorted.
struct EntryEvidence {
  std::vector<u32> functions, data;
};

EntryEvidence entry_evidence() {
  EntryEvidence out;
  for (u16 i = 0; i < SymScopes.ScopeCount; ++i) {
    const ScopeRecord* r = sym_scope_record(i);
    if (r == nullptr) break;
    const u16 kind = r->kind.get();
    if (kind == kScopeBlock) {
      out.functions.push_back(r->location.get());
    } else if (kind == kScopeStatic) {
      // a static item of no type is data too (a function's has its block)
      (sym_function_type(r->type.get()) ? out.functions : out.data).push_back(r->location.get());
    }
  }
  for (u16 position = 0; position < Sym.Count; ++position) {
    const SymRecord* r = sym_record_sorted(position);
    if (r == nullptr) break;
    const u32 type = r->type.get();
    if (r->value.get() == kSymDeleted || type == 0 || type == kSymDeleted) continue;
    (sym_function_type(type) ? out.functions : out.data).push_back(r->value.get());
  }
  std::sort(out.functions.begin(), out.functions.end());
  std::sort(out.data.begin(), out.data.end());
  return out;
}

// May the trap stand at `value`? Not where only a data object begins.
bool entry_allowed(const EntryEvidence& e, u32 value) {
  if (std::binary_search(e.functions.begin(), e.functions.end(), value)) return true;
  return !std::binary_search(e.data.begin(), e.data.end(), value);
}

}  // namespace

void sym_patch_function_entries(u16 mode) {
  if (sym_is_empty()) return;
  // planting twice would keep the traps themselves as the functions' code
  if (mode == 1 && SymTrap.Planted) sym_patch_function_entries(0);
  sym_sort_symbols();
  if (mode == 1) SymTrap.SkippedAtPc = 0;
  const u8 trap = sym_trap_byte();
  // a const object may lie in the code range too: a trap there would change
  // what the program reads
  const EntryEvidence evidence = entry_evidence();
  const SymRecord* previous = nullptr;
  for (u16 position = 0; position < Sym.Count; ++position) {
    SymRecord* r = sym_record_sorted(position);
    if (r == nullptr) break;
    const u32 value = r->value.get();
    if (value == kSymDeleted || value < SymFlag.CodeLow) continue;
    if (value > SymFlag.CodeHigh) break;
    const char* name = sym_record_name(*r);
    if (name == nullptr || name[0] != '_') continue;
    if (Sw.ToolchainKind == 2 && name[1] == '_') continue;
    if (!entry_allowed(evidence, value)) continue;
    const u16 address = u16(tgt_to_logical(value));
    const u16 word = tgt_read_word(address);
    const bool trapped = u8(word) == trap;
    if (mode == 1) {
      if (trapped && previous != nullptr && previous->value.get() == value) {
        // a second name of one function: the first one kept the code
        r->saved_code.set(previous->saved_code.get());
      } else {
        r->saved_code.set(word);
        if (address == Run.Regs.pc)
          SymTrap.SkippedAtPc = 1;
        else
          tgt_write_byte(address, trap);
      }
      previous = r;
    } else if (trapped) {
      tgt_write_byte(address, u8(r->saved_code.get()));
    }
  }
  SymTrap.Planted = mode == 1 ? 1 : 0;
}
