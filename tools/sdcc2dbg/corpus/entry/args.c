/* The functions whose arguments the debugger reads at their first
   instruction. */
#include "entry.h"

char one_char(char c)
{
    seen.c = c;
    keep(c);
    return c + 1;
}

int one_int(int v)
{
    seen.i = v;
    keep(v);
    return v * 3;
}

long one_long(long l)
{
    seen.l = l;
    keep((int)l);
    return l + seen.l;
}

int one_pointer(struct unit *p)
{
    seen.p = p;
    keep(p->set);
    return p->set + 1;
}

int two_char_int(char c, int v)
{
    seen.c = c;
    seen.i = v;
    keep(v);
    return c + v;
}

int two_chars(char a, char b)
{
    seen.c = a;
    keep(b);
    return a - b;
}

long two_long_int(long l, int v)
{
    seen.l = l;
    seen.i = v;
    keep(v);
    return l + v;
}

int three(char c, int v, long l)
{
    seen.c = c;
    seen.i = v;
    seen.l = l;
    keep(v);
    return c + v + (int)l;
}

int four(struct unit *p, char c, long l, int v)
{
    seen.p = p;
    seen.c = c;
    seen.l = l;
    seen.i = v;
    keep(p->set);
    return v + c;
}

/* Its arguments live in its frame: their addresses are taken. */
int in_frame(int a, char c, long l)
{
    keep_address(&a);
    keep_address(&c);
    keep_address(&l);
    seen.i = a;
    seen.c = c;
    seen.l = l;
    return a + c;
}

/* A long and a char and an int passed in registers, kept in the frame. */
long in_frame_long(long l)
{
    keep_address(&l);
    seen.l = l;
    return l + 1;
}

int in_frame_two(char c, int v)
{
    keep_address(&c);
    keep_address(&v);
    seen.c = c;
    seen.i = v;
    return v - c;
}

/* A frame larger than an 8-bit offset reaches. */
int large(int n, char fill)
{
    char buf[300];
    int i;
    for (i = 0; i < 300; i++)
        buf[i] = fill + (char)i;
    seen.i = n;
    seen.c = fill;
    keep(buf[n]);
    return buf[n + 1];
}

/* A frame whose start keeps the pointer where the caller passed it: the
   first statement's code moves it to where it lives. */
int step(struct unit *d, char temp)
{
    int err = d->set - temp;
    if (err > 5)
        seen.l += err;
    seen.p = d;
    return err;
}

/* A frame of one byte, made by DEC SP. */
char q_push(char c, struct queue *q)
{
    q->items[q->n & 7] = c;
    q->n++;
    seen.c = c;
    return q->n;
}

/* No start, and the first argument used where the caller passed it: A, or
   HL for an int (the debug information says C, BC or DE). */
unsigned char bare_sum(unsigned char a, unsigned char b)
{
    return a + b;
}

unsigned char bare_keep(unsigned char a)
{
    seen.c = a;
    return a ^ 3;
}

unsigned char bare_pick(int x)
{
    return codes[x];
}

int bare_index(int x, int y)
{
    return words[x] + y;
}

/* HL goes to DE and back before the code reads it. */
int bare_word(int i)
{
    return words[i];
}

unsigned char bare_mix(unsigned char a, int y)
{
    return a + y;
}
