/* The shapes program: a list, shapes, recursion and pets, each checked where
   the debugger stops (the comments that begin with "@" name the variables
   and what the program stored for them). */
#include "shapes.h"

struct results got;
struct shape board[2];
struct shape *shapes[2] = { &board[0], &board[1] };
measure_fn measures[2] = { width_of, height_of };
char grid[3][4];
struct owner alice;
struct pet cat;
union word serial = { 0x1234 };
long total = 100000;
float ratio;
int counter = 7;
static int hidden;

void use(int a, int b)
{
    hidden += a - b;
}

void main(void)
{
    unsigned char row, col;
    struct node *list;
    int measured;

    list = build_list(5);
    sum_list(list);

    board[1].corner[0].x = 2;
    board[1].corner[0].y = 3;
    board[1].corner[1].x = 12;
    board[1].corner[1].y = 8;
    board[1].f.visible = 1;
    board[1].f.colour = 5;
    board[1].f.level = -3;
    board[1].id.w = 0xBEEF;
    board[1].mark = 3;
    board[1].kind = 17;
    board[1].area = shape_area(shapes[1]);

    got.depth_n = 0;
    got.depth_total = depth(5);
    counter += count_down(4);

    for (row = 0; row < 3; row++)
        for (col = 0; col < 4; col++)
            grid[row][col] = 'a' + (row << 2) + col;

    alice.pet = &cat;
    alice.age = 42;
    cat.keeper = &alice;
    cat.name[0] = 'T';
    cat.name[1] = 'o';
    cat.name[2] = 'm';
    cat.name[3] = 0;
    ratio = 2.5f;
    measured = measures[0](shapes[1]) + measures[1](shapes[1]);
    got.kind = measured;
    got.letter = grid[2][3];
    use(measured, row); /*@6 measured=got.kind row=(uchar)3 grid[2][3]=got.letter alice.pet->keeper->age=alice.age cat.name[2]=(uchar)'m' serial.b[0]=(uchar)0x34 total=(long)100000 counter=(int)11 board[1].f.colour=(uint)5 board[1].f.level<0=(int)1 board[1].id.b[1]=(uchar)0xBE board[1].mark=(uint)3 board[1].kind=(uint)17 @*/
}
