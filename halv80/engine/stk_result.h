// A function's result where it returns: the calling convention of sdcc's
// code, read from the parameter lists of the debug information (sdcc 4.2
// writes it nowhere), and the registers that hold a result of each size
// under it. The program's convention is decided once and kept in Stk until
// the symbol database is emptied; nothing here runs at a step or a stop.
#pragma once

#include "halv80/engine/stk_entry.h"
#include "platform/host/host_types.h"

// sdcc's calling conventions for the Z80.
enum class StkConvention : u16 {
  Unknown,    // the debug information does not tell: no result is read
  Default,    // the first arguments in registers; a result in A, DE, or HL (high word) and DE
  Sdcccall0,  // --sdcccall 0: every argument on the stack; a result in L, HL, or DE (high word) and HL
};

// The convention of the loaded program: the default when any of its
// functions takes a parameter in a register, --sdcccall 0 when none does and
// some function's complete parameter list takes its first one, of a size
// the default would pass in registers, on the stack; else Unknown. Decided
// on the first call after the symbol database was emptied (sets
// Stk.ConventionDecided and Stk.ProgramConvention).
StkConvention stk_program_convention();

// The convention of the function that starts at `start` (logical) with the
// function type `type`: the default when its own list shows a parameter
// passed in a register; else the program's, but Unknown for a function of
// the default program whose list begins on the stack (one of variable
// arguments returns where the default does, one marked __sdcccall(0) where
// --sdcccall 0 does). Unknown where the debug information does not
// describe sdcc's frames.
StkConvention stk_function_convention(u16 start, u32 type);

// Where a result of `size` bytes (1, 2 or 4) is when a function of
// `convention` has returned, low byte first. False for Unknown or another size.
bool stk_result_place(StkConvention convention, u32 size, StkPlace& out);

// The program's convention is to be decided again: another program's debug
// information is coming.
void stk_forget_convention();
