/*
 * Input: window events, the mouse, keys, held keys and the animation flag.
 *
 * The frame loop hands every polled event to CheckWEvent, CheckBEvent and
 * CheckKEvent and, before each poll, asks KeyHook for the held movement
 * and look keys and KeyHook2(0) for the animation tick.  Keys and the
 * mouse change the 2D view (zoom about the window centre, page scrolls,
 * dragging); the held keys walk and turn the camera.
 *
 * Held keys are read from SDL's keyboard state, which is indexed by
 * scancode; the scancode of each of the eight keys is learned from the
 * first press or release SDL reports for it.
 */
#include <math.h>
#include <stdint.h>

#include "varok.h"

KeyEntry key_arr[] = {
	{ '2', 0, 0 }, { '3', 0, 0 }, { '4', 0, 0 }, { '5', 0, 0 },	/* walk */
	{ SDLK_UP, 0, 0 }, { SDLK_LEFT, 0, 0 },			/* look */
	{ SDLK_DOWN, 0, 0 }, { SDLK_RIGHT, 0, 0 },
};
const int len_key_arr = sizeof key_arr / sizeof key_arr[0];
bool block_1 = true;		/* scancode learning still runs */
ViewRect b1;			/* the mark; w, h: the drag vector */

#define ZOOM_STEP 0.25
#define ZOOM_MAX  1024.0	/* limits of the step keys */
#define ZOOM_MIN  0.25
/* the mark keys z and y may go beyond those, but no farther than this,
 * so that the view stays finite and its size in world units an int */
#define MARK_ZOOM_MAX 65536.0
#define MARK_ZOOM_MIN (1.0 / 4096)
#define PAGE_UNIT 50.0		/* page scrolls are whole multiples of it */

static int32_t
sat32(double v)
{
	if (!(v > INT32_MIN))
		return isnan(v) ? 0 : INT32_MIN;
	if (v > INT32_MAX)
		return INT32_MAX;
	return (int32_t)v;
}

void
CheckWEvent(SDL_Event *e)
{
	if (e->type != SDL_WINDOWEVENT)
		return;
	if (e->window.event == SDL_WINDOWEVENT_EXPOSED)
		dirty = true;
	else if (e->window.event == SDL_WINDOWEVENT_RESIZED)
		script1(0, 0);
}

/* the window outline moved by the drag vector, over what the window shows */
void
scroll_fp(ViewRect r)
{
	int W = win_abs.w, H = win_abs.h;
	int dx = sat32(-(double)r.w), dy = sat32(-(double)r.h);

	dirty = true;
	sdl_testi(SDL_SetRenderTarget(renderer, NULL), "SetRenderTarget");
	sdl_testi(SDL_RenderDrawLine(renderer, 0, dy, W, dy), "RenderDrawLine");
	sdl_testi(SDL_RenderDrawLine(renderer, 0, sat32((double)H + dy), W,
	    sat32((double)H + dy)), "RenderDrawLine");
	sdl_testi(SDL_RenderDrawLine(renderer, dx, 0, dx, H), "RenderDrawLine");
	sdl_testi(SDL_RenderDrawLine(renderer, sat32((double)W + dx), 0,
	    sat32((double)W + dx), H), "RenderDrawLine");
	SDL_RenderPresent(renderer);
	sdl_testi(SDL_SetRenderTarget(renderer, wintex), "SetRenderTarget");
}

/* the view origin follows the drag */
void
scroll_f(ViewRect r)
{
	script1(sat32(-(double)r.w), sat32(-(double)r.h));
}

void
CheckBEvent(SDL_Event *e)
{
	static int skip;	/* motion events so far */
	static int drag;	/* a left-button drag is under way */
	int x, y;

	if (e->type == SDL_MOUSEMOTION) {
		if (++skip % 10 != 0)
			return;
		if (drag) {
			b1.w = sat32((double)e->motion.x - b1.x);
			b1.h = sat32((double)e->motion.y - b1.y);
			if (b1.w != 0 || b1.h != 0)
				scroll_fp(b1);
		}
		return;
	}
	if (e->type != SDL_MOUSEBUTTONDOWN && e->type != SDL_MOUSEBUTTONUP)
		return;
	x = e->button.x;
	y = e->button.y;
	if (e->button.button == SDL_BUTTON_LEFT) {
		if (e->type == SDL_MOUSEBUTTONDOWN) {
			bool taken = func_arg_push(2, 0, x, y);

			b1.x = x;
			b1.y = y;
			drag = 1;
			if (!taken)
				actionf3(x, y, 1, 1);
		} else {
			b1.w = sat32((double)x - b1.x);
			b1.h = sat32((double)y - b1.y);
			drag = 0;
			if (b1.w != 0 || b1.h != 0)
				scroll_f(b1);
		}
	} else if ((e->button.button == SDL_BUTTON_MIDDLE
	    || e->button.button == SDL_BUTTON_RIGHT)
	    && e->type == SDL_MOUSEBUTTONDOWN) {
		actionf3(x, y, e->button.button, 1);
	}
}

