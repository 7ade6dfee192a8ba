/* The ring buffer. */
#include "sensor.h"

void ring_put(struct ring *r, unsigned int raw, signed char offset, unsigned long stamp)
{
    struct reading *slot = &r->slot[r->head];
    slot->raw = raw;
    slot->offset = offset;
    slot->stamp = stamp;
    r->head = (r->head + 1) % RING_SIZE;
    if (r->used < RING_SIZE)
        r->used++;
    got.raw = raw;
    got.stamp = stamp;
    got.offset = offset;
    got.used = r->used;
    slot->stamp = stamp + 0; /*@1,2,3 raw=got.raw stamp=got.stamp offset=got.offset r->used=got.used @*/
}

long ring_mean(const struct ring *r)
{
    long sum = 0;
    unsigned char i;
    for (i = 0; i < r->used; i++)
        sum += (long)r->slot[i].raw + r->slot[i].offset;
    got.mean = sum / r->used;
    return sum / r->used; /*@4 sum/r->used=got.mean i=got.used @*/
}

/* Recursion with every argument on the stack. */
unsigned int fib(int n)
{
    if (n < 2) {
        got.fib_n = n;
        return n; /*@5,6,7 n=got.fib_n @*/
    }
    return fib(n - 1) + fib(n - 2);
}
