/* The functions, one or two of each result type; the one-line ones return
   from the line they start on. They call no support routine of sdcc's
   library (long multiplication, float arithmetic), whose calling convention
   is the default one only. */
#include <stdarg.h>

#include "results.h"

volatile i16 sink;
float levels[4] = {0.5f, -1.25f, 300000.0f, 7.75f};

char next_char(char c) { return c + 1; }

signed char difference(signed char a, signed char b) { return a - b; }

unsigned char high_byte(u16 w) { return w >> 8; }

i16 weighted(i16 a, i16 b)
{
    i16 r = a + a + a - b;
    sink = r;
    return r;
}

u16 flip(u16 a) { return a ^ 0xF00Fu; }

i32 widen(char a, i16 b, i32 c)
{
    i32 r = c + b;
    sink = a;
    return r;
}

u32 doubled(u32 a, unsigned char carry)
{
    u32 r = a + a + carry;
    sink = carry;
    return r;
}

float pick(float a, float b, unsigned char second)
{
    sink = second;
    return second ? b : a;
}

void store(i16 n) { sink = n; }

/* no parameters */
i16 next_count(void)
{
    static i16 count = 40;
    count += 3;
    return count;
}

i32 offset(void) { return -70000L + sink; }

float level(void) { return levels[sink & 3]; }

char first_of(const char *s) { return s[0]; }

/* variable arguments: every one on the stack, in either calling convention */
i16 sum_of(i16 count, ...)
{
    va_list ap;
    i16 total = 0;
    va_start(ap, count);
    while (count-- > 0)
        total += va_arg(ap, int);
    va_end(ap);
    return total;
}

/* a loop that sdcc begins at the function's first instruction: one call */
u16 common(u16 a, u16 b)
{
    while (a != b) {
        if (a > b)
            a -= b;
        else
            b -= a;
    }
    return a;
}

/* twice_plus ends by jumping to plus_one, which returns for both */
static i16 add_two(i16 x)
{
    i16 r = x + 2;
    sink = r;
    return r;
}
i16 plus_one(i16 x) { return add_two(x) - 1; }
i16 twice_plus(i16 x) { return plus_one(x + x); }
