/* Runs each module's functions. */
#include "decls.h"

volatile i16 sink;
volatile i32 lsink;

void main(void)
{
    link_run();
    peaks_run();
    shade_run();
}
