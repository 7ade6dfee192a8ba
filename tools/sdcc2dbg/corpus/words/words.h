/* Words of a text, split, counted and reversed. */
#define MAX_WORDS 6

/* A span of the text's buffer: start points into it and length counts its bytes; the span has no
   terminating zero. */
struct word {
    const char *start;
    unsigned char length;
};

struct text {
    char buffer[32];
    struct word words[MAX_WORDS];
    unsigned char count;
};

/* split, longest, count_vowels and main each fill in their own field. */
struct results {
    unsigned char count;
    unsigned char longest;
    char first;
    long letters;
    unsigned char vowels;
};
extern struct results got;

unsigned char split(struct text *t);
unsigned char longest(const struct text *t);
unsigned char count_vowels(const char *s, unsigned char n);
void copy_text(char *to, const char *from);
void keep(long a, unsigned char b, unsigned char c, unsigned char d);
