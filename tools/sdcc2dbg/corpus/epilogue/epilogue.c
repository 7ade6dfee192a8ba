/* Functions stopped at their closing brace and at each instruction of their
   return sequence, where sdcc takes the frame down, gives IX back to the
   caller and, by its default convention, removes the arguments passed on
   the stack before its RET (the caller does, with --sdcccall 0). A comment
   "@end NAME expr ..." at the start of a function's return statement names
   expressions whose values stay the same from there until the function has
   returned. Each function returns a variable set before the return
   statement, whose line's code is then the return sequence (with
   --sdcccall 0 a move into the result's registers at most before it). */

#if defined(__SDCCCALL) && __SDCCCALL == 0
/* sdcc's float library keeps the default convention, which code built with
   --sdcccall 0 calls wrongly: that build moves floats without arithmetic */
#define FLOAT_ARITHMETIC 0
#else
#define FLOAT_ARITHMETIC 1
#endif

float g_out;
int g_total;
long g_offs;
char g_pick;

/* float arguments: the first in registers, the others on the stack */
float blend(float est, float meas, float gain)
{
    float out;
#if FLOAT_ARITHMETIC
    out = est + gain * (meas - est);
#else
    (void)est;
    (void)gain;
    out = meas;
#endif
    /*@end blend est meas gain out @*/ return out;
}

/* a frame of locals below IX, taken down by LD SP,IX, and two arguments on
   the stack */
int spread(int step, int count, int base, int limit)
{
    int table[3];
    int last, total;
    table[0] = step;
    table[1] = step * 2;
    table[2] = count;
    last = table[count & 1];
    total = base + last + table[2] - limit;
    /*@end spread step count base limit last total table[0] table[2] @*/ return total;
}

/* no IX frame: its argument on the stack read through IY */
char pick(char a, char b, char c)
{
    char r;
    r = c ? a : b;
    /*@end pick a b c r @*/ return r;
}

/* a char argument on the stack as well: the removal ends in INC SP, and the
   return address put back over the arguments lies on the char's byte */
float shift(float g, long off, unsigned char k)
{
    g_offs = off + k;
    /*@end shift g off k @*/ return g;
}

void main(void)
{
    float m[3];
    m[0] = 500.0f;
    m[1] = 518.5f;
    m[2] = 0.4f;
    g_out = blend(m[0], m[1], m[2]);
    g_total = spread(7, 3, 1200, -40);
    g_pick = pick(3, 4, g_total < 0);
    g_out = shift(m[2], 70000L, 4);
}
