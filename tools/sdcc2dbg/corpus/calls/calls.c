/* Small wrappers and a recursion: stops and steps across calls. outer's
   only call is its last statement, which sdcc makes a jump (jp _inner);
   other calls inner too, later in the same run. */
int hits;
int total;

int rec(int n)
{
    int r;
    if (n == 0)
        return 0;
    r = rec(n - 1);
    return r + n;
}

void inner(void)
{
    hits++;
}

void outer(void)
{
    inner();
}

void other(void)
{
    inner();
    hits += 10;
}

void main(void)
{
    outer();
    other();
    total = rec(4);
}
