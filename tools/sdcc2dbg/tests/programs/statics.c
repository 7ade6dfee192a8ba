/* Functions that set up an initialised static local: sdcc records each
   twice, and the frame offsets of its records may be of the set-up's
   compilation. kept_seq is the same as plain_seq but for its static's
   initial value; spread has a frame whose records overlap. */
unsigned sink;
long lsink;

void use(unsigned v)
{
    sink += v;
}

void use_long(long v)
{
    lsink += v;
}

unsigned char plain_seq(unsigned tick)
{
    static unsigned char seq;
    unsigned char ch, good = 0;
    for (ch = 0; ch < 3; ch++) {
        use(tick + seq + ch);
        good += ch;
    }
    seq += 3;
    return good;
}

unsigned char kept_seq(unsigned tick)
{
    static unsigned char seq = 7;
    unsigned char ch, good = 0;
    for (ch = 0; ch < 3; ch++) {
        use(tick + seq + ch);
        good += ch;
    }
    seq += 3;
    return good;
}

unsigned char spread(unsigned tick, unsigned char mode)
{
    static unsigned char seq = 7;
    unsigned char ch, good = 0;
    long acc = 0;
    int k = 5;
    char buf[4];
    for (ch = 0; ch < 3; ch++) {
        use(tick + seq + ch + k);
        good += ch;
        acc += tick;
        buf[ch] = ch + mode;
        use_long(acc);
        k--;
    }
    seq += 3;
    return good + buf[1];
}

void main(void)
{
    sink = plain_seq(0x1234) + kept_seq(0x1234) + spread(0x1234, 2);
}
