/*
 * Input handling: synthetic SDL events pushed into SDL's queue, polled and
 * handed to the handlers as the frame loop does, on a 600 by 520 window of
 * the offscreen video driver.
 */
#include <doctest/doctest.h>

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "varok.h"

/* a fresh 2D view: zoom 1, origin (-300, -260), mark at (0, 0), flags clear */
static void
start(void)
{
	static bool up;
	SDL_Event e;

	if (!up) {
		SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
		testinit();
		REQUIRE(window);
		REQUIRE(renderer);
		up = true;
	}
	while (SDL_PollEvent(&e))
		;
	zoom = 1.0;
	win_coord1.x = -300;
	win_coord1.y = -260;
	b1 = ViewRect{ 0, 0, 0, 0 };
	script1(0, 0);
	REQUIRE(win_abs.w == 600);
	REQUIRE(win_abs.h == 520);
	redraw = select_redraw = dirty = false;
}

/* push an event, then serve the queue as the loop does; the result of
 * CheckKEvent for the last event */
static int
send(SDL_Event e)
{
	SDL_Event got;
	int r = 0;

	REQUIRE(SDL_PushEvent(&e) == 1);
	while (SDL_PollEvent(&got)) {
		CheckWEvent(&got);
		CheckBEvent(&got);
		r = CheckKEvent(&got);
	}
	return r;
}

static SDL_Event
key(uint32_t type, SDL_Keycode sym, uint16_t mod = 0)
{
	SDL_Event e;

	SDL_zero(e);
	e.type = type;
	e.key.keysym.sym = sym;
	e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
	e.key.keysym.mod = mod;
	e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
	return e;
}

static int
press(SDL_Keycode sym, uint16_t mod = 0)
{
	return send(key(SDL_KEYDOWN, sym, mod));
}

static SDL_Event
button(uint32_t type, uint8_t b, int x, int y)
{
	SDL_Event e;

	SDL_zero(e);
	e.type = type;
	e.button.button = b;
	e.button.x = x;
	e.button.y = y;
	return e;
}

static SDL_Event
motion(int x, int y)
{
	SDL_Event e;

	SDL_zero(e);
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	return e;
}

static SDL_Event
winevent(uint8_t what)
{
	SDL_Event e;

	SDL_zero(e);
	e.type = SDL_WINDOWEVENT;
	e.window.event = what;
	return e;
}

/* SDL's keyboard state, written by the tests to hold keys down */
static uint8_t *
keys_down(void)
{
	return (uint8_t *)SDL_GetKeyboardState(NULL);
}

TEST_CASE("window events: expose presents, resize rebuilds, others nothing")
{
	start();
	send(winevent(SDL_WINDOWEVENT_EXPOSED));
	CHECK(dirty);
	CHECK_FALSE(select_redraw);	/* no rebuild */

	start();
	send(winevent(SDL_WINDOWEVENT_RESIZED));
	CHECK(select_redraw);
	CHECK(dirty);

	start();
	send(winevent(SDL_WINDOWEVENT_MOVED));
	send(winevent(SDL_WINDOWEVENT_FOCUS_GAINED));
	CHECK_FALSE(dirty);
	CHECK_FALSE(select_redraw);
}

TEST_CASE("the step keys zoom about the window centre within 0.25 .. 1024")
{
	start();
	press(SDLK_EQUALS);
	CHECK(zoom == 1.25);
	CHECK(win_coord1.x == -375);
	CHECK(win_coord1.y == -325);
	CHECK(select_redraw);
	press(SDLK_MINUS);
	CHECK(zoom == 1.0);
	CHECK(win_coord1.x == -300);
	CHECK(win_coord1.y == -260);

	/* near the ends: a few presses too many stop at the limits */
	zoom = 1022;
	for (int i = 0; i < 20; i++)
		press(SDLK_EQUALS);
	CHECK(zoom == 1024);
	zoom = 2;
	for (int i = 0; i < 20; i++)
		press(SDLK_MINUS);
	CHECK(zoom == 0.25);

	/* at a limit the key changes nothing and rebuilds nothing */
	select_redraw = false;
	int x = win_coord1.x;
	press(SDLK_MINUS);
	CHECK(zoom == 0.25);
	CHECK(win_coord1.x == x);
	CHECK_FALSE(select_redraw);
}

