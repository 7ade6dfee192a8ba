/* The device's own bookkeeping. */
#include "panel.h"

/* Clamps a value to 0..100, records it in got.noted and the device's heat, and returns it. */
static int clamp(int value, int low, int high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    got.noted = value;
    keep(low, high); /*@4 value=got.noted low=(int)0 high=(int)100 @*/
    return value;
}

int dev_note(struct device *d, int value)
{
    int kept = clamp(value, 0, 100);
    d->heat = kept;
    return kept;
}
