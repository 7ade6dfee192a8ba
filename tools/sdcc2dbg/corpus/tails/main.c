/* Calls each function once. */
#include "tails.h"

/* Volatile, so each result below is stored even though nothing reads sink afterwards. */
volatile u16 sink;

void main(void)
{
    sink = gcd_rec(1071, 462);
    sink = quotients(5000, 3);
    sink = gcd_own(1071, 462);
    sink = gcd_split(1071, 462);
    sink = halvings(7, 40);
    sink = gcd_own_split(1071, 462);
    sink = gcd_line(1071, 462);
    sink = spin(9, 40);
    sink = wander(9, 40);
}