bool
KeyHook(void)
{
	int n = 0;
	const uint8_t *state = SDL_GetKeyboardState(&n);
	uint8_t f[8];
	bool acted = false;

	for (int i = 0; i < len_key_arr && i < 8; i++) {
		KeyEntry *k = &key_arr[i];

		f[i] = k->learned && k->scancode >= 0 && k->scancode < n
		    && state[k->scancode];
	}
	if (f[0] || f[1] || f[2] || f[3]) {
		game_move(f[0], f[1], f[2], f[3]);
		acted = true;
	}
	if (f[4] || f[5] || f[6] || f[7]) {
		game_look(f[4], f[5], f[6], f[7]);
		acted = true;
	}
	return acted;
}

uint8_t
KeyHook2(uint8_t cmd)
{
	static uint8_t go;	/* the animation runs */

	switch (cmd) {
	case 0:
		if (go)
			redraw = true;
		return go;
	case 1:
		go = !go;
		return 0;
	case 2:
		return go;
	}
	return 0;
}

/* learn the scancodes of the held keys from the events that name them */
static void
learn(const SDL_Keysym *ks)
{
	bool all = true;

	for (int i = 0; i < len_key_arr; i++) {
		KeyEntry *k = &key_arr[i];

		if (k->learned)
			continue;
		all = false;
		if (k->keycode == ks->sym) {
			k->scancode = ks->scancode;
			k->learned = 1;
		}
	}
	if (all)
		block_1 = false;
}

/* the zoom the mark keys ask for, kept in their range */
static double
mark_zoom(double z)
{
	return z > MARK_ZOOM_MAX ? MARK_ZOOM_MAX
	    : z < MARK_ZOOM_MIN ? MARK_ZOOM_MIN : z;
}

int
CheckKEvent(SDL_Event *e)
{
	/* a float on purpose: the zoom keys compute from the rounded zoom */
	static float oldzoom;	/* the zoom before this key */
	const SDL_Keysym *ks;
	int W = win_abs.w, H = win_abs.h, side;
	double before, Z, d;

	if (e->type != SDL_KEYDOWN && e->type != SDL_KEYUP)
		return 0;
	ks = &e->key.keysym;
	if (block_1)
		learn(ks);
	if (e->type == SDL_KEYUP)
		return 0;

	if (ks->sym == SDLK_u)
		KeyHook2(1);
	if (ks->sym == SDLK_1) {
		charpers = !charpers;
		redraw = true;
	}
	if (ks->sym == SDLK_n)
		start_func("new_rect");
	if (ks->sym == SDLK_c)
		script1(sat32((double)b1.x - W / 2), sat32((double)b1.y - H / 2));

	before = zoom;
	oldzoom = (float)zoom;
	Z = oldzoom;
	d = fmax(fabs((double)b1.x - W / 2), fabs((double)b1.y - H / 2));
	side = W < H ? W : H;
	/* with the mark at the centre there is no square to fill */
	if (ks->sym == SDLK_z && d > 0 && side > 0)
		zoom = mark_zoom(Z / (2 * d) * side);
	if (ks->sym == SDLK_y && d > 0 && side > 0)
		zoom = mark_zoom((2 * d) * Z / side);

	if ((ks->mod & KMOD_CTRL) && (ks->sym == SDLK_RIGHT
	    || ks->sym == SDLK_LEFT || ks->sym == SDLK_DOWN
	    || ks->sym == SDLK_UP)) {
		double e50 = zoom * PAGE_UNIT;
		double sx = floor(W / (2 * e50)) * e50;
		double sy = floor(H / (2 * e50)) * e50;
		int px = 0, py = 0;

		if (ks->sym == SDLK_RIGHT)
			px = sat32(sx);
		else if (ks->sym == SDLK_LEFT)
			px = -sat32(sx);
		if (ks->sym == SDLK_DOWN)
			py = sat32(sy);
		else if (ks->sym == SDLK_UP)
			py = -sat32(sy);
		script1(px, py);
	}
	if (ks->sym == SDLK_EQUALS)
		zoom = fmin(zoom + ZOOM_STEP, ZOOM_MAX);
	if (ks->sym == SDLK_MINUS)
		zoom = fmax(zoom - ZOOM_STEP, ZOOM_MIN);

	/* keep the world point at the window centre in place */
	if (zoom != before) {
		win_coord1.x = sat32(win_coord1.x * zoom / Z);
		win_coord1.y = sat32(win_coord1.y * zoom / Z);
		script1(0, 0);
	}

	return ks->sym == SDLK_ESCAPE;
}
