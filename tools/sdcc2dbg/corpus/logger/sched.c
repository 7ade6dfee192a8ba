/* The scheduler's tasks: two the same but for their static's initial value
   (the second sets it up, so sdcc records it twice), a block of more than a
   hundred bytes on the stack, and bit fields. */
#include "logger.h"

u16 sink;

static void use(u16 v) { sink += v; }

u8 tick_plain(u16 tick)
{ /*@call tick_plain tick @*/
    static u8 seq;
    u8 ch, good = 0;
    for (ch = 0; ch < 3; ch++) {
        use(tick + seq + ch);
        /*@line tick good seq @*/ good += ch;
    }
    seq += 3;
    return good;
}

u8 tick_seeded(u16 tick)
{ /*@call tick_seeded tick @*/
    static u8 seq = 7;
    u8 ch, good = 0;
    for (ch = 0; ch < 3; ch++) {
        use(tick + seq + ch);
        /*@line tick good seq @*/ good += ch;
    }
    seq += 3;
    return good;
}

u16 block_sum(u8 seed, u16 len)
{ /*@call block_sum seed len @*/
    u8 buf[120];
    u16 i, sum = 0;
    for (i = 0; i < len; i++)
        buf[i] = (u8)(seed + i * 3);
    for (i = 0; i < len; i++) {
        /*@line seed len sum buf[i] @*/ sum += buf[i];
    }
    return sum;
}

u8 arm(struct flags *f, u8 channel)
{ /*@call arm channel f->count @*/
    f->armed = 1;
    f->channel = channel;
    /*@line channel f->armed f->channel f->count @*/ f->count++;
    return f->count;
}
