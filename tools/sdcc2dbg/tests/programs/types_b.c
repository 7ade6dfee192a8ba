/* Types for sdcc2dbg's tests, module two of two: the global that module one
   uses, and a struct node of its own, unlike module one's. */
struct node {
    int key;
    struct node *left;
    struct node *right;
};

struct node root;
int counter;
static char seen;

int bump(struct node *n, int by)
{
    seen++;
    root.key += by;
    return by + seen + (n != 0);
}
