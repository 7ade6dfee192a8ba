/* Each function called three times with other arguments (from tables: the
   program computes nothing with sdcc's library), its result kept. */
#include "results.h"

char rc;
signed char rsc;
unsigned char ruc;
i16 ri;
u16 ru;
i32 rl;
u32 rul;
float rf;

static const char word[] = "trace";
static const i16 ints[3] = {-300, -50, 1000};
static const u16 words[3] = {0x1234, 0x5334, 0x9434};
static const i32 longs[3] = {70000L, 20000L, -30000L};
static const float floats[3] = {3.0f, 0.5f, -2.0f};

void main(void)
{
    unsigned char k;
    for (k = 0; k < 3; k++) {
        rc = next_char('A' + k);                      /*@result next_char byte rc@*/
        rsc = difference(k, 5);                       /*@result difference byte rsc@*/
        ruc = high_byte(words[k]);                    /*@result high_byte byte ruc@*/
        ri = weighted(ints[k], 7);                    /*@result weighted word ri@*/
        ru = flip(words[k]);                          /*@result flip word ru@*/
        rl = widen('x' + k, ints[k], longs[k]);       /*@result widen long rl@*/
        rul = doubled(0x7FFFFF00ul + k, k);           /*@result doubled ulong rul@*/
        rf = pick(floats[k], 2.5f, k & 1);            /*@result pick float rf@*/
        store(k);                                     /*@result store void@*/
        ri = next_count();                            /*@result next_count word ri@*/
        rl = offset();                                /*@result offset long rl@*/
        rf = level();                                 /*@result level float rf@*/
        rc = first_of(word + k);                      /*@result first_of byte rc@*/
        ri = sum_of(k + 1, 30, -40, 500);             /*@result sum_of word ri@*/
        ru = common(words[k] & 0xFF, 12 + k);         /*@result common word ru@*/
        ri = twice_plus(ints[k]);                     /*@result twice_plus word ri@*/
    }
}
