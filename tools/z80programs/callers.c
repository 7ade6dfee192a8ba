/* Frames for the backtrace and watch windows. twice, on one line, is
   called by ends, where the call ends its line's code (its return address
   is the first byte of the next line's), and by middle from the middle of
   a line's code. sweep keeps a block in its loop that declares v again;
   its parameters (passed on the stack), its locals and the block's v live
   in its frame. */
struct level {
    int level;
    int spare;
};

struct level tank;
int seen;

static int twice(int x) { return x + x; }

int ends(int a)
{
    seen = a;
    twice(a + 1);
    return seen;
}

int middle(int a)
{
    seen = twice(a) + 3;
    return seen;
}

int sweep(struct level *t, int rounds) __sdcccall(0)
{
    volatile int v = 7;
    volatile int sum = 0;
    volatile int r;
    for (r = 0; r < rounds; r++) {
        volatile int v = t->level + r;
        sum += v;
        t->level += 2;
    }
    return sum + v;
}

void main(void)
{
    tank.level = 640;
    seen = ends(5);
    seen = middle(7);
    seen += sweep(&tank, 3);
}
