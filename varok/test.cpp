/*
 * varok shell: the window, the frame loop and presentation, the 2D view
 * with its drawing primitives, and the descriptor line reader.
 *
 * A frame is built into the target texture wintex by script1 and shown
 * by present_wrap; the loop in testhook connects the two through the
 * request flags redraw, select_redraw and dirty.
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "varok.h"

SDL_Window *window;
SDL_Renderer *renderer;
SDL_Texture *wintex;
SDL_Surface *winsurf;
SDL_Surface *winsurf1;
intptr_t sdl_v;
SDL_Event event;
int done;
bool redraw;
bool select_redraw;
bool dirty;
double zoom2 = 10.0;

ViewRect win_abs;
ViewRect win_coord1;
extern "C" {
double zoom = 1.0;
double zoom1 = 20.0;
}

/*
 * While the loop serves a batch of events, a frame build asked for by an
 * event (a resize, a zoom or scroll key, the end of a drag) only brings
 * the view up to date and leaves the drawing to the loop, which then
 * draws once for the whole batch.
 */
static bool in_events;

/*
 * A quit is never kept waiting by a frame.  A frame build asks
 * quit_waiting as it goes, and every quit_peek_ns that looks at the
 * queue for a quit request without taking anything out of it (see
 * quit_waiting).  Once one is seen the frame is left unfinished and
 * never presented; the loop then serves the queue, which holds the quit,
 * and ends without building or presenting another frame.
 */
static bool quit_seen;		/* the frame being built was left for a quit */
static uint64_t peek_at;	/* monotonic ns of the next look */
long quit_peek_ns = 10000000;

/* ---- tested SDL calls ---- */

void *
sdl_testp(void *p, const char *name)
{
	sdl_v = (intptr_t)p;
	if (!p) {
		printf("SDL_%s failed: %s\n", name, SDL_GetError());
		fflush(stdout);
	}
	return p;
}

/*
 * The renderer queues every drawing call until the frame is presented,
 * and a long line queues memory for each of its pixels, so a big scene
 * could run it out of memory in the middle of a frame.  Every DRAW_BATCH
 * tested calls the queue is handed to the renderer instead: the pixels
 * come out the same, and the queue never holds more than that many calls.
 * (1000 keeps the first frame of 20,000 long lines at 20 MB, against
 * 1 GB and 180,000 refused lines without it, and is no slower.)
 */
#define DRAW_BATCH 1000

int
sdl_testi(int v, const char *name)
{
	static int queued;

	sdl_v = v;
	if (v < 0) {
		printf("SDL_%s failed: %s\n", name, SDL_GetError());
		fflush(stdout);
	}
	if (++queued >= DRAW_BATCH && renderer) {
		queued = 0;
		SDL_RenderFlush(renderer);
	}
	return v;
}

/* ---- start-up, frame build, presentation ---- */

void
testinit(void)
{
	func_init();
	SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
	window = (SDL_Window *)sdl_testp(SDL_CreateWindow("varok",
	    SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 600, 520,
	    SDL_WINDOW_RESIZABLE), "CreateWindow");
	/* the renderer may have SDL make the window anew (for a window
	 * framebuffer it can accelerate), which forgets an earlier position,
	 * so the window is placed once the renderer exists */
	renderer = (SDL_Renderer *)sdl_testp(SDL_CreateRenderer(window, -1,
	    SDL_RENDERER_SOFTWARE), "CreateRenderer");
	SDL_SetWindowPosition(window, 0, 40);
	zoom = 1.0;
	win_coord1.x = -(600 / 2);
	win_coord1.y = -(520 / 2);
	script1(0, 0);
	done = 0;
}

static SDL_Surface *
overlay(int w, int h)
{
	return (SDL_Surface *)sdl_testp(SDL_CreateRGBSurface(0, w, h, 32,
	    0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000),
	    "CreateRGBSurface");
}

