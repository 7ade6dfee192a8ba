#include "bank.h"

/* In bank 2, with its table in the same bank. */
int b2_table[8];

int b2_fill(int seed)
{
  int i, sum = 0;
  for (i = 0; i < 8; i++) {
    b2_table[i] = seed + i;
    sum += b2_table[i];
  }
  return sum;
}
