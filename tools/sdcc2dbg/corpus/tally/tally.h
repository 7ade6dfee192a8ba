/* Tallies of votes per candidate, for the HD64180 (sdcc -mz180). The
   program walks its arrays with pointers and multiplies nothing: sdcc's
   HD64180 code multiplies with MLT, which the shipped board's Z80 lacks. */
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
    unsigned int n;
};
extern struct results got;

extern struct candidate field[4];
void vote(struct candidate *c, unsigned int n);
void keep(unsigned int a, char b);
struct candidate *leader(void);
