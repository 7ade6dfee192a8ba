/* Const tables of numbers and of function pointers, laid in the code
   area; every result is summed, so a table read wrong changes the sums. */
#include "consts.h"

const unsigned char tab[4] = {1, 2, 3, 4};
const u16 words[3] = {0x1234, 0x00FF, 0xA55A};
const byte_op ops[3] = {id, inc, id};
unsigned char s;
u16 w;

void main(void)
{
    unsigned char i, r;
    u16 v;
    for (i = 0; i < 4; i++) {
        r = id(tab[i]);                               /*@leave r@*/
        s += r;
    }
    for (i = 0; i < 2; i++) {
        v = twice(tab[i] + (unsigned char)words[i]);  /*@leave v@*/
        w += v;
    }
    nothing();                                        /*@leave@*/
    for (i = 0; i < 3; i++) {
        r = ops[i](tab[i]);                           /*@leave r@*/
        s += r;
        v = apply(i, tab[i + 1]);                     /*@leave v@*/
        w += v;
    }
}
