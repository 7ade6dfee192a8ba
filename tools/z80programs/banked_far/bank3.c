#include "far.h"

/* A long multiplication: sdcc's library routine for it is linked after the
   banks. */
long b3_run(int v)
{
  long x = far_b1(v);
  return x * 100003L;
}