/*
 * SDL_FillRect(s, NULL, 0), which each overlay gets at every frame build.
 * SDL fills with stores that go round the cache, several times slower on
 * a window-sized surface than memset, which leaves the same pixels.  A
 * surface that memset cannot stand for (none, one that must be locked,
 * a clip rectangle smaller than the surface, padded rows) goes to SDL,
 * which reports what is wrong with it.
 */
static int
clear_overlay(SDL_Surface *s)
{
	if (!s || SDL_MUSTLOCK(s) || !s->pixels || !s->format ||
	    s->format->BytesPerPixel != 4 || s->pitch != s->w * 4 ||
	    s->clip_rect.x != 0 || s->clip_rect.y != 0 ||
	    s->clip_rect.w != s->w || s->clip_rect.h != s->h)
		return SDL_FillRect(s, NULL, 0);
	memset(s->pixels, 0, (size_t)s->pitch * s->h);
	return 0;
}

static uint64_t
now_ns(void)
{
	struct timespec t;

	clock_gettime(CLOCK_MONOTONIC, &t);
	return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

/* SDL_QUIT (which SDL also queues for SIGINT and SIGTERM) or the
 * window's close */
static bool
quit_event(const SDL_Event *e)
{
	return e->type == SDL_QUIT || (e->type == SDL_WINDOWEVENT &&
	    e->window.event == SDL_WINDOWEVENT_CLOSE);
}

/*
 * True once a quit request waits in the queue: SDL_QUIT, the window's
 * close or an Escape press.  Between looks it costs a clock read.  A
 * look pumps SDL's events (which also turns a caught SIGINT or SIGTERM
 * into SDL_QUIT) and peeks at the quit, window and key-press events,
 * taking none of them out.  The renderer is handed the frame's queued
 * drawing first: a size change pumped in the middle of a frame makes SDL
 * pass through the window as render target, and what was still queued
 * would be drawn there instead of into the frame.
 */
bool
quit_waiting(void)
{
	static SDL_Event *ev;
	static int cap;
	uint64_t t;
	int n, i;

	if (quit_seen)
		return true;
	t = now_ns();
	if (t < peek_at)
		return false;
	peek_at = t + quit_peek_ns;
	if (renderer)
		SDL_RenderFlush(renderer);
	SDL_PumpEvents();
	n = SDL_PeepEvents(NULL, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_KEYDOWN);
	if (n <= 0)
		return false;
	if (n > cap) {
		ev = (SDL_Event *)mem_realloc(ev, (size_t)n * sizeof *ev);
		cap = n;
	}
	n = SDL_PeepEvents(ev, n, SDL_PEEKEVENT, SDL_QUIT, SDL_KEYDOWN);
	for (i = 0; i < n && !quit_seen; i++)
		quit_seen = quit_event(&ev[i]) || (ev[i].type == SDL_KEYDOWN &&
		    ev[i].key.keysym.sym == SDLK_ESCAPE);
	return quit_seen;
}

void
script1(int dx, int dy)
{
	static int ww, hh;
	bool fresh = false;

	if (done)
		return;		/* no frame once a quit is seen */
	ww = hh = 0;
	SDL_GetWindowSize(window, &ww, &hh);
	if (wintex && (win_abs.w != ww || win_abs.h != hh)) {
		SDL_DestroyTexture(wintex);
		wintex = NULL;
	}
	if (!wintex) {
		wintex = (SDL_Texture *)sdl_testp(SDL_CreateTexture(renderer,
		    SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, ww, hh),
		    "CreateTexture");
		fresh = true;
	}
	if (!winsurf)
		winsurf = overlay(ww, hh);
	if (!winsurf1)
		winsurf1 = overlay(ww, hh);
	if (!in_events) {
		sdl_testi(clear_overlay(winsurf), "FillRect");
		sdl_testi(SDL_SetRenderTarget(renderer, wintex),
		    "SetRenderTarget");
	}

	set_rectm(&win_coord1, win_coord1.x - dx, win_coord1.y - dy,
	    pix(ww / zoom), pix(hh / zoom), 0);
	set_rectm(&win_abs, 0, 0, ww, hh, 0);
	if (fresh)
		win_sized();
	if (in_events) {
		/* the loop draws the frame once the events are served */
		redraw = true;
		return;
	}

	SDL_SetRenderDrawColor(renderer, 208, 208, 208, 0);
	SDL_RenderClear(renderer);
	sdl_testi(clear_overlay(winsurf1), "FillRect");
	peek_at = now_ns() + quit_peek_ns;
	actionf3(0, 0, 0, 0);
	if (quit_seen)
		return;		/* left unfinished: never shown */
	dirty = true;
	select_redraw = true;
}

void
present_wrap(void)
{
	static SDL_Texture *t, *t1;

	sdl_testi(SDL_SetRenderTarget(renderer, NULL), "SetRenderTarget");
	SDL_RenderCopy(renderer, wintex, NULL, NULL);
	t = (SDL_Texture *)sdl_testp(SDL_CreateTextureFromSurface(renderer,
	    winsurf), "CreateTextureFromSurface");
	t1 = (SDL_Texture *)sdl_testp(SDL_CreateTextureFromSurface(renderer,
	    winsurf1), "CreateTextureFromSurface");
	SDL_RenderCopy(renderer, t, NULL, NULL);
	SDL_RenderCopy(renderer, t1, NULL, NULL);
	SDL_RenderPresent(renderer);
	if (t)
		SDL_DestroyTexture(t);
	if (t1)
		SDL_DestroyTexture(t1);
	t = t1 = NULL;
	sdl_testi(SDL_SetRenderTarget(renderer, wintex), "SetRenderTarget");
}

void
present_wrap1(void)
{
	static SDL_Surface *ws;

	if (!ws)
		ws = (SDL_Surface *)sdl_testp(SDL_GetWindowSurface(window),
		    "GetWindowSurface");
	SDL_UpperBlit(winsurf, NULL, ws, NULL);
	SDL_UpdateWindowSurface(window);
}

void
quit(int status)
{
	exit(status);
}

/*
 * Every event queued now, in order; the number served.  A quit request
 * (SDL_QUIT, the window's close) sets done; from then on keys are no
 * longer given to CheckKEvent and nothing is presented.  A presentation
 * an event asks for while no rebuild is pending is made at once, so that
 * a drag preview shows only until the next event; a frame left for a
 * quit is not presented.
 */
static int
serve_events(void)
{
	int n, got = 0;

	SDL_PumpEvents();
	n = SDL_PeepEvents(NULL, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT,
	    SDL_LASTEVENT);
	in_events = true;
	while (got < n && SDL_PollEvent(&event)) {
		got++;
		if (quit_event(&event))
			done = 1;
		CheckWEvent(&event);
		CheckBEvent(&event);
		if (!done && CheckKEvent(&event))
			done = 1;
		if (dirty && !redraw && !done && !quit_seen) {
			dirty = false;
			present_wrap();
		}
	}
	in_events = false;
	if (quit_seen && !done) {
		/* the quit seen is gone: build the frame again */
		quit_seen = false;
		redraw = true;
	}
	return got;
}

/*
 * One pass of the event loop.  Each iteration first serves every event
 * that is queued when it starts, then rebuilds and presents the frame
 * at most once, so that a burst of events never queues frame builds in
 * front of a quit request.  An iteration that saw a quit ends the loop
 * before building or presenting, and a frame build that sees one
 * waiting leaves its frame for the next iteration to serve the quit, so
 * the process ends within a look at the queue of the request.  Held
 * keys and the running animation keep the inner loop going, one step
 * per iteration.
 */
void
testhook(void)
{
	bool active = false, keys, anim;
	int got;

	if (done)
		quit(0);
	for (;;) {
		keys = KeyHook();
		anim = KeyHook2(0) != 0;
		if (keys || anim)
			active = true;
		got = serve_events();
		if (got)
			active = true;
		else if (done || !(keys || anim))
			break;
		/* a quit request: the events queued with it are served,
		 * later ones are not waited for, no frame is built */
		if (done)
			break;
		if (redraw) {
			redraw = false;
			dirty = true;
			script1(0, 0);
			if (quit_seen)
				continue;	/* serve the quit */
		}
		if (select_redraw) {
			select_redraw = false;
			dirty = true;
			redraw_selecions();
		}
		if (dirty) {
			dirty = false;
			present_wrap();
		}
		if (keys)
			usleep(20000);
	}
	if (done)
		quit(0);
	if (!active)
		usleep(2000);
}

/* ---- camera start values and view angles ---- */

void
init1(void)
{
	charpos = scalar_mult(get_p2(-3.07, 3.2, 2.0), zoom2);
	chardir = 0.25;
	chardir_z = 0.05;
	viewdist = zoom2 * 3.0;
}

void
win_sized(void)
{
	viewdist2 = zoom2 * 7.0;
	axmax = atan((win_abs.w / 2.0) / viewdist2) * VEC_KINV;
	aymax = atan((win_abs.h / 2.0) / viewdist2) * VEC_KINV;
	printf("amax %f %f\n", axmax, aymax);
	fflush(stdout);
}

/* ---- function hooks: no function system behind them ---- */

void
func_init(void)
{
}

bool
func_arg_push(uint8_t, int, int, int)
{
	return false;
}

void
start_func(const char *)
{
}

void
redraw_selecions(void)
{
}

/* ---- 2D view: mapping and rectangles ---- */

int
absx1(double x)
{
	return pix(zoom * x) + win_abs.w / 2 + win_coord1.x;
}

int
absy1(double y)
{
	return pix(zoom * y) + win_abs.h / 2 + win_coord1.y;
}

double
coordx1(int x)
{
	return (x - win_abs.w / 2 - win_coord1.x) / zoom;
}

double
coordy1(int y)
{
	return (y - win_abs.h / 2 - win_coord1.y) / zoom;
}

void
set_rectm(ViewRect *r, int x, int y, int w, int h, uint8_t keep)
{
	if (!(keep & 8))
		r->x = x;
	if (!(keep & 4))
		r->y = y;
	if (!(keep & 2))
		r->w = w;
	if (!(keep & 1))
		r->h = h;
}

static int
imax(int a, int b)
{
	return a > b ? a : b;
}

static int
imin(int a, int b)
{
	return a < b ? a : b;
}

ViewRect
intersect2(const ViewRect *a, const ViewRect *b)
{
	ViewRect r;

	r.x = imax(a->x, b->x);
	r.y = imax(a->y, b->y);
	r.w = imin(a->x + a->w, b->x + b->w) - r.x;
	r.h = imin(a->y + a->h, b->y + b->h) - r.y;
	return r;
}

ViewRect
zoom_rect(const ViewRect *r)
{
	ViewRect z = { absx1(r->x), absy1(r->y), pix(r->w * zoom),
	    pix(r->h * zoom) };
	return z;
}

void
set_frect(FRect *f, double x, double y, double w, double h)
{
	f->x = x;
	f->y = y;
	f->w = w;
	f->h = h;
}

void
set_frect_pos(FRect *f, double x, double y, double w, double h)
{
	if (w < 0) {
		x += w;
		w = -w;
	}
	if (h < 0) {
		y += h;
		h = -h;
	}
	set_frect(f, x, y, w, h);
}

/* ---- 2D drawing ---- */

/* an int rectangle edge computed wide and brought back into int */
static int
iclamp(long long v)
{
	if (v < INT_MIN)
		return INT_MIN;
	if (v > INT_MAX)
		return INT_MAX;
	return (int)v;
}

void
adot(int x, int y, int size)
{
	static SDL_Rect r;
	int s = size % 2 == 0 ? size + 1 : size;

	r.x = iclamp((long long)x - s / 2);
	r.y = iclamp((long long)y - s / 2);
	r.w = s;
	r.h = s;
	sdl_testi(SDL_RenderFillRect(renderer, &r), "RenderFillRect");
}

static void
stroke(int x1, int y1, int x2, int y2)
{
	draw_line(absx1(x1), absy1(y1), absx1(x2), absy1(y2));
}

void
thick_line(int x1, int y1, int x2, int y2, int m, int p)
{
	int n;

	if (x1 == x2) {
		for (n = 0; n < p; n++)
			stroke(x1 + n, y1, x2 + n, y2);
		for (n = 1; n <= m; n++)
			stroke(x1 - n, y1, x2 - n, y2);
	} else if (y1 == y2) {
		for (n = 0; n < p; n++)
			stroke(x1, y1 + n, x2, y2 + n);
		for (n = 1; n <= m; n++)
			stroke(x1, y1 - n, x2, y2 - n);
	} else {
		stroke(x1, y1, x2, y2);
	}
}

void
qrect(int x, int y, int w, int h, uint32_t colour)
{
	qrect1(x, y, w, h, colour);
}

void
qrect1(int x, int y, int w, int h, uint32_t colour)
{
	static SDL_Rect r;

	SDL_SetRenderDrawColor(renderer, colour >> 8 & 0xff,
	    colour >> 16 & 0xff, colour >> 24 & 0xff, colour & 0xff);
	r.x = x;
	r.y = y;
	r.w = w;
	r.h = h;
	sdl_testi(SDL_RenderFillRect(renderer, &r), "RenderFillRect");
	SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
}

void
qrect2(int x, int y, int w, int h, uint32_t colour)
{
	if (w < 0) {
		x = iclamp((long long)x + w);
		w = iclamp(-(long long)w);
	}
	if (h < 0) {
		y = iclamp((long long)y + h);
		h = iclamp(-(long long)h);
	}
	qrect(x, y, w, h, colour);
}

void
coord1_rect(double x, double y, double w, double h, uint32_t colour)
{
	qrect(absx1(x), absy1(y), pix(zoom * w), pix(zoom * h), colour);
}

void
coord1_rectol(double x, double y, double w, double h, double t,
    uint32_t colour)
{
	int px = absx1(x), py = absy1(y);
	double W = zoom * w, H = zoom * h;

	qrect(px, py, pix(W), pix(t), colour);
	qrect(px, py, pix(t), pix(H), colour);
	qrect(pix(px + W - t), py, pix(t), pix(H), colour);
	qrect(px, pix(py + H - t), pix(W), pix(t), colour);
}

void
plot_g(double, double, int)
{
}

void
plot_g1(double, double, int)
{
}

/* ---- descriptor I/O ---- */

/* one line with its newline, one read() per byte so that nothing past
 * the line is consumed; null at the end of input */
char *
readline(int fd)
{
	static char *buf;
	size_t n = 0;
	char c;

	if (!buf)
		buf = (char *)mem_malloc(16);
	while (read(fd, &c, 1) > 0) {
		buf[n++] = c;
		if (n % 16 == 0)
			buf = (char *)mem_realloc(buf, n + 16);
		if (c == '\n') {
			buf[n] = 0;
			return buf;
		}
	}
	if (n == 0)
		return NULL;
	buf[n++] = '\n';
	if (n % 16 == 0)
		buf = (char *)mem_realloc(buf, n + 16);
	buf[n] = 0;
	return buf;
}

int
readall(int fd, char **out)
{
	static char *buf;
	int n = 0;
	ssize_t r;

	free(buf);
	buf = NULL;
	for (;;) {
		buf = (char *)mem_realloc(buf, (size_t)n + 101);
		r = read(fd, buf + n, 100);
		if (r <= 0)
			break;
		n += (int)r;
	}
	buf[n] = 0;
	*out = buf;
	return n;
}

int
writeall(int fd, const char *buf, int len)
{
	int i = 0, rest;

	while (len - i >= 100) {
		(void)!write(fd, buf + i, 100);
		i += 100;
	}
	rest = len - i;
	if (rest > 0)
		(void)!write(fd, buf + i, rest);
	return rest;
}
