/*
 * Bank 1 code, reached through far_b1; b1_twice adds two b1_scale results.
 */
#include "far.h"

int b1_scale(int v)
{
  return v * 3 + 1;
}

int b1_twice(int v)
{
  /* For v = 7: 22 + 25 = 47. */
  return b1_scale(v) + b1_scale(v + 1);
}
