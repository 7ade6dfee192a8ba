/* Characters: vowels and copies. */
#include "words.h"

static const char vowels[] = "aeiou";

unsigned char count_vowels(const char *s, unsigned char n)
{
    unsigned char found = 0;
    const char *v = vowels;
    /* n is tested before it drops, so after the loop it has wrapped to 255; e.g. "wide" with n=4
       gives found=2. */
    while (n--) {
        for (v = vowels; *v; v++)
            if (*s == *v)
                found++;
        s++;
    }
    got.vowels = found;
    /* v is left on the vowel list's terminating zero here, so *v is 0. */
    keep(*v, found, n, *s); /*@3 found=got.vowels *v=(uchar)0 @*/
    return found;
}

void keep(long a, unsigned char b, unsigned char c, unsigned char d)
{
    got.letters += a + b + c + d;
}

void copy_text(char *to, const char *from)
{
    while ((*to++ = *from++) != 0)
        ;
}
