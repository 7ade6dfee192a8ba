/* A relay: a filter whose state lives in initialised static locals, and a
   link whose sender is file-static. */
#ifndef RELAY_H
#define RELAY_H

/* what the program saw, for the debugger to compare with */
struct got {
    signed char gap;
    int total;
    unsigned char count;
};
extern struct got got;
extern signed char result;

signed char feed(signed char x);
unsigned char link_send(unsigned char b);

#endif
