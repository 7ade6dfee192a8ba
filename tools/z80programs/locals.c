/* Stack variables for the local window's tests: walk keeps a struct and an
   array in its frame, which the window expands; main calls it in a loop, so
   a breakpoint in walk stops there again with new values. */
struct point {
    int x;
    int y;
};

struct point shared;

int inner(int k)
{
    return k + 1;
}

int walk(int n)
{
    struct point here;
    int steps[3];
    here.x = n;
    here.y = n + 1;
    steps[0] = n;
    steps[1] = inner(n);
    steps[2] = n * 2;
    shared.x += here.x + steps[0];
    shared.y += here.y + steps[2];
    return shared.x + steps[1];
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 4; i++)
        shared.y += walk(i);
}
