/* The logger's main loop, run once over each channel. */
#include "logger.h"

/* Calls each logger routine once with fixed arguments, keeping the results in globals a debugger
   can check. */
float level[3];
i16 scaled[3];
u32 product;
u8 text[12];
struct flags fl = {0, 0, 30};
i16 results[4];

void main(void)
{
    u8 k;
    struct cmd c = {4, 10};
    float smooth = 27.25f;
    for (k = 0; k < 3; k++) {
        /* For k=0: (366 - 12) * 0.125 - 20 gives 24.25. */
        level[k] = fconv(366 + 100 * k, &cal[k]);
        smooth = blend(smooth, 28.25f + k, 2);
        scaled[k] = scale(184 - 200 * k, 1000L, 3);
    }
    total = twice(100000L, 7) + mean3(-70000L, 5, 1234567L);
    product = wide(300, 500);
    sink = fib(6);
    sink = gcd_rec(1071, 462);
    results[0] = apply(0, 6, 7);
    results[1] = apply(1, 6, 7);
    results[2] = apply(2, -6, 7);
    results[3] = q_push(&c);
    c.op = 9;
    c.line = -300;
    q_push(&c);
    text[0] = put_field(text + 1, 'T', -123);
    sink += tick_plain(0x1234) + tick_seeded(0x1234) + tick_seeded(0x0100);
    sink += block_sum(7, 110);
    arm(&fl, 2);
    /* count starts at 30 in five bits, so this second arm wraps it from 31 to 0. */
    arm(&fl, 3);
    (void)smooth;
}
