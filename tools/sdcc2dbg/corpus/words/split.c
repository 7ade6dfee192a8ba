/* Splitting a text into words. */
#include "words.h"

/* Only a space is blank, so tabs and newlines stay inside words. */
static unsigned char is_blank(char c)
{
    return c == ' ';
}

unsigned char split(struct text *t)
{
    const char *p = t->buffer;
    unsigned char n = 0;
    /* Stops at MAX_WORDS (6) words; text past the sixth is left unsplit. */
    while (*p && n < MAX_WORDS) {
        while (is_blank(*p))
            p++;
        if (!*p)
            break;
        /* start points into t->buffer itself, not into a copy. */
        t->words[n].start = p;
        while (*p && !is_blank(*p))
            p++;
        t->words[n].length = (unsigned char)(p - t->words[n].start);
        n++;
    }
    t->count = n;
    got.count = n;
    keep(p - t->buffer, n, 0, 0); /*@1 n=got.count t->count=got.count *p=(uchar)0 @*/
    return n;
}

unsigned char longest(const struct text *t)
{
    /* An empty text gives 0, with w left at words[0]; after the loop i equals t->count. */
    unsigned char best = 0;
    unsigned char i;
    const struct word *w = t->words;
    for (i = 0; i < t->count; i++) {
        w = &t->words[i];
        if (w->length > best)
            best = w->length;
    }
    got.longest = best;
    keep(w->length, best, i, 0); /*@2 best=got.longest i=got.count w->length=(uchar)1 t->words[0].length=(uchar)5 @*/
    return best;
}
