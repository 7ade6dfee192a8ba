/* A linked list of nodes, shapes with bit fields and unions, and the result
   area where the program keeps, at each check point, the values the debugger
   must show for the variables there. */
struct node {
    int value;
    struct node *next;
};

struct owner;
struct pet {
    struct owner *keeper;
    char name[4];
};
struct owner {
    struct pet *pet;
    int age;
};

struct flags {
    unsigned visible : 1;
    unsigned colour : 3;
    signed int level : 4;
};

union word {
    unsigned int w;
    unsigned char b[2];
};

struct point {
    int x;
    int y;
};

struct shape {
    struct point corner[2];
    struct flags f;
    union word id;
    long area;
    unsigned mark : 2;
    unsigned kind : 5;
};

typedef int (*measure_fn)(const struct shape *);

struct results {
    int sum;
    struct node *head;
    int count;
    int n;
    int local;
    long area;
    unsigned char tag;
    struct point p;
    int width;
    int height;
    int depth_n;
    int depth_total;
    int kind;
    char letter;
    struct node *cursor;
};
extern struct results got;

extern struct node nodes[16];
extern int list_calls;

struct node *build_list(unsigned char count);
int sum_list(struct node *head);
int depth(int n);
int count_down(int n);
long shape_area(const struct shape *s);
int width_of(const struct shape *s);
int height_of(const struct shape *s);
void use(int a, int b);
