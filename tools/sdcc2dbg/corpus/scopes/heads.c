/* The head of a for, a while and an if whose '{' opens a block that
   declares a name again: the head is the enclosing block's code, so there
   the name means the enclosing block's variable ("@head NAME" at the start
   of such a line). Each function runs once. gcd ends in calls of itself,
   which sdcc makes jumps back to its first instruction. */
#include "scopes.h"

i32 heads_for(i16 setpoint, i16 cycles)
{ /*@call heads_for setpoint cycles @*/
    i16 v; i16 i; i32 total = 0;
    v = setpoint >> 2;
    /*@head v @*/ for (i = 0; i < cycles; i++) {
        i32 v;
        v = (i32)half(setpoint) + i;
        /*@line v i @*/ total += v;
    }
    /*@line v total @*/ return total + v;
}

i32 heads_while(i16 n)
{ /*@call heads_while n @*/
    i16 v = n + 3;
    i32 total = 0;
    i16 m = n;
    /*@head v @*/ while (m > 0) {
        i32 v = (i32)m << 4;
        /*@line v @*/ total += v;
        m--;
    }
    /*@line v total @*/ return total + v;
}

i16 heads_if(i16 k)
{ /*@call heads_if k @*/
    i16 v = k - 2;
    /*@head v @*/ if (v > 0) {
        i32 v = (i32)k << 8;
        /*@line v @*/ acc += v;
    }
    /*@line v @*/ return v;
}

static u16 rem16(u16 a, u16 b) { while (a >= b) a -= b; return a; }

u16 gcd(u16 a, u16 b) { /*@call gcd a b @*/ if (b == 0) return a; return gcd(b, rem16(a, b)); }
