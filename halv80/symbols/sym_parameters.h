// A function's parameters as its debug information lists them: the first
// variables of the function's block, as many as its type record counts, in
// the order of the C declaration (the loaders keep them so).
#pragma once

#include <vector>

#include "platform/host/host_types.h"

struct SymParameter {
  u16 kind = 0;          // of its scope record: kScopeFrame or kScopeRegister
  u32 location = 0;      // frame offset or register number
  u32 type = 0;
  u32 size = 0;          // bytes of its type
  bool on_stack = false; // a frame variable in the caller's stack area, above the return address
  u32 name = 0;          // NameHandle of its scope record
};

// The parameters of the function that starts at `start` (logical) with the
// function type `type`. False when the debug information lists none: no
// type record, no block at the start, or fewer variables than the type
// counts.
bool sym_function_parameters(u16 start, u32 type, std::vector<SymParameter>& out);
