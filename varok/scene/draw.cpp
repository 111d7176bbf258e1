/*
 * Line drawings of the 3D view: boxes as the outlines of their six faces,
 * the viewing ray with its ground mark, the two ground axes with ticks.
 * Everything is drawn in opaque black on the current render target.
 */
#include <math.h>

#include "../varok.h"

/*
 * Screen coordinates reach SDL as ints truncated towards zero.  A point
 * far to the side at small depth can lie beyond any int, and SDL clips
 * lines with int products that overflow long before that, so a line is
 * first clipped in doubles to a band of GUARD pixels around the window;
 * inside the band nothing changes.  Lone coordinates are clamped to
 * +-PIX_MAX, where SDL's own conversions stay exact.
 */
#define GUARD   8192.0
#define PIX_MAX 1073741824.0

static Point3 arr[4];	/* the last quadrilateral's projected corners */

/* the band around the window, and whether (x, y) lies in it; inside it,
 * where its edges are no further out than PIX_MAX, a point reaches SDL
 * as its plain truncation */
static inline bool
in_band(double x, double y)
{
	return x >= -GUARD && x <= win_abs.w + GUARD && y >= -GUARD &&
	    y <= win_abs.h + GUARD;
}

static inline bool
band_plain(void)
{
	return win_abs.w + GUARD <= PIX_MAX && win_abs.h + GUARD <= PIX_MAX;
}

int
pix(double v)
{
	if (v != v)
		return 0;
	if (v > PIX_MAX)
		return (int)PIX_MAX;
	if (v < -PIX_MAX)
		return (int)-PIX_MAX;
	return (int)v;
}

