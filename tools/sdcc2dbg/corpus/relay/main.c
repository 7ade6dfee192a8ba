#include "relay.h"

struct got got;
signed char result;

/* Called twice: sdcc sets gap and total before main runs, and each call
   finds what the one before left. */
signed char feed(signed char x)
{
    static signed char gap = -1;
    static int total = 1000;

    got.gap = gap;
    got.total = total;
    gap += x; /*@1,2 gap=got.gap total=got.total @*/
    total += gap;
    return gap;
}

void main(void)
{
    result = feed(3);
    result = feed(4);
    result = (signed char)link_send(7);
    result = (signed char)link_send(9);
}
