/* Runs each shape a few times. The sources use no routine of sdcc's library
   (multiplication, division, float arithmetic), which follows the default
   calling convention only: they build in both. */
#include "scopes.h"

volatile i16 sink;
volatile float fsink;
static const i16 xs[3] = {-300, 400, 1100};

i16 e5(i16 a, char b, i32 c, i16 d) { /*@call e5 a b c d ; loc @*/ i16 loc = a + b; return loc + (i16)c + d; }

i16 counter(i16 step) { /*@call counter step @*/ static i16 seq = 7; seq += step; return seq; }

void main(void)
{
    i16 n;
    acc = 0;
    sink = (i16)nest(4);
    sink = pick(5);
    sink = pick(1);
    sink = depth(3);
    sink = e5(-1, 'x', 65553L, 12);
    for (n = 0; n < 3; n++) acc += chain(xs[n]);
    fsink = scale(1.5f, 3);
    sink = neg8(-5);
    sink = (i16)swap16(0x1234);
    sink = counter(3) + counter(-20);
    acc += heads_for(40, 3);
    acc += heads_while(3);
    sink = heads_if(5);
    sink = (i16)gcd(1071, 462);
}
