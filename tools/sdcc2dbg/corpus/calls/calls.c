/* Small wrappers and a recursion: stops and steps across calls. outer's
   only call is its last statement, which sdcc makes a jump (jp _inner);
   other calls inner too, later in the same run. main's last call but one
   comes back into the middle of a line that calls again. */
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

int twice(int v)
{
    return v + v;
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
    total = twice(rec(4));
    hits += 100;
}
