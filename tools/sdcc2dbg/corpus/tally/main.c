/* The tally program. */
#include "tally.h"

struct results got;
unsigned char rounds;

void main(void)
{
    struct candidate *top;
    struct candidate *c = field;
    char code = 'A';
    while (c != field + 4) {
        c->code = code++;
        c++;
    }
    c = field;
    for (rounds = 0; rounds < 5; rounds++) {
        vote(c, rounds + 10);
        /* c visits field[0], then field[1], then stays on field[2], which gets 12+13+14=39 votes,
           so leader returns 'C'. */
        if (++c == field + 3)
            c = field + 2;
    }
    top = leader();
    /* Overwrites the sums keep added, so stop 7 sees rounds as 5. */
    got.rounds = rounds;
    keep(top->votes, top->code); /*@7 rounds=got.rounds top->code=(uchar)'C' field[2].runner_up->code=(uchar)'B' @*/
}
