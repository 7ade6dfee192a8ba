/* A ring of commands, a text field and a table of handlers. */
#include "logger.h"

static struct cmd ring[4];
static u8 used, head;

u8 q_count(void) { return used; }

static u8 q_full(void) { return q_count() >= 4; }

u8 q_push(const struct cmd *c)
{ /*@call q_push c->op c->line @*/ if (q_full()) return 0; ring[head] = *c; head = (head + 1) & 3; used++; return 1; }

u8 put_field(u8 *d, u8 tag, i16 v)
{ /*@call put_field *d tag v @*/
    u16 u = v < 0 ? -v : v;
    u8 n = 0;
    *d++ = tag;
    do {
        /*@line u n tag @*/ *d++ = '0' + u % 10;
        u /= 10;
        n++;
    } while (u);
    *d = 0;
    return n;
}

static i16 h_add(i16 a, i16 b) { /*@call h_add a b @*/ return a + b; }
static i16 h_sub(i16 a, i16 b) { /*@call h_sub a b @*/ return a - b; }
static i16 h_mix(i16 a, i16 b) { /*@call h_mix a b @*/ return (i16)(a * 3 - b); }

static i16 (*const handlers[3])(i16, i16) = {h_add, h_sub, h_mix};

i16 run_op(i16 (*f)(i16, i16), i16 a, i16 b) { /*@call run_op a b @*/ return f(a, b); }

i16 apply(u8 which, i16 a, i16 b)
{ /*@call apply which a b @*/
    return run_op(handlers[which % 3], a, b);
}
