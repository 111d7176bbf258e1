/*
 * The scene: a store of boxes loaded once from "rand_objs_1-l", and
 * actionf3, which composes one frame of the 3D view.
 *
 * Boxes and endpoint entries are numbered from 1; slot 0 of every block
 * is reserved.  The blocks grow by doubling their room; the counts are
 * what the rest of the program sees.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "../varok.h"

ObjRec *obj_arr;
int len_obj_arr;
GridRec *grid_xs, *grid_ys, *grid_zs;
int len_grid_xs, len_grid_ys, len_grid_zs;
bool never = true;

static int cap_obj;		/* records obj_arr has room for */
static int cap_xs, cap_ys, cap_zs;

/*
 * A large block fills from the front as the scene loads.  Asking for
 * huge pages over it saves most of the page faults that filling takes;
 * where the system has none to give, nothing changes.  The hint covers
 * every page the block touches: a mapping that the hint covered only in
 * part would be split in pieces, which realloc could then not move to
 * a larger place as a whole, and would copy.
 */
enum { HUGE_FROM = 4 << 20 };

static void
hint_huge(void *blk, size_t n)
{
#ifdef MADV_HUGEPAGE
	const uintptr_t pg = 4096;
	uintptr_t a = (uintptr_t)blk & ~(pg - 1);
	uintptr_t e = ((uintptr_t)blk + n + pg - 1) & ~(pg - 1);

	if (e > a)
		(void)madvise((void *)a, e - a, MADV_HUGEPAGE);
#else
	(void)blk;
	(void)n;
#endif
}

/* room for n records of size sz in *blk, which has room for *cap */
static void
room(void **blk, int *cap, int n, size_t sz)
{
	int c = *cap;
	uint64_t bytes;

	if (n <= c && *blk)
		return;
	if (c < 16)
		c = 16;
	while (c < n)
		c = c > (1 << 29) ? n : c * 2;
	bytes = (uint64_t)c * sz;
	if (bytes > SIZE_MAX)
		bytes = SIZE_MAX;	/* which realloc refuses */
	*blk = mem_realloc(*blk, (size_t)bytes);
	*cap = c;
	if (bytes >= HUGE_FROM)
		hint_huge(*blk, (size_t)bytes);
}

/*
 * Room for n records at once, for a load whose size is known ahead.
 * Only the pages that are filled take memory.  Where the room cannot be
 * had the block stays as it was, to grow as the records come.
 */
static void
reserve(void **blk, int *cap, int n, size_t sz)
{
	void *p;

	if (n <= *cap || (uint64_t)n * sz > SIZE_MAX / 2)
		return;
	p = realloc(*blk, (size_t)n * sz);
	if (!p)
		return;
	*blk = p;
	*cap = n;
	if ((size_t)n * sz >= HUGE_FROM)
		hint_huge(p, (size_t)n * sz);
}

/* the boxes the store takes before one of its blocks must grow */
static int
boxes_free(void)
{
	int n = cap_obj - 1 - len_obj_arr, g;

	g = (cap_xs - 1 - len_grid_xs) / 2;
	n = g < n ? g : n;
	g = (cap_ys - 1 - len_grid_ys) / 2;
	n = g < n ? g : n;
	g = (cap_zs - 1 - len_grid_zs) / 2;
	return g < n ? g : n;
}

/*
 * Room for at least one more box and its endpoint entries; the number of
 * boxes the store then takes before it must grow again.  Where it must
 * grow, room for more boxes is asked for at once if more is not 0, and
 * the blocks double where that cannot be had.  The loader's quick parser
 * fills the room without asking again.
 */
int
obj_room(int more)
{
	int n = boxes_free();

	if (n > 0)
		return n;
	if (more > 0 && more < (INT_MAX - 1 - len_grid_xs) / 2) {
		reserve((void **)&obj_arr, &cap_obj, len_obj_arr + more + 1,
		    sizeof *obj_arr);
		reserve((void **)&grid_xs, &cap_xs, len_grid_xs + 2 * more + 1,
		    sizeof *grid_xs);
		reserve((void **)&grid_ys, &cap_ys, len_grid_ys + 2 * more + 1,
		    sizeof *grid_ys);
		reserve((void **)&grid_zs, &cap_zs, len_grid_zs + 2 * more + 1,
		    sizeof *grid_zs);
	}
	room((void **)&obj_arr, &cap_obj, len_obj_arr + 2, sizeof *obj_arr);
	room((void **)&grid_xs, &cap_xs, len_grid_xs + 3, sizeof *grid_xs);
	room((void **)&grid_ys, &cap_ys, len_grid_ys + 3, sizeof *grid_ys);
	room((void **)&grid_zs, &cap_zs, len_grid_zs + 3, sizeof *grid_zs);
	return boxes_free();
}

