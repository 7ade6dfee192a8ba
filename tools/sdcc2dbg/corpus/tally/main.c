/* The tally program. */
#include "tally.h"

struct results got;
unsigned char rounds;

void main(void)
{
    struct candidate *top;
    field[0].code = 'A';
    field[1].code = 'B';
    field[2].code = 'C';
    field[3].code = 'D';
    for (rounds = 0; rounds < 5; rounds++)
        vote(&field[rounds % 4 == 3 ? 2 : rounds % 4], rounds + 10);
    top = leader();
    got.rounds = rounds;
    top->votes++; /*@7 rounds=got.rounds top->code=(uchar)'C' field[2].runner_up->code=(uchar)'B' @*/
}
