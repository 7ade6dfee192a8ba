/* Calibration of the raw codes in float. */
#include "logger.h"

struct fcal cal[3] = {{0.125f, -20.0f, 12}, {0.5f, 1.5f, -4}, {2.0f, 0.25f, 100}};

float fconv(u16 code, const struct fcal *c)
{ /*@call fconv code c->zero c->gain @*/
    i16 net = (i16)code - c->zero;
    float v;
    /*@line code net c->zero @*/ v = (float)net * c->gain;
    return v + c->offset;
}

float blend(float prev, float x, u8 shift) { /*@call blend prev x shift @*/ return prev + (x - prev) / (1 << shift); }

i16 scale(i16 v, i32 mul, u8 sh) { /*@call scale v mul sh @*/ return (i16)(((i32)v * mul) >> sh); }
