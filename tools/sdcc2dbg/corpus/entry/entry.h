/* The entry program: functions of one to four arguments of mixed sizes
   (char, int, long, pointer), with and without a frame (the first ones
   have no start of their own: no frame, no instruction before their first
   line but the moves of their arguments), one with a large frame, each
   called from main with known values and leaving what it took in `seen`.
   The bare ones have no start either, and sdcc's peephole optimiser took
   out the move its register allocator wanted (`ld c, a`): their code works
   on the arguments where the caller passed them, while the debug
   information names the register of the move. */
#ifndef ENTRY_H
#define ENTRY_H

struct unit {
    int set;
    char name[4];
};

struct queue {
    unsigned char n;
    char items[8];
};

struct seen {
    char c;
    int i;
    long l;
    struct unit *p;
    int sum;
};

extern struct seen seen;
extern struct unit unit;
extern struct queue queue;
extern unsigned char codes[8];
extern int words[8];

void keep(int v);
void keep_address(void *p);

char one_char(char c);
int one_int(int v);
long one_long(long l);
int one_pointer(struct unit *p);
int two_char_int(char c, int v);
int two_chars(char a, char b);
long two_long_int(long l, int v);
int three(char c, int v, long l);
int four(struct unit *p, char c, long l, int v);
int in_frame(int a, char c, long l);
long in_frame_long(long l);
int in_frame_two(char c, int v);
int large(int n, char fill);
int step(struct unit *d, char temp);
char q_push(char c, struct queue *q);
unsigned char bare_sum(unsigned char a, unsigned char b);
unsigned char bare_keep(unsigned char a);
unsigned char bare_pick(int x);
int bare_index(int x, int y);
int bare_word(int i);
unsigned char bare_mix(unsigned char a, int y);

#endif
