/* The words program. */
#include "words.h"

struct results got;
struct text text;
char *names[3] = { "first", "second", "third" };
char **cursor = &names[1];

void main(void)
{
    unsigned char count, best, vowels;
    long letters = 0;
    unsigned char i;
    copy_text(text.buffer, "hello wide  world of C");
    /* Five words here (hello, wide, world, of, C); the double blank makes no empty word. */
    count = split(&text);
    best = longest(&text);
    /* words[1] is "wide", giving 2. */
    vowels = count_vowels(text.words[1].start, text.words[1].length);
    for (i = 0; i < count; i++)
        letters += text.words[i].length;
    got.letters = letters;
    /* cursor points at names[1], so this stores the 's' of "second". */
    got.first = **cursor;
    keep(letters, count, best, vowels); /*@4 count=got.count best=got.longest vowels=got.vowels letters=got.letters text.count=got.count *cursor[0]=got.first text.words[2].length=(uchar)5 @*/
}
