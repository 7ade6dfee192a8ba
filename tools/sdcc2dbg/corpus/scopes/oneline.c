/* Functions written on one line, of results of every size; chain calls
   three of them on its one line. */
#include "scopes.h"

u8 lo8(u16 w) { /*@call lo8 w @*/ return (u8)(w & 0xFF); }
i8 neg8(i8 c) { /*@call neg8 c @*/ return (i8)-c; }
i16 half(i16 x) { /*@call half x @*/ return (i16)(x >> 1); }
u16 swap16(u16 w) { /*@call swap16 w @*/ return (u16)((w << 8) | (w >> 8)); }
i32 f_cil(char a, i16 b, i32 c) { /*@call f_cil a b c ; r @*/ i32 r = c + b; sink = a; return r; }
u32 widen(u16 a, u16 b) { /*@call widen a b @*/ return ((u32)a << 16) | b; }
float scale(float f, i16 n) { /*@call scale f n @*/ return n > 0 ? f : 0.0f; }
i32 chain(i16 x) { /*@call chain x @*/ return f_cil('q', half(x), (i32)widen(1, (u16)x)) + lo8((u16)x); }
