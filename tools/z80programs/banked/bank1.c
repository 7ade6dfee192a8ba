#include "bank.h"

/* In bank 1: calls back into common area 0. */
int b1_scale(int v)
{
  int r = mix(v, 2);
  return r * 2;
}
