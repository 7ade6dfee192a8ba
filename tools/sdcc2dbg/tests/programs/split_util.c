/* The module of the split program that is compiled without --debug: the
   .cdb holds no record of it. */
static int calls;

int add_twice(int a, int b)
{
    calls++;
    return a + b + b;
}
