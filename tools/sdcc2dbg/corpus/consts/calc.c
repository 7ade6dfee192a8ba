/* The functions the tables reach. id and nothing are one RET each. */
#include "consts.h"

unsigned char id(unsigned char x)
{ /*@enter id x@*/
    return x;
}

void nothing(void)
{ /*@enter nothing@*/
}

unsigned char inc(unsigned char x)
{ /*@enter inc x@*/
    return x + 1;
}

u16 twice(unsigned char x)
{ /*@enter twice x@*/
    return x * 2;
}

/* Calls through a const table of function pointers. */
static const byte_op fns[3] = {id, inc, id};
static const unsigned char adds[3] = {1, 2, 3};

u16 apply(unsigned char k, unsigned char x)
{ /*@enter apply k x@*/
    unsigned char r;
    r = fns[k](x);                                    /*@leave r@*/
    return r + adds[k];
}