TEST_CASE("Ctrl and an arrow page the view by whole multiples of 50 units")
{
	struct {
		SDL_Keycode sym;
		uint16_t mod;
		double zoom;
		int dx, dy;	/* the shift of the view origin */
	} cases[] = {
		{ SDLK_RIGHT, KMOD_LCTRL, 1, -300, 0 },
		{ SDLK_LEFT, KMOD_LCTRL, 1, 300, 0 },
		{ SDLK_DOWN, KMOD_RCTRL, 1, 0, -250 },
		{ SDLK_UP, KMOD_LCTRL | KMOD_SHIFT, 1, 0, 250 },
		{ SDLK_RIGHT, KMOD_LCTRL, 2.5, -250, 0 },	/* 2 x 125 */
		{ SDLK_DOWN, KMOD_LCTRL, 0.5, 0, -250 },	/* 10 x 25 */
		{ SDLK_RIGHT, KMOD_LCTRL, 8, 0, 0 },		/* 400 > 300 */
		{ SDLK_RIGHT, KMOD_SHIFT, 1, 0, 0 },		/* no Ctrl */
		{ SDLK_RIGHT, 0, 1, 0, 0 },
	};
	for (auto &c : cases) {
		CAPTURE(c.sym);
		CAPTURE(c.mod);
		CAPTURE(c.zoom);
		start();
		zoom = c.zoom;
		int x = win_coord1.x, y = win_coord1.y;
		press(c.sym, c.mod);
		CHECK(win_coord1.x - x == c.dx);
		CHECK(win_coord1.y - y == c.dy);
		/* a page key rebuilds even when the step is 0 */
		CHECK(select_redraw == ((c.mod & KMOD_CTRL) != 0));
	}
}

TEST_CASE("the mark: c centres it, z and y zoom by its square")
{
	/* c with the mark at (400, 300): script1(100, 40) */
	start();
	b1.x = 400;
	b1.y = 300;
	press(SDLK_c);
	CHECK(win_coord1.x == -400);
	CHECK(win_coord1.y == -300);

	/* z with the mark 130 right of the centre: 1 / 260 x 520 = 2 */
	start();
	b1.x = 430;
	b1.y = 260;
	press(SDLK_z);
	CHECK(zoom == 2.0);
	CHECK(win_coord1.x == -600);
	CHECK(win_coord1.y == -520);
	press(SDLK_y);
	CHECK(zoom == 1.0);
	CHECK(win_coord1.x == -300);

	/* the larger of the two distances counts, in either direction */
	start();
	b1.x = 250;
	b1.y = 0;
	press(SDLK_z);
	CHECK(zoom == 1.0);	/* 260 up: 520 / 520 */
	b1.y = 520 - 390;	/* 130 up, 50 left */
	press(SDLK_z);
	CHECK(zoom == 2.0);

	/* the mark at the centre: nothing to fill, nothing changes */
	start();
	b1.x = 300;
	b1.y = 260;
	press(SDLK_z);
	press(SDLK_y);
	CHECK(zoom == 1.0);
	CHECK(win_coord1.x == -300);
	CHECK_FALSE(select_redraw);
}

TEST_CASE("a zoom between two floats does not creep on other keys")
{
	/* 520 / 262 is no single-precision value */
	start();
	b1.x = 431;
	b1.y = 260;
	press(SDLK_z);
	REQUIRE(zoom != (double)(float)zoom);
	double z = zoom;
	int x = win_coord1.x, y = win_coord1.y;
	select_redraw = false;
	for (int i = 0; i < 20; i++) {
		press(SDLK_u);
		press(SDLK_u);
		press(SDLK_RIGHT);
	}
	CHECK(zoom == z);
	CHECK(win_coord1.x == x);
	CHECK(win_coord1.y == y);
	CHECK_FALSE(select_redraw);
}

