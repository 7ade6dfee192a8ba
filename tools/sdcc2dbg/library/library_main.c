/* The program around a share of sdcc's own library modules: the console
   routines the library's input and output call, and a main that does
   nothing; every module linked is converted whether it runs or not. */
int putchar(int c)
{
    return c;
}

int getchar(void)
{
    return -1;
}

void main(void)
{
}
