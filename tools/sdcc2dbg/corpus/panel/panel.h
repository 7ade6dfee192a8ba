/* A heater controller as firmware is written: a device with a set point, a
   hysteresis and status bits, ticked by a timer that dispatches through a
   table of handlers; a lookup table scaled through file-static helpers (a
   helper of each of two modules, of one name); a recursive power. The
   result area keeps, at each check point, the values the debugger must show
   for the variables there. No multiplication or division: sdcc's library
   does those in its default calling convention only, and the program is
   built with --sdcccall 0 too. */
struct status {
    unsigned int running : 1;
    unsigned int alarm : 1;
    signed int trim : 4;
    unsigned int mode : 3;
};

/* The status's trim and mode again, at other bits. */
struct echo {
    unsigned int spare : 5;
    signed int trim : 4;
    unsigned int mode : 3;
};

struct device {
    struct status fl;
    unsigned char st;
    unsigned char setpoint;
    unsigned char hyst;
    int level;
    int heat;
};

typedef void (*handler_fn)(struct device *d);

struct results {
    struct echo echo;
    unsigned int running;
    unsigned int alarm;
    unsigned char st;
    int diff;
    int sum;
    int level;
    int scaled;
    int helped;
    int noted;
    unsigned char samples;
    unsigned char blinks;
    int power;
    unsigned char exponent;
    int calls;
    int main_calls;
};
extern struct results got;
extern struct device dev;

void timers_tick(struct device *d, unsigned char phase);
int table_lookup(unsigned char index, int bias);
int ipow(int base, unsigned char exponent);
int dev_note(struct device *d, int value);
void keep(int a, int b);
