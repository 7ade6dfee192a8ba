/* The lookup table and its scaling, through helpers of this file. */
#include "panel.h"

/* Eight values, read by table_lookup as table[index] with no range check, so the index is expected
   to be 0 to 7. */
static const int table[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };
/* Counts table_lookup calls over the whole run. */
static int lookups;

/* Named as main's helper. */
static int helper(int x)
{
    static int calls;
    int noted;
    calls++;
    got.calls = calls;
    got.helped = x;
    noted = dev_note(&dev, x);
    keep(noted, calls); /*@5 calls=got.calls noted=got.noted @*/
    return noted;
}

/* Gives helper the table value plus the bias. For example, 60 with bias -3 passes 57. */
static int scale(int v, int bias)
{
    int scaled;
    got.scaled = v + bias;
    keep(v, bias); /*@3 v=(int)60 bias=(int)-3 @*/
    scaled = helper(v + bias);
    got.scaled = scaled;
    return scaled;
}

int table_lookup(unsigned char index, int bias)
{
    int found;
    lookups++;
    found = scale(table[index], bias);
    got.level = found;
    keep(found, lookups); /*@6 found=got.level lookups=(int)1 @*/
    return found;
}

static int times(int a, unsigned char n)
{
    int product = 0;
    /* Adds a to itself n times, so n = 0 gives 0 and times(3, 2) gives 6. */
    while (n--)
        product += a;
    return product;
}

int ipow(int base, unsigned char exponent)
{
    int power;
    if (exponent == 0) {
        got.exponent = exponent;
        keep(base, exponent); /*@7 base=(int)3 exponent=got.exponent @*/
        return 1;
    }
    /* Recurses down to exponent 0, then multiplies by repeated addition on the way back. For
       ipow(3, 2): 1, then times(1, 3) = 3, then times(3, 3) = 9. */
    power = ipow(base, exponent - 1);
    power = times(power, base);
    got.power = power;
    return power;
}
