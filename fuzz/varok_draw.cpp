/* Projection and drawing with arbitrary coordinates into an offscreen
 * software renderer: boxes with any doubles (huge, tiny, infinite, not a
 * number), the camera anywhere the program can take it, every projection.
 * No undefined behaviour, SDL gets only coordinates near the window, and
 * the kept corner projections are the plain ones.
 * Linked with --wrap for SDL's line and rectangle calls and for the band. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "varok.h"

extern "C" int __real_SDL_RenderDrawLine(SDL_Renderer *, int, int, int, int);
extern "C" int __real_SDL_RenderFillRect(SDL_Renderer *, const SDL_Rect *);

static SDL_Surface *surf;
static const int near_window = 1 << 14;

static void
near(int v, int size)
{
	if (v < -near_window || v > size + near_window) {
		fprintf(stderr, "coordinate %d, view size %d\n", v, size);
		abort();
	}
}

extern "C" int
__wrap_SDL_RenderDrawLine(SDL_Renderer *r, int x1, int y1, int x2, int y2)
{
	near(x1, win_abs.w);
	near(x2, win_abs.w);
	near(y1, win_abs.h);
	near(y2, win_abs.h);
	return __real_SDL_RenderDrawLine(r, x1, y1, x2, y2);
}

/* The band is left out of the frame: its dot walks join samples that
 * can be far apart on the screen when the camera is far from the scene,
 * which makes single inputs take seconds; its own tests cover it. */
extern "C" void
__wrap_draw_c(void)
{
}

extern "C" int
__wrap_SDL_RenderFillRect(SDL_Renderer *r, const SDL_Rect *rect)
{
	/* dots are clamped, not clipped: they only have to stay exact in
	 * SDL's float conversion */
	if (rect->x < -(1 << 30) - 8 || rect->x > (1 << 30) ||
	    rect->y < -(1 << 30) - 8 || rect->y > (1 << 30))
		abort();
	return __real_SDL_RenderFillRect(r, rect);
}

/* input reader: doubles, bytes and ints from the fuzz data */
static const uint8_t *in;
static size_t left;

static double
any_double(void)
{
	double d = 0;

	if (left >= 8) {
		memcpy(&d, in, 8);
		in += 8;
		left -= 8;
	}
	return d;
}

/* a finite value within lim, from the input */
static double
bounded(double lim)
{
	double d = any_double();

	if (!isfinite(d))
		return 0;
	return fmod(d, lim);
}

static unsigned
byte(void)
{
	if (!left)
		return 0;
	left--;
	return *in++;
}

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	/* the target is small so that lines cost little; the view size
	 * (win_abs) that the projection uses is the input's */
	surf = SDL_CreateRGBSurface(0, 256, 256, 32, 0x00ff0000, 0x0000ff00,
	    0x000000ff, 0xff000000);
	renderer = SDL_CreateSoftwareRenderer(surf);
	if (!renderer)
		abort();
	never = false;
	grid_init();
	obj_init();
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	void (*const alt[])(Point3, double *, double *, double *) = {
		flat1, flat1b, flat2, flat3, flat4, flat6, flat7,
	};
	double b[6], x, y, z;
	Point3 p;

	in = data;
	left = size;
	win_abs.w = 1 + (byte() << 3 | (byte() & 7)) % 2048;
	win_abs.h = 1 + (byte() << 3 | (byte() & 7)) % 2048;
	/* the camera: angles move by small steps, the viewer walks 5 units
	 * a step, so both stay far from the double range */
	charpos = get_p2(bounded(1e7), bounded(1e7), bounded(1e7));
	chardir = bounded(1000);
	chardir_z = bounded(0.45);
	chardir_ref = bounded(1000);
	chardir_z_ref = bounded(1000);
	viewdist = bounded(1000);
	viewdist2 = 1 + fabs(bounded(1000));
	axmax = atan((win_abs.w / 2.0) / viewdist2) * VEC_KINV;
	aymax = atan((win_abs.h / 2.0) / viewdist2) * VEC_KINV;
	charpers = byte() & 1;

	for (int i = 0; i < 6; i++)
		b[i] = any_double();
	draw_rp(b[0], b[1], b[2], b[3], b[4], b[5]);
	/* the corners' projections, new and kept, are flat_p's bit for bit */
	for (int pass = 0; pass < 2; pass++) {
		Point3 c[8], w;
		for (int i = 0; i < 8; i++)
			c[i] = get_p2(b[i & 4 ? 3 : 0], b[i & 2 ? 4 : 1],
			    b[i & 1 ? 5 : 2]);
		flat_corners(c, 8);
		for (int i = 0; i < 8; i++) {
			w = flat_p(get_p2(b[i & 4 ? 3 : 0], b[i & 2 ? 4 : 1],
			    b[i & 1 ? 5 : 2]));
			if (memcmp(&w, &c[i], sizeof w) != 0)
				abort();
		}
	}
	p = get_p2(b[0], b[1], b[2]);
	for (auto f : alt)
		f(p, &x, &y, &z);
	Point3 pa = flat_p(p), q = get_p2(b[3], b[4], b[5]), pq = flat_p(q);
	if (clip(p, &pa, q, &pq))
		draw_line(pa.x, pa.y, pq.x, pq.y);
	adot(pix(pa.x), pix(pa.y), (int)(byte() % 9));
	draw_ray();
	draw_xy();

	/* and a whole frame over a few boxes from the end of the input */
	grid_init();
	obj_init();
	while (left >= 6 && len_obj_arr < 4)
		obj_add1((int8_t)byte() * 1000, (int8_t)byte() * 1000,
		    (int8_t)byte() * 1000, (int8_t)byte() * 1000,
		    (int8_t)byte() * 1000, (int8_t)byte() * 1000);
	actionf3(0, 0, 0, 0);
	SDL_RenderFlush(renderer);
	return 0;
}
