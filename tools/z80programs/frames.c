/* Frames for the call-stack walker and for G @ in recursion. sdcc keeps the
   parameters of total and count in registers (the default calling
   convention) and those of deep and shallow on the stack (__sdcccall(0));
   total and deep build an IX frame (their arrays live in it), count and
   shallow have none. total ends its recursion in count, so a stop in count
   has total's frames, with their register variable, further out. keepf
   takes its first parameter in registers and removes the others from the
   stack itself before its RET. */
struct node {
    int value;
    struct node *next;
};

struct node nodes[4];
struct node *table[4];
int sums[3];

unsigned char count(unsigned char n)
{
    if (n == 0)
        return 0;
    return (unsigned char)(count(n - 1) + 2);
}

int total(int n)
{
    int keep[2];
    keep[0] = n;
    keep[1] = n - 1;
    if (n <= 1)
        return count(3);
    return keep[0] + total(keep[1]);
}

int deep(int n) __sdcccall(0)
{
    int keep[2];
    keep[0] = n;
    keep[1] = n - 1;
    if (n <= 1)
        return 1;
    return keep[0] + deep(keep[1]);
}

int shallow(int n) __sdcccall(0)
{
    if (n <= 1)
        return 1;
    return n + shallow(n - 1);
}

long offs;
float fout;

float keepf(float g, long off, unsigned char k)
{
    offs = off + k;
    return g;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 4; i++) {
        nodes[i].value = i * 10;
        nodes[i].next = i < 3 ? &nodes[i + 1] : 0;
        table[i] = &nodes[3 - i];
    }
    sums[0] = total(5);
    sums[1] = deep(7);
    sums[2] = shallow(6);
    fout = keepf(1.5f, 70000L, 4);
}
