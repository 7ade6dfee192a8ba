/* Writes that must land where they say: a float with an int after it,
   which ES and VAL change by every route, and a function whose parameter b
   and local r sdcc keeps in one register pair (DE), which VAL leaves
   alone. */
typedef int I16;
typedef long I32;

float gf = 1.0;
I16 after = 0x1234;
volatile I32 sink;
volatile I16 vin = 7;

I32 calc(I16 a, I16 b, I16 c)
{
    I32 acc = a + b;
    I16 r;
    r = b ^ c;
    acc += r; /* b is no longer used: DE holds r */
    acc += (I32)a * 13;
    return acc + r;
}

void main(void)
{
    gf = gf * 2;
    after = after + 1;
    sink = calc(vin, 300, 21);
    sink += (I32)gf;
}
