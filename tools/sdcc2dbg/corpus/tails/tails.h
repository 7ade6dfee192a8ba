/* Functions whose last act is a call of themselves, which sdcc makes a jump
   back to the function's first instruction once the arguments stand where
   its calling convention passes them (in its default convention; with
   --sdcccall 0 they stay calls). The same sources build on the host (the
   types below give the target's widths there), so that what a host
   compiler computes checks what the debugger shows: "@call NAME expr ..."
   after a function's opening brace names what the arguments are each time
   the code comes to its first instruction; "@loop NAME expr ..." at the
   head of a loop does so where the loop begins at the first instruction
   (in the default convention). */
#ifndef TAILS_H
#define TAILS_H

#ifdef __SDCC
typedef unsigned int u16;
#else
#include <stdint.h>
typedef uint16_t u16;
#endif

extern volatile u16 sink;

u16 gcd_rec(u16 a, u16 b);
u16 quotients(u16 a, u16 b);
u16 gcd_own(u16 a, u16 b);
u16 gcd_split(u16 a, u16 b);
u16 halvings(u16 a, u16 b);
u16 gcd_own_split(u16 a, u16 b);
u16 gcd_line(u16 a, u16 b);
u16 spin(u16 a, u16 b);
u16 wander(u16 a, u16 b);

#endif
