/* Blocks and loops that declare again the name of a global or of a file
   static: the name means the block's variable inside the block only. */
#include "decls.h"

int g = 1000;
static int s = 2000;
int count = 3000;
static int gain = 3;
volatile int master_sum;

int shade(int n)
{ /*@call shade n @*/
/*@line g s count n @*/    sink = n;
    {
        volatile int g = n * 3;
        volatile int s = n * 4;
/*@line g s n @*/        sink = g + s;
    }
/*@line g s count @*/    sink = g + s;
    for (int count = 0; count < n; count++) {
/*@line count @*/        sink += count;
    }
/*@line count g s @*/    sink = count;
    return n;
}

void energy(u8 n)
{ /*@call energy n ; i @*/
    u8 i;
    master_sum -= n;
    for (i = 0; i < n; i++) {
        i8 gain = (i8)(-(int)i * 5);
/*@line gain i @*/        master_sum += gain;
    }
/*@line gain master_sum @*/    master_sum += gain;
}

void shade_run(void)
{
    sink = shade(5);
    energy(4);
}
