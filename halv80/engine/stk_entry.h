// Arguments at a function's start: sdcc passes the first arguments in
// registers (A, L, HL, DE, a long in HL and DE) and the function's first
// instructions move them to where the debug information says they live (a
// frame slot below IX, another register). Until they get there, the value the
// caller passed is in its entry register or the caller's stack slot. This file
// knows the calling convention, follows the function's straight-line code from
// its first instruction and tells where a variable's bytes are at the PC. It
// keeps no state.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/host/host_types.h"

// The register bytes of the register image, as the code moves them.
enum class StkRegByte : u8 { A, F, B, C, D, E, H, L, IXH, IXL, IYH, IYL };
constexpr u8 kStkRegBytes = 12;

// One byte of a variable: a register byte or a target address.
struct StkBytePlace {
  bool in_register = false;
  StkRegByte reg = StkRegByte::A;  // in_register
  u16 address = 0;                 // otherwise
  bool operator==(const StkBytePlace&) const = default;
};

// A variable's bytes, low byte first (one to four).
struct StkPlace {
  u8 size = 0;
  std::array<StkBytePlace, 4> bytes{};
};

// Where a variable of the call the register image stands in (the innermost
// frame) is at the PC, seen from its function's first instruction.
enum class StkEntry : u8 {
  AsRecorded,  // where the debug information places it
  Moved,       // somewhere else: where the caller passed it, or where the
               // function's start has moved it on the way
  Unknown,     // nowhere known: the variable has no value yet, or the code
               // moved it on where it cannot be followed
};

struct StkEntryQuery {
  StkPlace debug;  // where the debug information places it; size 0: nowhere it can say
  u8 size = 0;     // the variable's bytes (one to four)
  // Where the caller passed it, when the calling convention tells (size 0:
  // it does not, or the variable is no parameter).
  StkPlace passed;
  // Else the places the convention may have passed it in: the one the
  // function's start fills `debug` from is taken.
  std::array<StkPlace, 2> candidates{};
  u8 candidate_count = 0;
  // The variable is none of its function's parameters (the debug
  // information lists them, and not this one): it has a value once the code
  // has put one in its place.
  bool local = false;
  // The variable is a parameter passed on the caller's stack.
  bool stack_parameter = false;
};

// Whether the loaded debug information describes sdcc's frames: toolchain
// kinds 3 and 4, and kind 5 without a frame-pointer cell.
bool stk_sdcc_frames();

// Does the code of the function that starts at `start` jump to `target`
// (JR, DJNZ or JP, with a condition or without)? Read up to the next symbol,
// at most 4 KiB.
bool stk_function_jumps_to(u16 start, u16 target);

// Does the code from `from` leave by a jump or return without a condition
// (JP, JR, JP (HL), JP (IX), JP (IY), RET, RETI, RETN) that ends at or before
// `address`? Read at most 64 bytes.
bool stk_code_ends_before(u16 from, u16 address);

// For sdcc's frames; reads target memory and may unwind on a failed read.
// At the function's first instruction an argument is where the caller
// passed it, whatever the start does next, and a variable that is no
// argument has no value yet. Inside the straight-line code from there on
// (calls of functions that take nothing on the stack included) the code is
// followed from where the caller passed it: the value is where it is at the
// PC, or where the debug information says once the code has put it there.
// A local has no value until the code followed has written its place.
// Past that code the debug information holds, unless the followed code
// moved the value out of its recorded place and another argument in (sdcc
// records some registers as they were before the start exchanged them):
// then no place is known.
StkEntry stk_entry_place(const StkEntryQuery& query, StkPlace& now);

// Where a function's return sequence leaves it: sdcc ends a function with
// pops (IX's among them, after LD SP,IX where it keeps locals), INC SP and
// the push of its return address back over the arguments it removes, then
// RET or JP (HL).
struct StkReturn {
  u16 entry_sp = 0;  // SP at the function's first instruction: where its return address was
  u16 to = 0;        // the address it returns to
  u16 sp = 0;        // SP once it has returned
  u16 ix = 0;        // IX once it has returned
  // The stack bytes at and above SP that the sequence wrote before the PC
  // (the return address put back over the arguments): `written_size` of
  // them from `written`. They hold no variable of the function.
  u16 written = 0;
  u16 written_size = 0;
};
// Is the code at `pc`, of the function that starts at `start`, such a
// return sequence (or the end of one)? `sp` and `ix` are the SP and IX at
// `pc`; `innermost`: the PC is the register image's, whose other registers
// the sequence may return through (a return address it has already
// popped). The code from the function's start up to `pc` tells how far SP
// has moved since the return address was at its top. False where the code
// is another, or leaves the return address unknown. Reads target memory
// and may unwind on a failed read.
bool stk_return_sequence(u16 start, u16 pc, u16 sp, u16 ix, bool innermost, StkReturn& out);

// Where sdcc's default calling convention passes parameter `index` of a
// function whose parameters take `sizes` bytes (of parameters 0 to `index`
// at least): the first in A (1 byte), HL (2) or HL and DE (4, DE the low
// word); the second in L (1 byte, after one in A) or DE (2, after one in A
// or HL); every other one on the stack, when false is returned.
bool stk_register_argument_place(std::span<const u32> sizes, std::size_t index, StkPlace& out);

// A parameter as the debug information lists it: its size, and whether it
// lives in the caller's stack area (where it was passed).
struct StkParameterShape {
  u32 size = 0;
  bool on_stack = false;
};
// Fills `query.passed` (or, where the list leaves it open, the candidates)
// for parameter `index` of a function's list, in declaration order.
// `complete`: the list holds every parameter of the function; else a
// parameter kept in a register may be missing from it, and one that is not
// on the stack is either the first or the second passed. sdcc 4.2 writes
// the convention nowhere; the list tells it: the parameters passed in
// registers come first, and a list whose first parameter is on the stack
// is of --sdcccall 0 or of variable arguments, where every argument is on
// the stack. An empty list (the debug information lists no parameters)
// leaves the places a variable of `size` bytes may have come in. False
// when nothing was filled: a parameter on the stack, or a list that does
// not fit the convention.
bool stk_passed_place(std::span<const StkParameterShape> parameters, std::size_t index, bool complete, u8 size,
                      StkEntryQuery& query);

// The place of register `reg` of the register table (a register or a pair
// of the main set, IX, IY) for a variable of `size` bytes: its low `size`
// bytes. False for another register or a size the register lacks.
bool stk_register_place(int reg, u8 size, StkPlace& out);

// A byte of a place: read from, or written into, the register image or target memory.
u8 stk_place_read(const StkBytePlace& place);
void stk_place_write(const StkBytePlace& place, u8 value);
// The place's bytes as a little-endian value.
u32 stk_place_value(const StkPlace& place);
// The place's bytes lie in target memory one after the other from `address`.
bool stk_place_in_memory(const StkPlace& place, u16& address);
