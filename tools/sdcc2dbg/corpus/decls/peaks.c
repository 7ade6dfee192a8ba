/* A module of several functions, one of which takes a parameter that it
   copies at once and keeps nowhere, before one it keeps in a register. */
#include "decls.h"

static i16 row0[2] = {30, -4};
static i16 row1[2] = {209, 8};
static i16 row2[2] = {-17, 5};
static i16 *rows[3] = {row0, row1, row2};

static i16 first_of(i16 *row) { /*@call first_of row[0] row[1] @*/ return row[0]; }

u8 count_above(i16 **pp, u8 n, i16 limit)
{ /*@call count_above pp[0][0] n limit ; c @*/
    u8 c = 0;
    while (n--)
        if (first_of(*pp++) > limit)
            c++;
    return c;
}

i16 walk_peak(i16 **pp, u8 *where)
{ /*@call walk_peak pp[1][0] *where ; best n @*/
    i16 best = -32768;
    u8 n;
    for (n = 0; n < 3; n++) {
        if (pp[n][0] > best) {
            best = pp[n][0];
            *where = n;
        }
    }
    return best;
}

void peaks_run(void)
{
    u8 where = 9;
    sink = walk_peak(rows, &where);
    sink += where;
    sink += count_above(rows, 3, 10);
}
