/* Characters: vowels and copies. */
#include "words.h"

static const char vowels[] = "aeiou";

unsigned char count_vowels(const char *s, unsigned char n)
{
    unsigned char found = 0;
    const char *v;
    while (n--) {
        for (v = vowels; *v; v++)
            if (*s == *v)
                found++;
        s++;
    }
    got.vowels = found;
    return found; /*@3 found=got.vowels @*/
}

void copy_text(char *to, const char *from)
{
    while ((*to++ = *from++) != 0)
        ;
}
