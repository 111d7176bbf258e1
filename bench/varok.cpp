/*
 * Timing of varok's frame build and box file loader, for bench/varok.sh.
 *
 *   varok frame DIR FRAMES [turn]
 *                            build frames of the scene in DIR (script1 on
 *                            a software renderer, dummy video driver),
 *                            then draw the same lines from recorded end
 *                            points; prints both medians in seconds and
 *                            the peak memory (VmHWM) after the first two
 *                            frames, before any bare drawing.  The camera
 *                            and the window stand still from frame to
 *                            frame, as while the band runs or the 2D view
 *                            moves, so that each frame can reuse the
 *                            projections of the one before; with "turn"
 *                            the camera turns by a hair before every
 *                            frame, as for a held arrow key, and every
 *                            corner is projected again
 *   varok load FILE [TIER]   load the box file (on the loader's tier
 *                            TIER, else the processor's best); prints
 *                            the seconds taken, the bytes of the store's
 *                            blocks and the growth of the peak address
 *                            space (VmPeak) in kB
 *   varok same POINTS        projects random points from random cameras
 *                            and counts results that differ in any bit
 *                            from two plain calls of rotate
 *
 * Linked with --wrap=SDL_RenderDrawLine to record the lines of a frame.
 */
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "varok.h"
#include "../varok/tests/plain_proj.h"

extern "C" int __real_SDL_RenderDrawLine(SDL_Renderer *, int, int, int, int);

static bool recording;
static int *lines;		/* x1 y1 x2 y2 for every recorded line */
static int nlines, caplines;

extern "C" int
__wrap_SDL_RenderDrawLine(SDL_Renderer *r, int x1, int y1, int x2, int y2)
{
	if (recording) {
		if (nlines == caplines) {
			caplines = caplines ? 2 * caplines : 4096;
			lines = (int *)mem_realloc(lines,
			    4 * sizeof *lines * caplines);
		}
		lines[4 * nlines] = x1;
		lines[4 * nlines + 1] = y1;
		lines[4 * nlines + 2] = x2;
		lines[4 * nlines + 3] = y2;
		nlines++;
	}
	return __real_SDL_RenderDrawLine(r, x1, y1, x2, y2);
}

static double
now(void)
{
	struct timespec t;

	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec * 1e-9;
}

static int
cmp_double(const void *a, const void *b)
{
	double x = *(const double *)a, y = *(const double *)b;

	return (x > y) - (x < y);
}

