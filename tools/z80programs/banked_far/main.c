#include <stdlib.h>
#include "far.h"

unsigned char current_bank;
long result;
int keys[3];

/* CBR is one of the HD64180's own registers: OUT0 reaches it whatever A holds. */
void bank_select(unsigned char cbr) __naked
{
  (void)cbr;
  __asm
    ld (_current_bank), a
    out0 (0x38), a
    ret
  __endasm;
}

/* Common code that a bank calls to reach bank 1; the caller's bank goes back
   in before the return. */
long far_b1(int v)
{
  unsigned char back = current_bank;
  long r;
  bank_select(BANK_ONE);
  r = b1_twice(v);
  bank_select(back);
  return r;
}

/* The library's qsort calls it through a pointer, from code that the
   listing names nothing of. */
int by_value(const void *a, const void *b)
{
  return *(const int *)a - *(const int *)b;
}

void main(void)
{
  bank_select(BANK_THREE);
  result = b3_run(7);
  bank_select(BANK_NONE);
  keys[0] = 30;
  keys[1] = 10;
  keys[2] = 20;
  qsort(keys, 3, sizeof keys[0], by_value);
}
