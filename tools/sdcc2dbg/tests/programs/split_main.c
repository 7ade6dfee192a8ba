/* The module of the split program that is compiled with --debug; its
   helper, split_util.c, is not. The program is linked without --data-loc,
   so its variables lie at sdcc's 8000h. */
int add_twice(int a, int b);

int results[40];

int main(void)
{
    int i;
    for (i = 0; i < 40; i++)
        results[i] = add_twice(i, 1);
    return results[39];
}