static int *
grid_cap(GridRec **blk)
{
	if (blk == &grid_xs)
		return &cap_xs;
	if (blk == &grid_ys)
		return &cap_ys;
	return &cap_zs;
}

void
grid_init(void)
{
	free(grid_xs);
	free(grid_ys);
	free(grid_zs);
	grid_xs = grid_ys = grid_zs = NULL;
	len_grid_xs = len_grid_ys = len_grid_zs = 0;
	cap_xs = cap_ys = cap_zs = 0;
}

/* two new entries; the index of the first */
int
grid_new_pair(GridRec **blk, int *len)
{
	*len += 2;
	room((void **)blk, grid_cap(blk), *len + 1, sizeof **blk);
	return *len - 1;
}

void
grid_insert(GridRec **, int *, int)
{
}

void
obj_init(void)
{
	free(obj_arr);
	obj_arr = NULL;
	cap_obj = 0;
	room((void **)&obj_arr, &cap_obj, 1, sizeof *obj_arr);
	memset(obj_arr, 0, sizeof *obj_arr);
	len_obj_arr = 0;
}

int
obj_new(void)
{
	len_obj_arr++;
	room((void **)&obj_arr, &cap_obj, len_obj_arr + 1, sizeof *obj_arr);
	return len_obj_arr;
}

static void
order(int32_t *a, int32_t *b)
{
	int32_t t;

	if (*b < *a) {
		t = *a;
		*a = *b;
		*b = t;
	}
}

static void
fill_pair(GridRec *g, int i, int32_t lo, int32_t hi, int n)
{
	g[i].v = lo;
	g[i].obj = n;
	g[i + 1].v = hi;
	g[i + 1].obj = n;
}

void
obj_add1(int x0, int y0, int z0, int x1, int y1, int z1)
{
	int n = obj_new();
	ObjRec *o = &obj_arr[n];

	o->x0 = x0;
	o->y0 = y0;
	o->z0 = z0;
	o->x1 = x1;
	o->y1 = y1;
	o->z1 = z1;
	o->gx = grid_new_pair(&grid_xs, &len_grid_xs);
	o->gy = grid_new_pair(&grid_ys, &len_grid_ys);
	o->gz = grid_new_pair(&grid_zs, &len_grid_zs);
	order(&o->x0, &o->x1);
	order(&o->y0, &o->y1);
	order(&o->z0, &o->z1);
	fill_pair(grid_xs, o->gx, o->x0, o->x1, n);
	grid_insert(&grid_xs, &len_grid_xs, o->gx);
	fill_pair(grid_ys, o->gy, o->y0, o->y1, n);
	grid_insert(&grid_ys, &len_grid_ys, o->gy);
	fill_pair(grid_zs, o->gz, o->z0, o->z1, n);
	grid_insert(&grid_zs, &len_grid_zs, o->gz);
}

/*
 * One frame of the 3D view: every box, the ring of dots, the ray, the
 * axes and the band.  The first call loads the scene; a call with the
 * event flag set does nothing else.  The boxes, which are what grows
 * with the scene, stop where a quit request is seen waiting (every
 * QUIT_EVERY boxes the shell is asked): the frame is then left
 * unfinished, for the loop to end the program.
 */
#define QUIT_EVERY 16
#define AHEAD 4		/* boxes whose corners are fetched ahead */

void
actionf3(int, int, uint8_t, uint8_t ev)
{
	Point3 p = { 2.5, 6.0, 0.0 }, o = { 0, 0, 0 }, ya = { 0, 1, 0 }, s;
	static Axis ring;	/* the ring's step, set up once */
	static bool ring_set;
	ObjRec *b;
	double t;
	int i;

	if (never) {
		never = false;
		init1();
		grid_init();
		obj_init();
		obj_init1();
	}
	if (ev)
		return;
	for (i = 1; i <= len_obj_arr; i++) {
		if (i % QUIT_EVERY == 0 && quit_waiting())
			return;
		if (i + AHEAD <= len_obj_arr) {
			b = &obj_arr[i + AHEAD];
			flat_box_ahead(scalar_mult(get_p2(b->x0, b->y0, b->z0),
			    zoom2), scalar_mult(get_p2(b->x1, b->y1, b->z1),
			    zoom2));
		}
		b = &obj_arr[i];
		draw_rp(b->x0, b->y0, b->z0, b->x1, b->y1, b->z1);
	}
	if (!ring_set) {
		axis_setup(&ring, 0.1, o, ya);
		ring_set = true;
	}
	for (t = 0.0; t < 3.6; t += 0.1) {
		s = flat_p(p);
		adot(pix(s.x), pix(s.y), 4);
		p = axis_turn(&ring, p);	/* rotate(p, 0.1, o, ya) */
	}
	draw_ray();
	draw_xy();
	draw_c();
	dirty = true;
}
