/* Breakpoints with pass counts met inside calls that steps and runs go
   over: a function called twice, and a recursion. */
typedef unsigned char u8;
volatile u8 ticks;
u8 hits;
void age(void)
{
    ticks++;
}
u8 depth(u8 i)
{
    if (i == 0)
        return 0;
    return depth(i - 1) + 1;
}
void main(void)
{
    age();
    hits = 1;
    age();
    hits = depth(4);
    ticks = 0;
}