TEST_CASE("no sequence of zoom keys makes the zoom or the view unusable")
{
	int marks[][2] = {
		{ INT_MIN, INT_MIN }, { INT_MAX, INT_MAX }, { INT_MIN, 0 },
		{ 301, 260 }, { 300, 261 }, { 300, 260 }, { 299, 259 },
		{ 0, 0 }, { 600, 520 }, { -100000, 7 }, { 1000000, -3 },
	};
	SDL_Keycode ks[] = { SDLK_z, SDLK_y, SDLK_EQUALS, SDLK_MINUS };

	start();
	srand(3);
	for (int i = 0; i < 400; i++) {
		int *m = marks[rand() % (sizeof marks / sizeof marks[0])];

		b1.x = m[0];
		b1.y = m[1];
		press(ks[rand() % 4]);
		REQUIRE(isfinite(zoom));
		REQUIRE(zoom > 0);
		REQUIRE(win_coord1.w >= 0);	/* the view's size is sane */
		REQUIRE(win_coord1.h >= 0);
	}
	/* one step in brings any zoom back into the range of the step keys */
	double zs[] = { 65536, 5000, 1024, 1, 0.25, 0.01, 1.0 / 4096 };
	for (double z : zs) {
		CAPTURE(z);
		zoom = z;
		press(SDLK_EQUALS);
		CHECK(zoom >= 0.25);
		CHECK(zoom <= 1024);
	}

	/* the mark far away zooms out as far as allowed, and back in */
	start();
	b1.x = INT_MAX;
	b1.y = 0;
	for (int i = 0; i < 10; i++)
		press(SDLK_z);
	CHECK(zoom > 0);
	CHECK(win_coord1.w > 600);
	for (int i = 0; i < 10; i++)
		press(SDLK_y);
	CHECK(isfinite(zoom));
	CHECK(win_coord1.w >= 0);
}

TEST_CASE("the left button sets the mark and drags the view")
{
	/* press and release at the same place: the mark, no scroll */
	start();
	send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 80));
	CHECK(b1.x == 120);
	CHECK(b1.y == 80);
	send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 120, 80));
	CHECK(win_coord1.x == -300);
	CHECK(win_coord1.y == -260);
	CHECK_FALSE(select_redraw);

	/* a drag of (+30, -10): script1(-30, 10) */
	send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 200));
	send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 230, 190));
	CHECK(win_coord1.x == -270);
	CHECK(win_coord1.y == -270);
	CHECK(b1.x == 200);	/* the mark stays at the press */
	CHECK(b1.w == 30);
	CHECK(b1.h == -10);

	/* middle and right presses reach the scene only */
	start();
	send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10));
	send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 50, 50));
	send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10));
	send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 50, 50));
	CHECK(b1.x == 0);
	CHECK(win_coord1.x == -300);
	CHECK_FALSE(dirty);
	CHECK_FALSE(select_redraw);
}

TEST_CASE("only every tenth motion event is looked at, dragging or not")
{
	start();
	send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100));
	/* find the next tenth event of the run: it previews the drag */
	int n = 0;
	dirty = false;
	while (!dirty && n < 10) {
		send(motion(140, 120));
		n++;
	}
	REQUIRE(dirty);
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 9; i++) {
			dirty = false;
			send(motion(140 + i, 120));
			CHECK_FALSE(dirty);
		}
		send(motion(150, 130));
		CHECK(dirty);
		CHECK(b1.w == 50);
		CHECK(b1.h == 30);
	}
	/* a motion back to the press point previews nothing */
	for (int i = 0; i < 9; i++)
		send(motion(1, 1));
	dirty = false;
	send(motion(100, 100));
	CHECK_FALSE(dirty);
	send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100));

	/* without a drag the tenth motion does nothing either */
	for (int i = 0; i < 9; i++)
		send(motion(5, 5));
	dirty = false;
	send(motion(400, 400));
	CHECK_FALSE(dirty);
	CHECK(win_coord1.x == -300);
}

