/* Variables declared again in inner blocks: each name means the variable
   whose block holds the line. */
#include "scopes.h"

i32 acc;

static void bump(i32 *p, i32 x) { *p += x; acc += x; }

i32 nest(i16 k)
{ /*@call nest k ; v @*/
    i32 v = 100;
    i16 i;
    for (i = 0; i < k; i++) {
        i32 v = (i32)i + i + i;
        /*@line v i k @*/ bump(&v, 1);
        if (i & 1) {
            i16 v = i + 40;
            /*@line v i @*/ acc += v;
        }
        /*@line v i @*/ acc += v;
    }
    /*@line v k @*/ bump(&v, acc);
    return v;
}

i16 pick(i16 k)
{ /*@call pick k @*/
    i16 r = k + 1;
    if (k > 2) {
        i16 r = k + k;
        /*@line r @*/ sink = r;
    } else {
        i16 r = k - 7;
        /*@line r @*/ acc += r;
    }
    /*@line r @*/ return r + sink;
}

i16 depth(i16 n)
{ /*@call depth n @*/
    i16 r = n;
    if (n > 0) {
        i16 r = depth(n - 1) + 1;
        /*@line r @*/ acc += r;
        sink = r;
    }
    /*@line r @*/ return r + sink;
}
