/* Types for sdcc2dbg's tests, module two of two: the global that module one
   uses, a struct node of its own, unlike module one's, and a file-static
   function of the name module one gives its own. */
struct node {
    int key;
    struct node *left;
    struct node *right;
};

struct node root;
int counter;
static char seen;

static int pick(int x);

int drop(int by)
{
    return pick(-by);
}

int bump(struct node *n, int by)
{
    seen++;
    root.key += by;
    return by + seen + (n != 0) + pick(by);
}

static int pick(int x)
{
    return x - seen;
}
