/* Parameters and locals for sdcc2dbg's tests: functions of one to four
   parameters of mixed types, which sdcc passes in registers or on the stack
   by its calling convention, with locals in registers, on the stack and
   static, and a nested block. main calls each so that none is dropped. */
struct pair {
    int a;
    int b;
};

struct pair shared;
long sum;

static int twice(int v)
{
    return v + v;
}

int one(char c)
{
    return c + 1;
}

int two(int x, int y)
{
    return x * y - x;
}

long three(char c, int i, long l)
{
    static int calls;
    calls++;
    return c + i + l + calls;
}

int four(struct pair *p, char c, long l, int i)
{
    int k;
    char buf[5];
    buf[0] = c;
    buf[1] = (char)i;
    k = p->a + buf[0] + buf[1];
    {
        int inner = k * 3;
        p->b += inner + (int)l;
    }
    return k;
}

/* Parameters sdcc keeps in no register it can name: one the function never
   reads, and a long it keeps in two register pairs. */
#pragma disable_warning 85
int ignore_first(int unused, int used)
{
    return used * 3;
}

long hold(long v, int unused)
{
    return v + 1;
}

/* sdcc numbers a function's blocks after what comes before it: a function
   of one line, a prototype that names its parameters. */
static unsigned char lo8(unsigned int v) { return v & 0xFF; }
static void on_data(const unsigned char *p, unsigned char n);
unsigned int data_sum;
static void on_data(const unsigned char *p, unsigned char n)
{
    unsigned char k;
    for (k = 0; k < n; k++)
        data_sum += p[k];
}

/* No parameter, a local in a register. */
unsigned char ages[4];
void age_all(void)
{
    unsigned char k;
    for (k = 0; k < 4; k++)
        ages[k]++;
}

/* A parameter that the function copies at once and keeps nowhere, before
   one that it keeps in a register. */
int walk_peak(int **pp, unsigned char *where)
{
    int best = -32768;
    unsigned char n;
    for (n = 0; n < 2; n++)
        if (pp[n][0] > best) {
            best = pp[n][0];
            *where = n;
        }
    return best;
}

int *rows[2];

void main(void)
{
    unsigned char where = 0;
    on_data((const unsigned char *)&shared, lo8(0x104));
    age_all();
    rows[0] = &shared.a;
    rows[1] = &shared.b;
    sum += walk_peak(rows, &where);
    shared.a = 1;
    shared.b = 2;
    sum = one('a') + two(3, 4) + three(1, 2, 3L) + four(&shared, 'x', 5L, 6) + twice(7);
    sum += ignore_first(8, 9) + hold(10L, 11);
}
