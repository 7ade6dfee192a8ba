/* The sensor program. */
#include "sensor.h"

struct results got;
struct ring ring;
enum state phase;
unsigned long clock = 0x10000UL;
int levels[2][2] = { { 1, 2 }, { 3, 4 } };

void main(void)
{
    unsigned char k;
    long mean;
    phase = SAMPLING;
    /* Puts three readings: raw 1000, 1008 and 1016 with offsets -1, 0 and 1, stamped clock to
       clock + 2. */
    for (k = 0; k < 3; k++)
        ring_put(&ring, 1000 + (k << 3), (signed char)(k - 1), clock + k);
    /* These three readings sum to 999 + 1008 + 1017 = 3024. */
    mean = ring_sum(&ring);
    got.fib = fib(3);
    phase = DONE;
    keep(mean, levels[1][0]); /*@8 mean=got.mean phase=(uchar)4 levels[1][0]=(int)3 ring.slot[2].raw=got.raw @*/
}
