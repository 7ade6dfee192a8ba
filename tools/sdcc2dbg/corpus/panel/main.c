/* The panel program: the device set up, ticked twice (once through each
   handler of the timer's table), and a power computed by recursion. */
#include "panel.h"

struct results got;
struct device dev;
/* What the panel shows for the heater's state: strings among the code. */
char *labels[2] = { "off", "on" };
static unsigned char cycles;

/* Named as the table's helper: each module finds its own. */
static int helper(int x)
{
    static int calls;
    calls += 10;
    got.main_calls = calls;
    keep(x, calls); /*@8 calls=got.main_calls x=got.level @*/
    return x + calls;
}

/* The set point and its hysteresis, as the panel's keys left them. */
static unsigned char setpoint = 215;
static unsigned char hyst = 5;

/* The set point's margins, in unsigned char arithmetic. */
static int margins(void)
{
    int diff = hyst - setpoint;
    int sum = hyst + setpoint;
    got.diff = diff;
    got.sum = sum;
    keep(diff, sum); /*@1 hyst-setpoint=got.diff hyst+setpoint=got.sum hyst*100=(int)500 (long)hyst=(long)5 (int)setpoint=(int)215 diff=got.diff sum=got.sum setpoint=dev.setpoint hyst=dev.hyst dev.fl.trim=got.echo.trim dev.fl.mode=got.echo.mode dev.fl.trim<0=(int)1 dev.fl.mode=(uint)5 dev.fl.running=(uint)1 @*/
    return diff + sum;
}

static void run_cycle(struct device *d, unsigned char phase)
{
    cycles++;
    timers_tick(d, phase);
    d->heat += cycles;
}

/* Uses the values a check point looks at, so that sdcc keeps them. */
static int kept;

void keep(int a, int b)
{
    kept += a - b;
}

void main(void)
{
    dev.setpoint = setpoint;
    dev.hyst = hyst;
    dev.fl.running = 1;
    dev.fl.alarm = 0;
    dev.fl.trim = -3;
    dev.fl.mode = 5;
    dev.st = 0;
    got.echo.trim = dev.fl.trim;
    got.echo.mode = dev.fl.mode;
    got.running = dev.fl.running;
    dev.heat = margins();

    run_cycle(&dev, 0);
    run_cycle(&dev, 1);
    got.power = ipow(3, 4);
    got.helped = helper(dev.level);
    keep(got.power, cycles); /*@9 cycles=(uchar)2 got.power=(int)81 dev.level=got.level dev.fl.alarm=got.alarm dev.fl.running=got.running dev.fl.trim=got.echo.trim labels[1][1]=(uchar)'n' @*/
}
