/* Shapes: measured through a table of function pointers. */
#include "shapes.h"

const int scale[3] = { 1, 10, 100 };

int width_of(const struct shape *s)
{
    return s->corner[1].x - s->corner[0].x;
}

int height_of(const struct shape *s)
{
    return s->corner[1].y - s->corner[0].y;
}

long shape_area(const struct shape *s)
{
    int width = width_of(s);
    int height = height_of(s);
    long area = (long)width * height * scale[s->f.colour % 3];
    got.width = width;
    got.height = height;
    got.area = area;
    use(width, height); /*@2 width=got.width height=got.height area=got.area s->f.colour=got.tag @*/
    return area;
}
