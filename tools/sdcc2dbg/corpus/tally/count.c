/* Counting and ranking. */
#include "tally.h"

struct candidate field[4];

void vote(struct candidate *c, unsigned int n)
{
    c->votes += n;
    got.votes = c->votes;
    got.code = c->code;
    got.n = n;
    /* main's loop calls vote five times, meeting this mark as stops 1 to 5, where each variable
       must equal the got field just stored. */
    keep(n, c->code); /*@1,2,3,4,5 n=got.n c->votes=got.votes c->code=got.code @*/
}

void keep(unsigned int a, char b)
{
    got.rounds += (unsigned char)(a + b);
}

struct candidate *leader(void)
{
    struct candidate *best = field;
    struct candidate *c;
    for (c = field + 1; c != field + 4; c++) {
        if (c->votes > best->votes) {
            /* Set only when c takes the lead, to the one it passes; with strict >, a tie keeps the
               earlier candidate. */
            c->runner_up = best;
            best = c;
        }
    }
    got.best = best->votes;
    got.code = best->code;
    keep(best->votes, best->code); /*@6 best->votes=got.best best->code=got.code c=field+4 @*/
    return best;
}
