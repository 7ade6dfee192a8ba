// The calling convention of a function and of the loaded program, from the
// parameter lists that the loaders keep in the functions' blocks.
#include "halv80/engine/stk_result.h"

#include <array>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/sym_parameters.h"
#include "halv80/symbols/sym_scopes.h"

namespace {

using R = StkRegByte;

// What a function's parameter list tells of its convention.
enum class Evidence : u8 {
  None,       // nothing: no list, no parameters, or a first one the default passes on the stack too
  Registers,  // a parameter came in a register: the default
  Stack,      // the first parameter is on the stack where the default passes it in registers
};

// The default passes a first parameter of these sizes in registers.
bool register_sized(u32 size) { return size == 1 || size == 2 || size == 4; }

// The parameter came in a register: it is kept in one, or the function
// stored it in its frame below the return address. (A parameter on the
// stack stays where the caller put it, above the return address.)
bool came_in_register(const SymParameter& p) {
  return p.kind == kScopeRegister || (p.kind == kScopeFrame && !p.on_stack);
}

Evidence list_evidence(u16 start, u32 type) {
  std::vector<SymParameter> listed;
  if (type == 0 || !sym_function_parameters(start, type, listed) || listed.empty()) return Evidence::None;
  if (Sw.ToolchainKind == 4) {
    // the list holds every parameter (those sdcc keeps nowhere too): the first one tells
    const SymParameter& first = listed.front();
    if (!register_sized(first.size)) return Evidence::None;
    if (came_in_register(first)) return Evidence::Registers;
    return first.on_stack ? Evidence::Stack : Evidence::None;
  }
  // Kind 3 leaves out the parameters kept in registers: a list that begins
  // on the stack may come after some that were passed in registers, so only
  // one stored below the return address tells. (Kind 5 counts no
  // parameters: its lists are empty.)
  for (const SymParameter& p : listed)
    if (came_in_register(p)) return Evidence::Registers;
  return Evidence::None;
}

// Every function of the program, by its outermost block: one parameter
// passed in a register decides the default.
StkConvention decide_program_convention() {
  bool stack = false;
  for (u16 i = 0; i < SymScopes.ScopeCount; ++i) {
    const ScopeRecord* r = sym_scope_record(i);
    if (r == nullptr) break;
    if (r->kind.get() != kScopeBlock) continue;
    // an inner block does not begin at its function's first instruction
    const u16 start = u16(tgt_to_logical(r->location.get()));
    StkFunction f;
    if (!stk_find_function(start, f) || f.start != start) continue;
    const Evidence e = list_evidence(f.start, f.type);
    if (e == Evidence::Registers) return StkConvention::Default;
    stack = stack || e == Evidence::Stack;
  }
  return stack ? StkConvention::Sdcccall0 : StkConvention::Unknown;
}

}  // namespace

StkConvention stk_program_convention() {
  if (!stk_sdcc_frames()) return StkConvention::Unknown;
  if (Stk.ConventionDecided == 0) {
    Stk.ProgramConvention = u16(decide_program_convention());
    Stk.ConventionDecided = 1;
  }
  return StkConvention(Stk.ProgramConvention);
}

StkConvention stk_function_convention(u16 start, u32 type) {
  if (!stk_sdcc_frames()) return StkConvention::Unknown;
  const Evidence own = list_evidence(start, type);
  if (own == Evidence::Registers) return StkConvention::Default;
  const StkConvention program = stk_program_convention();
  // A function of the default program that takes its first parameter on
  // the stack is one of variable arguments (its result where the default
  // returns it) or one marked __sdcccall(0) (where that returns it): the
  // lists do not tell which.
  if (own == Evidence::Stack && program == StkConvention::Default) return StkConvention::Unknown;
  return program;
}

bool stk_result_place(StkConvention convention, u32 size, StkPlace& out) {
  // the result's registers by its size, low byte first
  constexpr struct {
    u8 size;
    std::array<R, 4> in_default, in_sdcccall0;
  } kResults[] = {
      {1, {R::A}, {R::L}},
      {2, {R::E, R::D}, {R::L, R::H}},
      {4, {R::E, R::D, R::L, R::H}, {R::L, R::H, R::E, R::D}},
  };
  if (convention == StkConvention::Unknown) return false;
  for (const auto& r : kResults) {
    if (r.size != size) continue;
    const std::array<R, 4>& bytes = convention == StkConvention::Default ? r.in_default : r.in_sdcccall0;
    out = StkPlace{};
    out.size = r.size;
    for (u8 i = 0; i < r.size; ++i) out.bytes[i] = {true, bytes[i], 0};
    return true;
  }
  return false;
}

void stk_forget_convention() { Stk.ConventionDecided = 0; }
