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

void main(void)
{
    shared.a = 1;
    shared.b = 2;
    sum = one('a') + two(3, 4) + three(1, 2, 3L) + four(&shared, 'x', 5L, 6) + twice(7);
    sum += ignore_first(8, 9) + hold(10L, 11);
}
