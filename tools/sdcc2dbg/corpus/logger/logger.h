/* A three-channel data logger: calibration in float, sums in long, a queue
   of commands, a table of handlers and a scheduler whose tasks keep
   initialised static locals. The same sources build on the host (the
   types below give the target's widths there), so that what a host
   compiler computes checks what the debugger shows: a comment
   "@call NAME expr ..." after a function's opening brace names what its
   arguments are at the function's first instruction, one "@line expr ..."
   at the start of a line what the expressions are when the line is
   reached. */
#ifndef LOGGER_H
#define LOGGER_H

#ifdef __SDCC
typedef signed char i8;
typedef unsigned char u8;
typedef int i16;
typedef unsigned int u16;
typedef long i32;
typedef unsigned long u32;
#else
#include <stdint.h>
typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
#endif

struct fcal {
    float gain;
    float offset;
    i16 zero;
};

struct cmd {
    u8 op;
    i16 line;
};

struct flags {
    u16 armed : 1;
    u16 channel : 2;
    u16 count : 5;
};

extern struct fcal cal[3];
extern u16 sink;
extern i32 total;

/* cal.c */
float fconv(u16 code, const struct fcal *c);
float blend(float prev, float x, u8 shift);
i16 scale(i16 v, i32 mul, u8 sh);

/* sums.c */
i32 twice(i32 v, i16 add);
u32 wide(u16 a, u16 b);
u16 fib(u8 n);
u16 gcd_rec(u16 a, u16 b);
i32 mean3(i32 a, i32 b, i32 c);

/* queue.c */
u8 q_push(const struct cmd *c);
u8 q_count(void);
u8 put_field(u8 *d, u8 tag, i16 v);
i16 apply(u8 which, i16 a, i16 b);

/* sched.c */
u8 tick_plain(u16 tick);
u8 tick_seeded(u16 tick);
u16 block_sum(u8 seed, u16 len);
u8 arm(struct flags *f, u8 channel);

#endif
