/* The routines of % and / for the build with --sdcccall 0. Linked before
   the module that uses them, their code lies after its: the debugger still
   finds each function's module. */
/* sdcc's library is built for its default calling convention: a program
   built with --sdcccall 0 calls the routines of % and / as that convention
   calls (the arguments on the stack), so it brings its own. */
#if defined(__SDCC) && __SDCCCALL == 0
unsigned int _moduint(unsigned int a, unsigned int b)
{
    while (a >= b)
        a -= b;
    return a;
}

unsigned int _divuint(unsigned int a, unsigned int b)
{
    unsigned int q = 0;
    while (a >= b) {
        a -= b;
        q++;
    }
    return q;
}
#else
typedef int arith_unused; /* a module of no code in the other builds */
#endif
