/* Parameters and names declared again, as modules are written: helpers of
   one line before the functions that use them, prototypes that name their
   parameters, functions of no parameter with locals in registers, a
   parameter sdcc keeps nowhere before one it keeps in a register, and
   blocks and loops that declare a global's or a file static's name again.
   The marks are those of the scopes program (see scopes.h): "@call NAME
   expr ... ; name ..." after a function's opening brace, "@line expr ..."
   at the start of a line. */
#ifndef DECLS_H
#define DECLS_H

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
extern volatile i32 lsink;

void link_run(void);
void peaks_run(void);
void shade_run(void);

#endif
