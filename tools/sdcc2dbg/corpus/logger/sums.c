/* Long sums, a product of two words, a recursion, and one that sdcc makes
   a jump back to its first instruction once its library has worked out
   an argument. */
#include "logger.h"

i32 total;

i32 twice(i32 v, i16 add) { /*@call twice v add @*/ return v * 2 + add; }

static u32 mul16(u16 a, u16 b) { /*@call mul16 a b @*/ return (u32)a * b; }

u32 wide(u16 a, u16 b)
{ /*@call wide a b @*/
    u32 p = mul16(a, b);
    return p + 1;
}

u16 fib(u8 n)
{ /*@call fib n @*/
    u16 r;
    if (n < 2)
        return n;
    r = fib(n - 1);
    /*@line n @*/ r += fib(n - 2);
    return r;
}

i32 mean3(i32 a, i32 b, i32 c)
{ /*@call mean3 a b c @*/
    i32 s = a + b;
    /*@line a b c s @*/ s += c;
    return s / 3;
}

u16 gcd_rec(u16 a, u16 b) { /*@call gcd_rec a b @*/ if (b == 0) return a; return gcd_rec(b, a % b); }
