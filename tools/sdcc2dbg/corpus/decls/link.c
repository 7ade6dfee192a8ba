/* A frame decoder's pieces: each function after a helper of one line or
   after a prototype that names its parameters. */
#include "decls.h"

u16 data_sum;
u8 frame[6] = {1, 2, 3, 4, 5, 6};
static u8 ages[4];

static u8 lo8(u16 v) { /*@call lo8 v @*/ return v & 0xFF; }
static u8 hi8(u16 v) { /*@call hi8 v @*/ return v >> 8; }

static void on_data(const u8 *p, u8 n)
{ /*@call on_data p[0] p[1] n ; k @*/
    u8 k;
    for (k = 0; k < n; k++)
        data_sum += p[k];
}

static i16 mix(i16 gain, u8 shift);
static i32 span(i16 lo, i32 scale, i16 hi);

void txq_age(void)
{ /*@call txq_age ; k @*/
    u8 k;
    for (k = 0; k < 4; k++)
        ages[k] += k;
}

static void idle(void) { }

static i16 mix(i16 gain, u8 shift)
{ /*@call mix gain shift ; acc @*/
    i16 acc = gain;
    acc >>= shift;
    return acc + 1;
}

static i32 span(i16 lo, i32 scale, i16 hi)
{ /*@call span lo scale hi @*/
    i32 r = scale;
    r += hi - lo;
    return r;
}

void link_run(void)
{
    u8 n;
    idle();
    n = lo8(0x104);
    on_data(frame, n);
    n = hi8(0x0203);
    on_data(frame + 2, n);
    txq_age();
    sink = mix(-800, 3);
    n = lo8(0x1F0);
    sink = mix(n, 2);
    lsink = span(-5, 100000L, 7);
}
