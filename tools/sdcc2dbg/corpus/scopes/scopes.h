/* Names declared again in inner blocks, one-line functions returning every
   size, a local kept in the register an argument comes in, a recursion and
   an initialised static local. The same sources build on the host (the
   types below give the target's widths there), so that what a host
   compiler computes checks what the debugger shows: "@call NAME expr ...
   ; name ..." after a function's opening brace names what the arguments
   are at its first instruction, and after the ';' the locals that have no
   value there yet; "@line expr ..." at the start of a line names what the
   expressions are when the line is reached. */
#ifndef SCOPES_H
#define SCOPES_H

#ifdef __SDCC
typedef signed char i8;
typedef unsigned char u8;
typedef int i16;
typedef unsigned int u16;
typedef long i32;
typedef unsigned long u32;
#else
#include <stdint.h>
typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
#endif

extern volatile i16 sink;
extern i32 acc;

i32 nest(i16 k);
i16 pick(i16 k);
i16 depth(i16 n);

u8 lo8(u16 w);
i8 neg8(i8 c);
i16 half(i16 x);
u16 swap16(u16 w);
i32 f_cil(char a, i16 b, i32 c);
u32 widen(u16 a, u16 b);
float scale(float f, i16 n);
i32 chain(i16 x);

i32 heads_for(i16 setpoint, i16 cycles);
i32 heads_while(i16 n);
i16 heads_if(i16 k);
u16 gcd(u16 a, u16 b);

i16 e5(i16 a, char b, i32 c, i16 d);
i16 counter(i16 step);

#endif
