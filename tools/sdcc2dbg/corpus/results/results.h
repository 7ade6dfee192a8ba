/* Functions of every result type that G's call trace shows, for its check
   against a host compiler: main calls each of them, and a comment
   "@result NAME SHOWN VAR" on the line of a call of NAME names the variable
   that took its result and how the trace shows one (byte, word, long,
   ulong or float; void for none). The types below give the target's widths
   on the host too; char is unsigned on both. */
#ifndef RESULTS_H
#define RESULTS_H

#ifdef __SDCC
typedef int i16;
typedef unsigned int u16;
typedef long i32;
typedef unsigned long u32;
#else
#include <stdint.h>
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
#endif

extern volatile i16 sink;
extern float levels[4];

char next_char(char c);
signed char difference(signed char a, signed char b);
unsigned char high_byte(u16 w);
i16 weighted(i16 a, i16 b);
u16 flip(u16 a);
i32 widen(char a, i16 b, i32 c);
u32 doubled(u32 a, unsigned char carry);
float pick(float a, float b, unsigned char second);
void store(i16 n);
i16 next_count(void);
i32 offset(void);
float level(void);
char first_of(const char *s);
i16 sum_of(i16 count, ...);
u16 common(u16 a, u16 b);
i16 plus_one(i16 x);
i16 twice_plus(i16 x);

#endif
