/* Counting and ranking. */
#include "tally.h"

struct candidate field[4];

void vote(struct candidate *c, unsigned int n)
{
    c->votes += n;
    got.votes = c->votes;
    got.code = c->code;
    c->votes = c->votes + 0; /*@1,2,3,4,5 n=n c->votes=got.votes c->code=got.code @*/
}

struct candidate *leader(void)
{
    struct candidate *best = &field[0];
    unsigned char i;
    for (i = 1; i < 4; i++) {
        if (field[i].votes > best->votes) {
            field[i].runner_up = best;
            best = &field[i];
        }
    }
    got.best = best->votes;
    return best; /*@6 best->votes=got.best best->code=(uchar)'C' @*/
}
