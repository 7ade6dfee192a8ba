/* The functions whose variables the debugger casts. sdcc keeps detune in
   L and level in HL, where they came, until the code loads the register
   with something else; span, a long in two pairs, is known only at the
   first instruction; steps and k stay in the caller's stack area; w is
   still in HL at nudge's first instruction and in its frame slot after. */
#include "casts.h"

static u8 last_idx;
static i16 last_level;

i16 wave_at(u8 phase_hi, i8 detune)
{ /*@call wave_at phase_hi detune @*/
    u8 i = (u8)(phase_hi + detune) & 63;
    /*@line phase_hi detune i @*/ last_idx = i;
    /*@line detune i @*/ out = table[i];
    /*@line detune i @*/ return out + 1;
}

i16 ramp(i16 level, u8 steps)
{ /*@call ramp level steps @*/
    i16 peak = level + steps;
    /*@line level steps peak @*/ last_level = level;
    /*@line level steps peak @*/ out = table[steps & 63] - peak;
    /*@line level steps peak @*/ last_level += out;
    return peak;
}

i32 stretch(i32 span, i8 k)
{ /*@call stretch span k @*/
    i32 wide = span + k;
    /*@line span k wide @*/ out = (i16)wide;
    /*@line span k wide @*/ return wide * 2;
}

static void bump(i16 *p) { *p += 3; }

i16 nudge(i16 w)
{ /*@call nudge w @*/
    bump(&w);
    /*@line w @*/ return w + out;
}
