/* Shapes: measured through a table of function pointers. The program
   multiplies and divides nothing: sdcc's library does that in sdcc's
   default calling convention, which a build with --sdcccall 0 does not
   call it in. */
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
    long area = 0;
    int row;
    for (row = 0; row < height; row++)
        area += width;
    area += scale[s->f.colour & 1];
    got.area = area;
    got.width = width;
    got.height = height;
    use(width, height); /*@3 width=got.width height=got.height area=got.area @*/
    return area;
}
