/* Calls each function with values whose casts differ from the values:
   negative ones, ones past a char's range and past an int's. */
#include "casts.h"

volatile i16 out;
u8 table[64];

void main(void)
{
    u8 n;
    for (n = 0; n < 64; n++) table[n] = (u8)(n * 3 + 1);
    out = wave_at(30, -20);
    out = wave_at(200, 90);
    out = ramp(-300, 200);
    out = ramp(1000, 7);
    out += (i16)stretch(-100000L, -3);
    out += (i16)stretch(70000L, 100);
    out = nudge(-1234);
    out = nudge(300);
}
