/* Const tables, which sdcc places in the code area among the functions,
   and functions whose whole code is one instruction, for the
   check of G's call trace against a host compiler: a comment "@enter NAME
   PARAM..." after a function's opening brace names it and its
   parameters, and a comment "@leave VAR" on the line of a call names the
   variable that took its result ("@leave" alone: a void one). The types
   give the target's widths on the host too; char is unsigned on both. */
#ifndef CONSTS_H
#define CONSTS_H

#ifdef __SDCC
typedef unsigned int u16;
#else
#include <stdint.h>
typedef uint16_t u16;
#endif

typedef unsigned char (*byte_op)(unsigned char x);

unsigned char id(unsigned char x);
void nothing(void);
unsigned char inc(unsigned char x);
u16 twice(unsigned char x);
u16 apply(unsigned char k, unsigned char x);

extern unsigned char s;
extern u16 w;

#endif
