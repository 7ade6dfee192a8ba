// Arguments at a function's start: sdcc passes the first arguments in
// registers (A, L, HL, DE, a long in HL and DE) and the function's first
// instructions move them to where the debug information says they live (a
// frame slot below IX, another register). Until they get there, the value the
// caller passed is in its entry register or the caller's stack slot. This file
// follows the function's straight-line code from its first instruction and
// tells where a variable's bytes are at the PC. It keeps no state.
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

// For a variable of the call the register image stands in (the innermost
// frame) that the debug information places at `debug`: true when, at the PC,
// the function's code has not yet put the value there and it is still where
// the caller left it (or where the code has moved it on the way), `now` then
// says where each byte is. False when the value is where the debug
// information says, when the PC is not on the straight-line code from the
// function's first instruction, or when the code cannot be followed. Only
// for sdcc's frames (toolchain kinds 3 and 4, kind 5 without a frame-pointer
// cell). Reads target memory; may unwind on a failed read.
//
// `passed` (size 0: none) is where the calling convention put the variable,
// a parameter, at the call: the place taken when the function's start
// neither fills `debug` from an argument nor reads what it held at entry,
// and the code does read the value the caller left in `passed`. sdcc names
// the register its allocator chose even where its peephole optimiser took
// out the move into it (`ld c, a`), and the code works on the argument
// where it came.
bool stk_entry_place(const StkPlace& debug, StkPlace& now, const StkPlace& passed);

// Where sdcc's default calling convention passes parameter `index` of a
// function whose parameters take `sizes` bytes (of parameters 0 to `index`
// at least): the first in A (1 byte), HL (2) or HL and DE (4, DE the low
// word); the second in L (1 byte, after one in A) or DE (2, after one in A
// or HL); every other one on the stack, when false is returned. sdcc 4.2
// writes the convention nowhere: under --sdcccall 0 it keeps every
// parameter in the caller's stack area, so no parameter's debug place is a
// register and the question does not arise; a __z88dk_fastcall function
// takes its one byte parameter in L, and its code, which reads nothing from
// A, refuses the place.
bool stk_register_argument_place(std::span<const u32> sizes, std::size_t index, StkPlace& out);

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
