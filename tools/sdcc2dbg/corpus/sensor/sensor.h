/* Samples of a sensor in a ring buffer, summed in long arithmetic; built
   with every parameter on the stack. The program multiplies and divides
   nothing: sdcc's library does that in sdcc's default calling convention,
   which a build with --sdcccall 0 does not call it in. */
#define RING_SIZE 8

enum state { IDLE, SAMPLING = 3, DONE };

struct reading {
    signed char offset;
    unsigned int raw;
    unsigned long stamp;
};

struct ring {
    struct reading slot[RING_SIZE];
    unsigned char head;
    unsigned char used;
};

struct results {
    unsigned int raw;
    unsigned long stamp;
    signed char offset;
    long mean;
    int level;
    unsigned char used;
    int fib_n;
    unsigned int fib;
};
extern struct results got;

void ring_put(struct ring *r, unsigned int raw, signed char offset, unsigned long stamp);
long ring_sum(const struct ring *r);
void keep(long a, int b);
unsigned int fib(int n);
