/* Tallies of votes per candidate, for the HD64180 (sdcc -mz180). */
struct candidate {
    char code;
    unsigned int votes;
    struct candidate *runner_up;
};

struct results {
    unsigned int votes;
    char code;
    unsigned int best;
    unsigned char rounds;
};
extern struct results got;

extern struct candidate field[4];
void vote(struct candidate *c, unsigned int n);
struct candidate *leader(void);
