/* The banked demo: main and the helpers in common area 0, b1_scale in bank 1
   and b2_fill with its table in bank 2. Code in a bank runs only while
   bank_select has put that bank into the window from A000h (common area 1). */
#define BANK_NONE 0x00  /* CBR: the window shows physical A000h */
#define BANK_ONE  0x10  /* physical 1A000h */
#define BANK_TWO  0x20  /* physical 2A000h */

void bank_select(unsigned char cbr);
int mix(int a, int b);
int b1_scale(int v);
int b2_fill(int seed);
extern int b2_table[8];
