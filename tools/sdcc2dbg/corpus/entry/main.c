/* The entry program: each function called once with values the test knows. */
#include "entry.h"

/* Defines the globals the entry functions read and write, and main calls each of them once with
   fixed arguments, adding most results into seen.sum. keep and keep_address only store their
   argument, so values and addresses the callees pass stay in use. */
struct seen seen;
struct unit unit;
struct queue queue;
unsigned char codes[8] = {3, 1, 4, 1, 5, 9, 2, 6};
int words[8] = {100, 200, 300, 400, 500, 600, 700, 800};
static int kept;
static void *last;

void keep(int v)
{
    kept += v;
}

void keep_address(void *p)
{
    last = p;
}

void main(void)
{
    unit.set = 215;
    seen.sum = one_char(200);
    seen.sum += one_int(1234);
    seen.sum += (int)one_long(100000L);
    seen.sum += one_pointer(&unit);
    seen.sum += two_char_int(65, -300);
    seen.sum += two_chars(9, 120);
    seen.sum += (int)two_long_int(-70000L, 77);
    seen.sum += three(254, 4660, 305419896L);
    seen.sum += four(&unit, 33, -5L, 999);
    seen.sum += in_frame(-1234, 99, 65536L);
    seen.sum += (int)in_frame_long(-123456L);
    seen.sum += in_frame_two(250, 4321);
    seen.sum += large(17, 4);
    /* unit.set is 215, so err is 215 - 180 = 35, above 5, and step takes its branch into seen.l. */
    seen.sum += step(&unit, 180);
    /* The first push's result is dropped. The second push raises n from 1 to 2 and returns 2. */
    q_push('x', &queue);
    seen.sum += q_push(253, &queue);
    seen.sum += bare_sum(200, 100);
    seen.sum += bare_keep(77);
    seen.sum += bare_pick(5);
    seen.sum += bare_index(3, -2000);
    seen.sum += bare_word(6);
    seen.sum += bare_mix(45, 1234);
    keep(seen.sum);
}
