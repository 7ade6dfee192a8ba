/* Calls from bank to bank through common code: main puts bank 3 in and calls
   b3_run, which calls far_b1 in common area 0; far_b1 puts bank 1 in, calls
   b1_twice (which calls b1_scale) and puts the caller's bank back. Both banks
   lie at A000h, behind the window of common area 1. Then main sorts keys
   with the library's qsort, which calls by_value. */
#define BANK_NONE  0x00  /* CBR: the window shows physical A000h */
#define BANK_ONE   0x10  /* physical 1A000h */
#define BANK_THREE 0x30  /* physical 3A000h */

void bank_select(unsigned char cbr);
long far_b1(int v);
int b1_twice(int v);
int b1_scale(int v);
long b3_run(int v);
