/* The timer: each tick runs the handler of its phase from a table. */
#include "panel.h"

static void on_blink(struct device *d);
static void on_sample(struct device *d);

static const handler_fn handlers[2] = { on_blink, on_sample };
static unsigned char blinks;

static void on_blink(struct device *d)
{
    blinks++;
    d->fl.alarm = !d->fl.alarm;
    got.alarm = d->fl.alarm;
    got.blinks = blinks;
    got.st = d->st;
    keep(blinks, d->fl.alarm); /*@2 blinks=got.blinks d->fl.alarm=got.alarm d->st=got.st d->fl.trim=got.echo.trim d->setpoint=(uchar)215 @*/
}

/* No frame of its own: the walk finds its caller by the return address. */
static void on_sample(struct device *d)
{
    static unsigned char samples;
    samples++;
    got.samples = samples;
    dev.level = table_lookup(d->hyst, d->fl.trim);
}

void timers_tick(struct device *d, unsigned char phase)
{
    d->st = phase;
    handlers[phase](d);
    d->heat++;
}
