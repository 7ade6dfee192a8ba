/*
 * deliver stores each byte sent in a four-slot queue and counts it, and link_send returns that
 * count plus one.
 */
#include "relay.h"

static unsigned char queue[4];

/* file-static: only link_send calls it */
static unsigned char deliver(unsigned char b)
{
    static unsigned char count = 0x10;

    got.count = count;
    count++; /*@3,4 count=got.count @*/
    queue[count & 3] = b;
    return count;
}

unsigned char link_send(unsigned char b)
{
    return deliver(b) + 1;
}
