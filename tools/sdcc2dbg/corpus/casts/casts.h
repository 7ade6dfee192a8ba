/* Casts of variables that sdcc keeps in registers, or in a frame slot that
   an argument reaches only after the function's first instruction, taken
   where the place still holds the variable and where it no longer does.
   The same sources build on the host (the types below give the target's
   widths there). "@call NAME name ..." after a function's opening brace
   names the variables whose casts the test asks for at the function's
   first instruction, "@line name ..." at the start of a line those it asks
   for when the line is reached. */
#ifndef CASTS_H
#define CASTS_H

#ifdef __SDCC
typedef signed char i8;
typedef unsigned char u8;
typedef int i16;
typedef unsigned int u16;
typedef long i32;
#else
#include <stdint.h>
typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
#endif

extern volatile i16 out;
extern u8 table[64];

i16 wave_at(u8 phase_hi, i8 detune);
i16 ramp(i16 level, u8 steps);
i32 stretch(i32 span, i8 k);
i16 nudge(i16 w);

#endif