static double
clampd(double v, double lo, double hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

/* Liang-Barsky: narrow [*t0, *t1] to where p t <= q holds */
static bool
edge(double p, double q, double *t0, double *t1)
{
	double r;

	if (p == 0)
		return q >= 0;
	r = q / p;
	if (p < 0) {
		if (r > *t1)
			return false;
		if (r > *t0)
			*t0 = r;
	} else {
		if (r < *t0)
			return false;
		if (r < *t1)
			*t1 = r;
	}
	return true;
}

void
draw_line(double x1, double y1, double x2, double y2)
{
	double lx = -GUARD, hx = win_abs.w + GUARD;
	double ly = -GUARD, hy = win_abs.h + GUARD;
	double dx, dy, t0 = 0, t1 = 1;
	bool in1, in2;

	in1 = in_band(x1, y1);
	in2 = in_band(x2, y2);
	if (in1 && in2 && band_plain()) {
		/* the usual case: inside the band, where pix is a plain
		 * truncation */
		sdl_testi(SDL_RenderDrawLine(renderer, (int)x1, (int)y1,
		    (int)x2, (int)y2), "RenderDrawLine");
		return;
	}
	if (!in1 || !in2) {
		dx = x2 - x1;
		dy = y2 - y1;
		if (isfinite(dx) && isfinite(dy) &&
		    edge(-dx, x1 - lx, &t0, &t1) && edge(dx, hx - x1, &t0, &t1) &&
		    edge(-dy, y1 - ly, &t0, &t1) && edge(dy, hy - y1, &t0, &t1)) {
			if (!in2) {
				x2 = x1 + t1 * dx;
				y2 = y1 + t1 * dy;
			}
			if (!in1) {
				x1 += t0 * dx;
				y1 += t0 * dy;
			}
			/* the new ends lie on the band's edge; with huge
			 * coordinates rounding can put them far from it */
			x1 = clampd(x1, lx, hx);
			y1 = clampd(y1, ly, hy);
			x2 = clampd(x2, lx, hx);
			y2 = clampd(y2, ly, hy);
		} else {
			/* nothing of it is near the window */
			x1 = x2 = lx;
			y1 = y2 = ly;
		}
	}
	sdl_testi(SDL_RenderDrawLine(renderer, pix(x1), pix(y1), pix(x2),
	    pix(y2)), "RenderDrawLine");
}

/* the outline of the projected corners in arr[0..3], in the current
 * draw colour */
static void
outline_arr4(void)
{
	draw_line(arr[0].x, arr[0].y, arr[1].x, arr[1].y);
	draw_line(arr[2].x, arr[2].y, arr[1].x, arr[1].y);
	draw_line(arr[2].x, arr[2].y, arr[3].x, arr[3].y);
	draw_line(arr[0].x, arr[0].y, arr[3].x, arr[3].y);
}

void
draw_quadrilateral(double x0, double y0, double z0, double x1, double y1,
    double z1, double x2, double y2, double z2, double x3, double y3,
    double z3)
{
	Point3 c[4] = {
		{ x0, y0, z0 }, { x1, y1, z1 }, { x2, y2, z2 }, { x3, y3, z3 },
	};
	int i;

	for (i = 0; i < 4; i++)
		arr[i] = flat_p(scalar_mult(c[i], zoom2));
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
	outline_arr4();
}

/*
 * The six faces, each as draw_quadrilateral draws it; every edge belongs
 * to two of them and is drawn twice.  The eight corners are projected
 * once each and shared by the faces: the projection is a function of the
 * point and the camera, so every line gets the same ends.  When all
 * eight corners lie inside the band, where draw_line hands SDL its ends
 * truncated, only their truncations are needed: flat_box_pix gives them
 * where it is sure of them, and otherwise the corners are projected
 * (flat_box, which shares them with other boxes and earlier frames
 * through the same camera) and truncated once each.
 */
void
draw_rp(double x0, double y0, double z0, double x1, double y1, double z1)
{
	/* corner i: x from bit 2, y from bit 1, z from bit 0 */
	static const uint8_t face[6][4] = {
		{ 0, 4, 6, 2 }, { 1, 3, 7, 5 }, { 0, 1, 3, 2 },
		{ 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 },
	};
	/* outline_arr4's lines, as corners of the face */
	static const uint8_t side[4][2] = { { 0, 1 }, { 2, 1 }, { 2, 3 },
		{ 0, 3 } };
	Point3 c[8], lo, hi;
	int ix[8], iy[8], i, f, a, b;
	bool in = band_plain();
	const double band[4] = { -GUARD, win_abs.w + GUARD, -GUARD,
		win_abs.h + GUARD };

	lo = scalar_mult(get_p2(x0, y0, z0), zoom2);
	hi = scalar_mult(get_p2(x1, y1, z1), zoom2);
	if (!in || !flat_box_pix(lo, hi, band, ix, iy)) {
		flat_box(lo, hi, c);
		for (i = 0; i < 8; i++) {
			in = in && in_band(c[i].x, c[i].y);
			ix[i] = in ? (int)c[i].x : 0;
			iy[i] = in ? (int)c[i].y : 0;
		}
	}
	/* black for every face: nothing in between changes the colour */
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
	for (f = 0; f < 6; f++) {
		if (in) {
			for (i = 0; i < 4; i++) {
				a = face[f][side[i][0]];
				b = face[f][side[i][1]];
				sdl_testi(SDL_RenderDrawLine(renderer, ix[a],
				    iy[a], ix[b], iy[b]), "RenderDrawLine");
			}
			continue;
		}
		for (i = 0; i < 4; i++)
			arr[i] = c[face[f][i]];
		outline_arr4();
	}
}

/* the ray L ahead of the viewer; the dot marks its end or, when the end
 * is below the ground, where it meets the ground */
void
draw_ray(void)
{
	double len = 20 * zoom2, c;
	Point3 t, a, b, g, mark;

	t = p_sub(charpos, scalar_mult(tr_p(chardir, chardir_z), -len));
	a = flat_p(charpos);
	b = flat_p(t);
	mark = b;
	if (t.z < 0) {
		c = -t.z / (charpos.z - t.z);
		g = get_p2(charpos.x * c + t.x * (1 - c),
		    charpos.y * c + t.y * (1 - c), 0);
		mark = flat_p(g);
	}
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
	draw_line(a.x, a.y, b.x, b.y);
	adot(pix(mark.x), pix(mark.y), 4);
}

static void
axis(Point3 a, Point3 b)
{
	Point3 pa = flat_p(a), pb = flat_p(b);

	if (clip(a, &pa, b, &pb))
		draw_line(pa.x, pa.y, pb.x, pb.y);
}

void
sure_dot(Point3 p, int size)
{
	Point3 q;
	int x, y;

	if (flat_sure_pix(p, &x, &y)) {
		adot(x, y, size);
		return;
	}
	q = flat_p(p);
	adot(pix(q.x), pix(q.y), size);
}

/* the ground axes, 50 world units either way, and ticks beyond +x */
void
draw_xy(void)
{
	double e;

	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
	axis(get_p2(-50, 0, 0), get_p2(50, 0, 0));
	axis(get_p2(0, -50, 0), get_p2(0, 50, 0));
	for (e = 5.0; e <= 10.0; e += 1.0)
		sure_dot(get_p2(zoom2 * e, 0, 0), 4);
}
