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
    for (k = 0; k < 3; k++)
        ring_put(&ring, 1000 + k * 7, (signed char)(k - 1), clock + k);
    mean = ring_mean(&ring);
    got.level = levels[1][0];
    got.fib = fib(3);
    phase = DONE;
    clock = mean; /*@8 mean=got.mean phase=2 levels[1][0]=got.level ring.slot[2].raw=got.raw @*/
}
