/* Each function but the last two ends in a call of itself, written in the
   layouts sdcc records differently: the jump back stands under the closing
   brace's line when the call's statement has lines of its own, under the
   call's line when the function is one line. The second argument is worked
   out by sdcc's library (% and /, whose result no type record places) or by
   a function of the program. spin and wander go round a loop instead, whose
   head is their first instruction, and change b on one way round only; the
   jump back stands under the line before the loop's end, whose comment
   names a call the code does not make (spin), or under the closing brace
   after it (wander). */
#include "tails.h"

static u16 rem16(u16 a, u16 b)
{
    while (a >= b)
        a -= b;
    return a;
}

u16 gcd_rec(u16 a, u16 b)
{ /*@call gcd_rec a b @*/
    if (b == 0)
        return a;
    return gcd_rec(b, a % b);
}

u16 quotients(u16 a, u16 b)
{ /*@call quotients a b @*/
    if (b == 0)
        return a;
    return quotients(b, a / b);
}

u16 gcd_own(u16 a, u16 b)
{ /*@call gcd_own a b @*/
    if (b == 0)
        return a;
    return gcd_own(b, rem16(a, b));
}

u16 gcd_split(u16 a, u16 b)
{ /*@call gcd_split a b @*/
    if (b == 0)
        return a;
    return gcd_split(b,
                     a % b);
}

u16 halvings(u16 a, u16 b)
{ /*@call halvings a b @*/
    if (b < 2)
        return a;
    return halvings(a + 1,
                    b / 2);
}

u16 gcd_own_split(u16 a, u16 b)
{ /*@call gcd_own_split a b @*/
    if (b == 0)
        return a;
    return gcd_own_split(
        b,
        rem16(a, b));
}

u16 gcd_line(u16 a, u16 b) { /*@call gcd_line a b @*/ if (b == 0) return a; return gcd_line(b, a % b); }

u16 spin(u16 a, u16 b)
{
    for (;;) { /*@loop spin a b @*/
        if (a >= 14)
            break;
        if (a & 1)
            b -= 3;
        a++;  /* round the loop: not return spin(a + 1, b); */
    }
    return b + 1;
}

u16 wander(u16 a, u16 b)
{
    for (;;) { /*@loop wander a b @*/
        if (a >= 14)
            break;
        if (a & 1)
            b -= 3;
        a++;  /* round the loop: not return wander(a + 1, b); */
    }
    return b;
}
