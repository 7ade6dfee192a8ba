/* Types for sdcc2dbg's tests, module one of two: a struct that points to
   itself, two that point to each other, a union, bit fields, arrays of
   structs, _Bool, long long and float, a global that the other module
   defines, and a struct tag that the other module gives another struct;
   strings among the code, and a file-static function that the other module
   names too. */
struct node {
    struct node *next;
    int value;
};

struct left;
struct right;
struct left {
    struct right *other;
    char tag;
};
struct right {
    struct left *other;
    long weight;
};

union word {
    unsigned int w;
    unsigned char b[2];
};

struct flags {
    unsigned int low : 3;
    unsigned int mid : 5;
    unsigned int high : 4;
    unsigned char after;
};

struct wide {
    long long big;
    char c;
};

struct node ring[2];
struct left l1;
struct right r1;
union word uw;
struct flags fl;
struct wide wd;
_Bool ready;
long long huge;
float ratio;
extern int counter;
char *names[2] = { "left", "right" };

int bump(struct node *n, int by);
static int pick(int x);

void main(void)
{
    ring[0].next = &ring[1];
    ring[1].next = &ring[0];
    l1.other = &r1;
    r1.other = &l1;
    uw.w = 0x1234;
    fl.low = 5;
    fl.mid = 17;
    fl.high = 9;
    wd.c = 'w';
    ready = 1;
    huge = 7;
    ratio = 0.5f;
    counter = bump(&ring[0], 3) + pick(names[1][0]);
}

static int pick(int x)
{
    return x + ring[0].value;
}
