/* The ring buffer. */
#include "sensor.h"

void ring_put(struct ring *r, unsigned int raw, signed char offset, unsigned long stamp)
{
    struct reading *slot = &r->slot[r->head];
    slot->raw = raw;
    slot->offset = offset;
    slot->stamp = stamp;
    /* The mask wraps head because RING_SIZE is a power of two: from 7, (7 + 1) & 7 = 0. */
    r->head = (r->head + 1) & (RING_SIZE - 1);
    /* used stops at RING_SIZE, and later puts overwrite slots from head onward. */
    if (r->used < RING_SIZE)
        r->used++;
    got.raw = raw;
    got.stamp = stamp;
    got.offset = offset;
    got.used = r->used;
    keep(stamp, raw + offset); /*@1,2,3 raw=got.raw stamp=got.stamp offset=got.offset r->used=got.used @*/
}

long ring_sum(const struct ring *r)
{
    long sum = 0;
    unsigned char i;
    const struct reading *slot = r->slot;
    /* Walks the first used slots from slot[0], whatever head is. */
    for (i = 0; i < r->used; i++, slot++)
        sum += (long)slot->raw + slot->offset;
    got.mean = sum;
    keep(sum, i); /*@4 sum=got.mean i=got.used @*/
    return sum;
}

void keep(long a, int b)
{
    /* Adds every kept pair into got.level, so the total grows across all calls. */
    got.level += (int)a + b;
}

/* Recursion with every argument on the stack. */
unsigned int fib(int n)
{
    if (n < 2) {
        got.fib_n = n;
        keep(n, n); /*@5,6,7 n=got.fib_n @*/
        return n;
    }
    /* fib(3) reaches the n < 2 branch three times (n = 1, 0, 1) and returns 2. */
    return fib(n - 1) + fib(n - 2);
}
