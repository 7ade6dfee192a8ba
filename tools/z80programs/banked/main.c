#include "bank.h"

unsigned char current_bank;
int result;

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

int mix(int a, int b)
{
  return a * 3 + b;
}

void main(void)
{
  bank_select(BANK_ONE);
  result = b1_scale(5);
  bank_select(BANK_TWO);
  result += b2_fill(result);
  bank_select(BANK_NONE);
}
