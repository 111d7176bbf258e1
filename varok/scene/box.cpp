/*
 * The scene: a store of boxes loaded once from "rand_objs_1-l", and
 * actionf3, which composes one frame of the 3D view.
 *
 * Boxes and endpoint entries are numbered from 1; slot 0 of every block
 * is reserved.  The blocks grow by doubling their room; the counts are
 * what the rest of the program sees.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../varok.h"

ObjRec *obj_arr;
int len_obj_arr;
GridRec *grid_xs, *grid_ys, *grid_zs;
int len_grid_xs, len_grid_ys, len_grid_zs;
bool never = true;

static int cap_obj;		/* records obj_arr has room for */
static int cap_xs, cap_ys, cap_zs;

/* room for n records of size sz in *blk, which has room for *cap */
static void
room(void **blk, int *cap, int n, size_t sz)
{
	int c = *cap;

	if (n <= c && *blk)
		return;
	if (c < 16)
		c = 16;
	while (c < n)
		c = c > (1 << 29) ? n : c * 2;
	*blk = v_realloc(*blk, (size_t)c * sz);
	*cap = c;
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
 * One field as strtol(field, NULL, 0) converts it in the C locale, with
 * long of 32 bits: leading white space, a sign, then hexadecimal after
 * 0x or 0X followed by a hex digit, octal after a leading 0, else
 * decimal, up to the first character that does not fit; out of range
 * gives the limit of the sign.  The field ends at a space or a zero
 * byte; *endp is set there.
 */
static int
hexdigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	c |= 0x20;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return 99;
}

static int32_t
field_value(const char *p, const char **endp)
{
	uint32_t base = 10, lim, v = 0;
	uint64_t t;
	bool neg = false, over = false;
	int d;

	while (*p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' ||
	    *p == '\r')
		p++;
	if (*p == '+' || *p == '-')
		neg = *p++ == '-';
	if (*p == '0') {
		base = 8;
		if ((p[1] | 0x20) == 'x' && hexdigit(p[2]) < 16) {
			base = 16;
			p += 2;
		}
	}
	lim = neg ? 0x80000000u : 0x7fffffffu;
	for (; (d = hexdigit(*p)) < (int)base; p++) {
		t = (uint64_t)v * base + d;
		if (t > lim)
			over = true;
		else
			v = (uint32_t)t;
	}
	if (over)
		v = lim;
	while (*p && *p != ' ')
		p++;
	*endp = p;
	return neg ? (int32_t)(0u - v) : (int32_t)v;
}

/* the fields of a line of len bytes whose last byte is a newline */
static bool
line_box(char *line, size_t len)
{
	int32_t v[6];
	const char *p;
	int n = 0;

	if (len > 0 && line[len - 1] == '\n')
		line[len - 1] = ' ';
	p = line;
	while (n < 6) {
		while (*p == ' ')
			p++;
		if (!*p)
			break;
		v[n++] = field_value(p, &p);
	}
	if (n < 6)
		return false;
	obj_add1(v[0], v[1], v[2], v[3], v[4], v[5]);
	return true;
}

/*
 * One line of the box file, ending in its newline.  Fields are runs of
 * anything but spaces; the first six are converted as strtol with base 0
 * converts them.  Six fields make a box; fewer make nothing.  A zero
 * byte ends the line's text.
 */
bool
obj_line(char *line)
{
	return line_box(line, strlen(line));
}

/*
 * Every line of fd through a buffer of its own.  The lines are the ones
 * readline would return: each with its newline, a last line without one
 * given one.  A zero byte ends the text of its line.
 */
void
obj_load(int fd)
{
	static char *buf;
	static size_t cap;
	size_t have = 0, start = 0, scan = 0, end;
	ssize_t r;
	char *nl, keep;

	if (!buf) {
		cap = 1 << 16;
		buf = (char *)v_malloc(cap + 2);
	}
	for (;;) {
		while ((nl = (char *)memchr(buf + scan, '\n', have - scan))) {
			end = (size_t)(nl - buf) + 1;
			keep = buf[end];
			buf[end] = 0;
			line_box(buf + start, end - start);
			buf[end] = keep;
			start = scan = end;
		}
		/* the unfinished line moves to the front, with room to read */
		if (start > 0) {
			memmove(buf, buf + start, have - start);
			have -= start;
			start = 0;
		}
		if (have == cap) {
			cap *= 2;
			buf = (char *)v_realloc(buf, cap + 2);
		}
		scan = have;
		r = read(fd, buf + have, cap - have);
		if (r <= 0)
			break;
		have += (size_t)r;
	}
	if (have > 0) {
		buf[have] = '\n';
		buf[have + 1] = 0;
		obj_line(buf);
	}
}

void
obj_init1(void)
{
	int fd = open("rand_objs_1-l", O_RDONLY);

	if (fd < 0)
		return;
	obj_load(fd);
	close(fd);
}

/*
 * One frame of the 3D view: every box, the ring of dots, the ray, the
 * axes and the band.  The first call loads the scene; a call with the
 * event flag set does nothing else.
 */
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
	flat_forget();		/* nothing of the last frame is kept */
	for (i = 1; i <= len_obj_arr; i++) {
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
