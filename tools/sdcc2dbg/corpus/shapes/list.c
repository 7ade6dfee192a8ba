/* The linked list: built in an array of nodes, summed by walking it. */
#include "shapes.h"

struct node nodes[16];
int list_calls;
static int walked;

struct node *build_list(unsigned char count)
{
    unsigned char i;
    for (i = 0; i < count; i++) {
        nodes[i].value = i * 3 + 1;
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : 0;
    }
    got.tag = count;
    use(count, i); /*@1 count=got.tag i=got.tag @*/
    return &nodes[0];
}

int sum_list(struct node *head)
{
    static int calls;
    int sum = 0;
    struct node *cursor = head;
    calls++;
    list_calls = calls;
    while (cursor) {
        sum += cursor->value;
        walked++;
        cursor = cursor->next;
    }
    got.sum = sum;
    got.head = head;
    got.count = walked;
    use(sum, walked); /*@2 sum=got.sum head=got.head walked=got.count calls=list_calls head->next->value=nodes[1].value @*/
    return sum;
}

/* Recursion with a frame: the array keeps every call's frame on the stack. */
int depth(int n)
{
    int trail[2];
    trail[0] = n;
    trail[1] = n * 2;
    if (n == 0)
        return 0; /*@4 n=got.depth_n @*/
    return trail[1] + depth(n - 1);
}

/* Recursion without a frame. */
int count_down(int n)
{
    if (n == 0) {
        got.local = n;
        use(n, 0); /*@5 n=got.local @*/
        return 0;
    }
    return 1 + count_down(n - 1);
}