TEST_CASE("u runs and stops the animation, 1 switches the camera, Escape quits")
{
	start();
	REQUIRE_FALSE(KeyHook2(2));
	CHECK(KeyHook2(0) == 0);
	CHECK_FALSE(redraw);
	press(SDLK_u);
	CHECK(KeyHook2(2));
	CHECK(KeyHook2(0) == 1);
	CHECK(redraw);
	CHECK(KeyHook2(7) == 0);
	CHECK(KeyHook2(1) == 0);	/* toggles, answers 0 */
	CHECK_FALSE(KeyHook2(2));
	send(key(SDL_KEYUP, SDLK_u));	/* releases do nothing */
	CHECK_FALSE(KeyHook2(2));

	uint8_t was = charpers;
	redraw = false;
	press(SDLK_1);
	CHECK(charpers == !was);
	CHECK(redraw);
	press(SDLK_1);
	CHECK(charpers == was);

	CHECK(press(SDLK_ESCAPE) == 1);
	CHECK(press(SDLK_ESCAPE, KMOD_LCTRL) == 1);
	CHECK(send(key(SDL_KEYUP, SDLK_ESCAPE)) == 0);
	CHECK(press(SDLK_q) == 0);
	CHECK(press(SDLK_n) == 0);
	CHECK(press(SDLK_u) == 0);
	press(SDLK_u);
}

TEST_CASE("held keys act once SDL has named them, and learning then stops")
{
	start();
	uint8_t *down = keys_down();
	Point3 p0 = get_p2(0, 0, 20);

	/* learning starts afresh: earlier cases pressed arrows */
	for (int i = 0; i < len_key_arr; i++)
		key_arr[i] = KeyEntry{ key_arr[i].keycode, 0, 0 };
	block_1 = true;

	/* before any event names the key, holding it does nothing */
	REQUIRE(block_1);
	charpos = p0;
	chardir = 0;
	down[SDL_SCANCODE_2] = 1;
	CHECK_FALSE(KeyHook());
	CHECK(charpos.x == 0);

	/* its release (or press) teaches the scancode: then it walks */
	send(key(SDL_KEYUP, '2'));
	CHECK(key_arr[0].learned);
	CHECK(key_arr[0].scancode == SDL_SCANCODE_2);
	CHECK(KeyHook());
	CHECK(charpos.x == 5.0);
	down[SDL_SCANCODE_2] = 0;
	CHECK_FALSE(KeyHook());

	/* Ctrl+Up pages the view up, and once learned pitches the camera */
	chardir_z = 0;
	int y = win_coord1.y;
	press(SDLK_UP, KMOD_LCTRL);
	CHECK(win_coord1.y - y == 250);
	down[SDL_SCANCODE_UP] = 1;
	CHECK(KeyHook());
	CHECK(chardir_z == doctest::Approx(0.02));
	down[SDL_SCANCODE_UP] = 0;

	/* walk and look together in one pass, each with its four flags */
	SDL_Keycode rest[] = { '3', '4', '5', SDLK_LEFT, SDLK_DOWN,
	    SDLK_RIGHT };
	for (SDL_Keycode k : rest)
		send(key(SDL_KEYDOWN, k));
	CHECK(block_1);	/* the event that learned the last one still ran */
	chardir = 0;
	chardir_ref = 0;
	charpos = p0;
	down[SDL_SCANCODE_3] = 1;	/* left */
	down[SDL_SCANCODE_RIGHT] = 1;
	CHECK(KeyHook());
	CHECK(charpos.y == doctest::Approx(5));
	CHECK(chardir == doctest::Approx(-0.04));
	down[SDL_SCANCODE_3] = down[SDL_SCANCODE_RIGHT] = 0;

	/* every entry learned: the next key event ends learning for good */
	press(SDLK_a);
	CHECK_FALSE(block_1);
	SDL_Event odd = key(SDL_KEYDOWN, '2');
	odd.key.keysym.scancode = SDL_SCANCODE_F5;
	send(odd);
	CHECK(key_arr[0].scancode == SDL_SCANCODE_2);
	CHECK_FALSE(KeyHook());
}