static double
median(double *v, int n)
{
	qsort(v, n, sizeof *v, cmp_double);
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/*
 * The reference: the frame's lines drawn bare, in the frame's order, on
 * the same cleared target.  The renderer's per-line call is the fastest
 * way it offers to draw exactly these lines: its polyline call would
 * turn every other line round and leave out the shared ends, which gives
 * other pixels.  The calls go through the same recording wrapper as the
 * frame's, and each result through sdl_testi as the frame's lines do, so
 * that the queue is handed to the renderer at the same points.
 */
static void
bare_lines(void)
{
	int i;

	SDL_SetRenderTarget(renderer, wintex);
	SDL_SetRenderDrawColor(renderer, 208, 208, 208, 0);
	SDL_RenderClear(renderer);
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
	for (i = 0; i < nlines; i++)
		sdl_testi(SDL_RenderDrawLine(renderer, lines[4 * i],
		    lines[4 * i + 1], lines[4 * i + 2], lines[4 * i + 3]),
		    "RenderDrawLine");
	SDL_RenderFlush(renderer);
}

/* the line of /proc/self/status named key (as "VmHWM:"), in kB */
static long
status_kb(const char *key)
{
	char buf[4096];
	const char *p;
	ssize_t n;
	int fd = open("/proc/self/status", O_RDONLY);

	if (fd < 0)
		return -1;
	n = read(fd, buf, sizeof buf - 1);
	close(fd);
	if (n <= 0)
		return -1;
	buf[n] = 0;
	p = strstr(buf, key);
	return p ? atol(p + strlen(key)) : -1;
}

/* the process's peak resident memory in kB */
static long
peak_kb(void)
{
	return status_kb("VmHWM:");
}

static int
frame(const char *dir, int n, bool turn)
{
	double *tf = (double *)mem_malloc(n * sizeof *tf);
	double *tl = (double *)mem_malloc(n * sizeof *tl);
	double t;
	long peak;
	int i;

	if (chdir(dir) != 0) {
		perror(dir);
		return 1;
	}
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	testinit();		/* loads the scene with the first frame */
	SDL_RenderFlush(renderer);
	recording = true;
	script1(0, 0);
	SDL_RenderFlush(renderer);
	recording = false;
	peak = peak_kb();
	for (i = 0; i < n; i++) {
		if (turn)
			chardir += i % 2 ? -1e-9 : 1e-9;
		t = now();
		script1(0, 0);
		SDL_RenderFlush(renderer);
		tf[i] = now() - t;
		t = now();
		bare_lines();
		tl[i] = now() - t;
	}
	printf("boxes %d lines %d frame %.6f bare %.6f peak %ld\n", len_obj_arr,
	    nlines, median(tf, n), median(tl, n), peak);
	return 0;
}

static int
load(const char *path, int tier)
{
	double t;
	long vm;
	size_t store;
	int fd = open(path, O_RDONLY);

	if (fd < 0) {
		perror(path);
		return 1;
	}
	obj_load_simd = tier;
	vm = status_kb("VmPeak:");
	t = now();
	grid_init();
	obj_init();
	obj_load(fd);
	t = now() - t;
	close(fd);
	store = malloc_usable_size(obj_arr) + malloc_usable_size(grid_xs) +
	    malloc_usable_size(grid_ys) + malloc_usable_size(grid_zs);
	printf("boxes %d load %.6f store %zu vm %ld\n", len_obj_arr, t, store,
	    status_kb("VmPeak:") - vm);
	return 0;
}

static double
rnd(double lo, double hi)
{
	return lo + (hi - lo) * (rand() / (double)RAND_MAX);
}

static int
same(long n)
{
	long i, differ = 0;
	Point3 p, a, b;

	srand(1);
	init1();
	for (i = 0; i < n; i++) {
		if (i % 100 == 0) {
			chardir = rnd(-20, 20);
			chardir_z = rnd(-0.45, 0.45);
			chardir_ref = chardir + rnd(-0.45, 0.45);
			chardir_z_ref = rnd(-0.6, 0.6);
			charpos = get_p2(rnd(-500, 500), rnd(-500, 500),
			    rnd(-50, 50));
			charpers = rand() % 2;
			viewdist = rnd(0, 60);
			viewdist2 = rnd(10, 100);
			win_abs.w = 1 + rand() % 1500;
			win_abs.h = 1 + rand() % 1500;
		}
		p = get_p2(rnd(-1000, 1000), rnd(-1000, 1000), rnd(-1000, 1000));
		a = flat_p(p);
		b = plain_proj(p);
		if (memcmp(&a, &b, sizeof a) != 0)
			differ++;
	}
	printf("points %ld differ %ld\n", n, differ);
	return differ != 0;
}

int
main(int argc, char **argv)
{
	if (argc == 3 && strcmp(argv[1], "same") == 0)
		return same(atol(argv[2]));
	if ((argc == 4 || (argc == 5 && strcmp(argv[4], "turn") == 0)) &&
	    strcmp(argv[1], "frame") == 0)
		return frame(argv[2], atoi(argv[3]), argc == 5);
	if ((argc == 3 || argc == 4) && strcmp(argv[1], "load") == 0)
		return load(argv[2], argc == 4 ? atoi(argv[3]) : -1);
	fprintf(stderr, "usage: varok frame DIR FRAMES [turn] | varok load FILE [TIER] | "
	    "varok same N\n");
	return 2;
}
