/* The shell: 2D view mapping and primitives, the descriptor reader and
 * writer, the window with its frame texture, and the event loop.  The
 * binary is linked with --wrap for the loop's collaborators (input
 * handlers, frame composition, sleeping, presenting, exit), so that a
 * pass of the loop can be scripted and watched. */
#include <doctest/doctest.h>

#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "varok.h"
#include "../../tools/testkit.h"

/* a request no allocator can meet gives null here rather than a
 * sanitizer report, as it does without the sanitizers */
extern "C" const char *
__asan_default_options(void)
{
	return "allocator_may_return_null=1";
}

/* ---- the loop's collaborators, scripted ---- */

static int held_passes;		/* KeyHook reports held keys this often */
// Returned by the scripted KeyHook2 for commands 0 and 2. While it is nonzero, command 0 also asks
// for a redraw, so the loop keeps building frames.
static uint8_t animating;
// quit_key_at is the zero-based number of the key press that asks to quit. The default of -1 never
// matches, because key_events counts up from 0.
static int key_events, frames, presents, boxes, quit_key_at = -1;
/* events pushed while frame number at_frame is being built, before its
 * boxes are drawn */
static std::vector<SDL_Event> in_frame;
// Counted from 1, since frames is incremented before it is compared.
static int at_frame = 1;
static std::vector<unsigned> sleeps;
// Filled in by one_pass. A scripted exit jumps back through it, so it is valid only while that
// call of one_pass is still running.
static jmp_buf at_exit;
static int exit_status = -1;
// When false, the two key hooks and CheckKEvent forward to the real functions. The other wrappers
// do not look at it: drawing and presenting are counted and forwarded, while usleep and exit never
// reach the real call.
static bool scripted;

/* the program's own functions are wrapped like the library calls */
extern "C" {
// With --wrap the linker sends calls of a name to __wrap_name and resolves __real_name to the
// original. The names must therefore match exactly, which is why they have C linkage.
bool __real_KeyHook(void);
uint8_t __real_KeyHook2(uint8_t);
int __real_CheckKEvent(SDL_Event *);
void __real_actionf3(int, int, uint8_t, uint8_t);
void __real_draw_rp(double, double, double, double, double, double);

bool
__wrap_KeyHook(void)
{
	if (!scripted)
		return __real_KeyHook();
	// Each held pass is used up by one call and sets redraw, so held_passes = 3 gives three steps
	// that build a frame before the keys read as released.
	if (held_passes > 0) {
		held_passes--;
		redraw = true;
		return true;
	}
	return false;
}

uint8_t
__wrap_KeyHook2(uint8_t cmd)
{
	if (!scripted)
		return __real_KeyHook2(cmd);
	// Command 2 reports the animation without asking for a redraw; commands other than 0 and 2
	// give 0.
	if (cmd == 0 && animating)
		redraw = true;
	return cmd == 0 || cmd == 2 ? animating : 0;
}

int
__wrap_CheckKEvent(SDL_Event *e)
{
	if (!scripted)
		return __real_CheckKEvent(e);
	if (e->type != SDL_KEYDOWN)
		return 0;
	// The count goes up whether or not the key quits. With quit_key_at = 1 the first press returns
	// 0 and the second returns 1.
	return key_events++ == quit_key_at;
}

void
__wrap_actionf3(int x, int y, uint8_t b, uint8_t ev)
{
	// Only calls with ev equal to 0 count as frame builds; for others the && stops before the
	// increment. The events are pushed before the real call, so they are already queued when the
	// boxes are drawn.
	if (!ev && ++frames == at_frame)
		for (auto &e : in_frame)
			REQUIRE(SDL_PushEvent(&e) == 1);
	__real_actionf3(x, y, b, ev);
}

void
__wrap_draw_rp(double x0, double y0, double z0, double x1, double y1,
    double z1)
{
	boxes++;
	__real_draw_rp(x0, y0, z0, x1, y1, z1);
}

void __real_SDL_RenderPresent(SDL_Renderer *);

int
__wrap_usleep(useconds_t us)
{
	// The time is recorded and not waited for, so pacing can be checked exactly and the tests do
	// not slow down.
	sleeps.push_back(us);
	return 0;
}

void
__wrap_SDL_RenderPresent(SDL_Renderer *r)
{
	presents++;
	__real_SDL_RenderPresent(r);
}

[[noreturn]] void
__wrap_exit(int status)
{
	// The status is stored before the jump, which never returns here. The test process goes on in
	// one_pass, which then reports true.
	exit_status = status;
	longjmp(at_exit, 1);
}
}

/* ---- 2D view ---- */

static void
start_view(void)
{
	zoom = 1.0;
	win_abs = ViewRect{ 0, 0, 600, 520 };
	win_coord1 = ViewRect{ -300, -260, 600, 520 };
}

TEST_CASE("2D mapping: world (0, 0) is the top-left pixel at start")
{
	start_view();
	// Fractions are cut towards zero, not rounded down: -0.7 gives pixel 0 and -1.5 gives -1,
	// where a floor would give -1 and -2.
	struct {
		double v;
		int x;
	} cases[] = { { 0, 0 }, { 599, 599 }, { 0.7, 0 }, { -0.7, 0 },
		{ -1.5, -1 }, { 1.5, 1 } };
	for (auto &c : cases) {
		CAPTURE(c.v);
		CHECK(absx1(c.v) == c.x);
		CHECK(absy1(c.v) == c.x);
	}
	for (int x = -50; x <= 650; x += 7) {
		CHECK(coordx1(absx1(x)) == x);
		CHECK(coordy1(absy1(x)) == x);
	}
	zoom = 2;
	// At zoom 2 a pixel is half a world unit wide, so twice the coordinate must be whole. Pixel 1
	// may map to 0.5, but not to a value in between.
	for (int p = -20; p < 20; p++) {
		double w = coordx1(p);
		CHECK(w * 2 == (int)(w * 2));
	}
	// Moving the origin from -300 to -400 shifts the view by 100 units, so world 100 now lies at
	// pixel 0, and the inverse agrees.
	win_coord1.x = -400;
	zoom = 1;
	CHECK(absx1(100) == 0);
	CHECK(coordx1(0) == 100);
}

TEST_CASE("rectangles")
{
	ViewRect r = { 1, 2, 3, 4 };
	// A set bit keeps the old field: 8 keeps x, 4 keeps y, 2 keeps w and 1 keeps h. Thus 0x0f
	// changes nothing, 3 changes only the position, and 8 | 1 changes y and w.
	set_rectm(&r, 9, 9, 9, 9, 0x0f);
	CHECK((r.x == 1 && r.y == 2 && r.w == 3 && r.h == 4));
	set_rectm(&r, 9, 8, 7, 6, 3);
	CHECK((r.x == 9 && r.y == 8 && r.w == 3 && r.h == 4));
	set_rectm(&r, 5, 5, 5, 5, 8 | 1);
	CHECK((r.x == 9 && r.y == 5 && r.w == 5 && r.h == 4));

	ViewRect a = { 0, 0, 10, 10 }, b = { 5, 5, 10, 10 }, c = { 20, 0, 5, 5 };
	ViewRect i = intersect2(&a, &b);
	CHECK((i.x == 5 && i.y == 5 && i.w == 5 && i.h == 5));
	i = intersect2(&a, &c);
	// Rectangles that do not meet give a negative size rather than an empty one: the smaller right
	// edge 10 less the larger left edge 20 is -10. Callers have to test the sign.
	CHECK((i.x == 20 && i.y == 0 && i.w == -10 && i.h == 5));

	FRect f;
	// A negative size extends to the left or upwards and is stored as positive: x = 10 - 4 = 6
	// with w = 4, and below y = 2 - 5 = -3 with h = 5.
	set_frect_pos(&f, 10, 10, -4, 6);
	CHECK((f.x == 6 && f.y == 10 && f.w == 4 && f.h == 6));
	set_frect_pos(&f, 1, 2, 3, -5);
	CHECK((f.x == 1 && f.y == -3 && f.w == 3 && f.h == 5));

	start_view();
	zoom = 2;
	ViewRect w = { 10, 20, 3, 4 }, z = zoom_rect(&w);
	CHECK((z.x == 20 && z.y == 40 && z.w == 6 && z.h == 8));
}

/* ---- 2D drawing on an offscreen renderer ---- */

static SDL_Surface *surf;

static void
offscreen(void)
{
	// The renderer draws into surf, so it has to go before the surface is freed.
	if (renderer)
		SDL_DestroyRenderer(renderer);
	if (surf)
		SDL_FreeSurface(surf);
	surf = SDL_CreateRGBSurface(0, 600, 520, 32, 0x00ff0000, 0x0000ff00,
	    0x000000ff, 0xff000000);
	renderer = SDL_CreateSoftwareRenderer(surf);
	REQUIRE(renderer);
	// This puts zoom and the view back to the start, so a test that needs another zoom must set it
	// after calling offscreen.
	start_view();
	SDL_SetRenderDrawColor(renderer, 208, 208, 208, 255);
	SDL_RenderClear(renderer);
	// Black is left as the draw colour on a grey background of 0xd0d0d0, which lets black_box find
	// what a primitive drew.
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
}

static uint32_t
pixel(int x, int y)
{
	// SDL may batch drawing commands; without the flush the surface could still hold the old
	// pixels.
	SDL_RenderFlush(renderer);
	// The pitch is in bytes and a pixel takes four, hence the division. The mask drops the alpha
	// byte.
	return ((uint32_t *)surf->pixels)[y * surf->pitch / 4 + x] & 0xffffff;
}

/* the black pixels, as a box: x0 y0 x1 y1 and their count */
static void
black_box(int b[5])
{
	// The box starts inside out so that the first black pixel sets all four bounds, which are
	// inclusive. With no black pixel it stays that way and the count is 0.
	b[0] = b[1] = 1 << 30;
	b[2] = b[3] = -1;
	b[4] = 0;
	for (int y = 0; y < 520; y++)
		for (int x = 0; x < 600; x++)
			if (pixel(x, y) == 0) {
				b[0] = x < b[0] ? x : b[0];
				b[1] = y < b[1] ? y : b[1];
				b[2] = x > b[2] ? x : b[2];
				b[3] = y > b[3] ? y : b[3];
				b[4]++;
			}
}

TEST_CASE("adot: an odd square centred on the pixel")
{
	// The side follows 2 * (size / 2) + 1 in integers: size 4 gives 5 pixels from 98 to 102, and
	// size 3 gives 3 pixels, the same as size 2.
	struct {
		int size, x0, y0, side;
	} cases[] = { { 4, 98, 48, 5 }, { 0, 100, 50, 1 }, { 1, 100, 50, 1 },
		{ 2, 99, 49, 3 }, { 3, 99, 49, 3 } };
	for (auto &c : cases) {
		CAPTURE(c.size);
		offscreen();
		adot(100, 50, c.size);
		int b[5];
		black_box(b);
		CHECK(b[0] == c.x0);
		CHECK(b[1] == c.y0);
		CHECK(b[2] == c.x0 + c.side - 1);
		CHECK(b[3] == c.y0 + c.side - 1);
		// A count equal to the area shows that the square is filled, not just outlined.
		CHECK(b[4] == c.side * c.side);
	}
	offscreen();
	adot(INT_MAX, INT_MIN, 4);	/* no overflow, nothing visible */
	int b[5];
	black_box(b);
	CHECK(b[4] == 0);
}

TEST_CASE("thick_line: parallel strokes a world unit apart")
{
	offscreen();
	zoom = 3;
	win_coord1 = ViewRect{ -300, -260, 200, 173 };
	thick_line(10, 5, 10, 15, 1, 2);
	/* strokes at world x = 9, 10, 11: pixel columns 27, 30, 33 */
	for (int x = 25; x < 36; x++) {
		CAPTURE(x);
		CHECK((pixel(x, 30) == 0) == (x == 27 || x == 30 || x == 33));
	}
	offscreen();
	// With both last arguments 0, horizontal and vertical lines leave no pixel, while the diagonal
	// below still draws.
	thick_line(10, 5, 40, 5, 0, 0);
	thick_line(10, 5, 10, 40, 0, 0);
	int b[5];
	black_box(b);
	CHECK(b[4] == 0);
	thick_line(10, 5, 40, 35, 0, 0);
	black_box(b);
	CHECK(b[4] > 0);
}

TEST_CASE("qrect1: colour bytes, then the draw colour is opaque white")
{
	offscreen();
	qrect1(10, 10, 4, 3, 0x0000FF80);
	SDL_RenderFlush(renderer);
	uint32_t p = ((uint32_t *)surf->pixels)[11 * surf->pitch / 4 + 11];
	/* blended over the grey with alpha 0x80 */
	CHECK((p >> 16 & 0xff) > 0xd0);
	// Red rises from 208 to about 231 and blue falls to about 104. So in 0x0000FF80 the low byte
	// is alpha and the 0xFF just above it is red.
	CHECK((p & 0xff) < 0xd0);
	uint8_t r, g, b, a;
	SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
	CHECK((r == 255 && g == 255 && b == 255 && a == 255));

	offscreen();
	// Negative sizes reach back from the corner without including it: x covers 15 to 19 and y
	// covers 16 to 19.
	qrect2(20, 20, -5, -4, 0x000000ff);
	int bx[5];
	black_box(bx);
	CHECK((bx[0] == 15 && bx[1] == 16 && bx[2] == 19 && bx[3] == 19));
}

TEST_CASE("coord1_rectol: four edges t pixels thick, t not scaled")
{
	offscreen();
	zoom = 2;
	coord1_rectol(10, 10, 20, 15, 2, 0x000000ff);
	/* px = py = 20, W = 40, H = 30 */
	CHECK(pixel(20, 20) == 0);
	CHECK(pixel(59, 21) == 0);
	CHECK(pixel(21, 49) == 0);
	CHECK(pixel(58, 48) == 0);
	// The frame covers x 20 to 59 and y 20 to 49. Edges of 2 pixels leave the inside from (22, 22)
	// to (57, 47); had t been scaled by the zoom, these two corners would be black.
	CHECK(pixel(22, 22) == 0xd0d0d0);
	CHECK(pixel(57, 47) == 0xd0d0d0);
	CHECK(pixel(60, 30) == 0xd0d0d0);
	CHECK(pixel(30, 50) == 0xd0d0d0);
}

/* ---- descriptor I/O ---- */

TEST_CASE("readline: lines with their newline, one supplied at the end")
{
	struct {
		const char *in;
		std::vector<std::string> lines;
	} cases[] = {
		{ "", {} },
		{ "ab", { "ab\n" } },
		{ "ab\n", { "ab\n" } },
		{ "\n\nx", { "\n", "\n", "x\n" } },
		{ "0123456789abcde\n0123456789abcdef\n",
		    { "0123456789abcde\n", "0123456789abcdef\n" } },
		{ "0123456789abcdef0123456789abcde",
		    { "0123456789abcdef0123456789abcde\n" } },
	};
	for (auto &c : cases) {
		CAPTURE(c.in);
		int fd = pipe_with(c.in);
		for (auto &l : c.lines) {
			char *got = readline(fd);
			REQUIRE(got);
			CHECK(std::string(got) == l);
		}
		// Once the input is used up the result is null, which also holds at once for empty input.
		CHECK(readline(fd) == NULL);
		close(fd);
	}
	std::string big(1000, 'q');
	int fd = pipe_with(big + "\nrest");
	CHECK(std::string(readline(fd)) == big + "\n");
	/* nothing past the line was consumed */
	char buf[8] = { 0 };
	CHECK(read(fd, buf, sizeof buf) == 4);
	CHECK(std::string(buf) == "rest");
	close(fd);
}

TEST_CASE("readall and writeall")
{
	std::string data;
	for (int i = 0; i < 1234; i++)
		data += (char)('a' + i % 26);
	int fd = pipe_with(data);
	char *out;
	CHECK(readall(fd, &out) == 1234);
	CHECK(std::string(out) == data);
	close(fd);
	fd = pipe_with("");
	CHECK(readall(fd, &out) == 0);
	// Even an empty input gives a buffer with a terminating zero.
	CHECK(out[0] == 0);
	close(fd);

	/* a datagram socket keeps the size of every write */
	struct {
		int len, rest;
		std::vector<int> writes;
	} cases[] = { { 250, 50, { 100, 100, 50 } }, { 200, 0, { 100, 100 } },
		{ 7, 7, { 7 } }, { 0, 0, {} } };
	for (auto &c : cases) {
		CAPTURE(c.len);
		int sv[2];
		REQUIRE(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) == 0);
		// The result is the size of the last short write, not an amount left unwritten: 250 bytes
		// go out as 100, 100 and 50 and give 50, while 200 bytes give 0.
		CHECK(writeall(sv[0], data.data(), c.len) == c.rest);
		// Closing the sending end first lets the read loop below end with 0 after the last message
		// instead of blocking.
		close(sv[0]);
		std::vector<int> got;
		char buf[200];
		ssize_t n;
		while ((n = read(sv[1], buf, sizeof buf)) > 0)
			got.push_back((int)n);
		CHECK(got == c.writes);
		close(sv[1]);
	}
}

/* ---- allocation ---- */

TEST_CASE("allocation that cannot be met: a message and status 1, never "
    "a null result")
{
	struct {
		const char *what;
		void (*f)(void);
	} cases[] = {
		{ "mem_malloc", [] { (void)!mem_malloc(SIZE_MAX - 64); } },
		{ "mem_realloc", [] {
			(void)!mem_realloc(mem_malloc(8), SIZE_MAX - 64);
		} },
		{ "small blocks", [] {
			/* nothing is wrong: the child ends normally */
			free(mem_realloc(mem_malloc(0), 100));
			// The limit must not be taken as the size to allocate: one more byte for the
			// terminator would wrap SIZE_MAX to 0. Only the three characters present matter.
			free(mem_strndup("abc", SIZE_MAX));
		} },
	};
	for (auto &c : cases) {
		std::string what = c.what;
		CAPTURE(what);
		// The failing cases end their process, so each one runs in a child whose status and error
		// output are inspected.
		Ended e = in_child(c.f);
		std::string &err = e.err;
		bool fails = what != "small blocks";
		CHECK(WIFEXITED(e.status));
		CHECK(WEXITSTATUS(e.status) == (fails ? 1 : 0));
		/* the sanitizer may say a word of its own before */
		std::string msg = fails ? "varok: out of memory\n" : "";
		CHECK(err.ends_with(msg));
		// The first match must be the one at the end, so the message appears exactly once. For the
		// empty message the first match is at 0, which means the child wrote nothing at all.
		CHECK(err.find(msg) == err.size() - msg.size());
	}
	char *s = mem_strndup("abcdef", 3);
	CHECK(std::string(s) == "abc");
	free(s);
	// The copy stops at the zero byte after two characters, although the limit of 5 lies beyond
	// it.
	s = mem_strndup("ab\0cd", 5);
	CHECK(std::string(s) == "ab");
	free(s);
}

/* ---- the window, the frame, the loop ---- */

static uint32_t
frame_pixel(int x, int y)
{
	uint32_t p = 0;
	SDL_Rect r = { x, y, 1, 1 };

	// This reads from the current render target, which is wintex between frames, and not from what
	// the window shows.
	SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
	return p & 0xffffff;
}

static void
open_window(void)
{
	// The window and its scene are made once and shared by the tests that follow, so a test that
	// changes them has to put them back.
	static bool once;
	std::string dir = scratch_name("varok_shell");
	char back[4096];

	if (once)
		return;
	once = true;
	// This must be set before testinit starts SDL; the dummy driver needs no display.
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	REQUIRE(getcwd(back, sizeof back));
	// mkdtemp writes the final name into the string itself, so dir names the real directory from
	// here on.
	REQUIRE(mkdtemp(dir.data()));
	REQUIRE(chdir(dir.c_str()) == 0);	/* no box file: an empty scene */
	if (renderer)
		SDL_DestroyRenderer(renderer);
	renderer = NULL;
	std::string out = stdout_of(testinit);
	CHECK(out == "amax 0.768660 0.749315\n");
	/* the scene is loaded once, in the first frame */
	REQUIRE(chdir(back) == 0);
	// rmdir succeeds only on an empty directory, so this also shows that start-up left no file
	// behind.
	CHECK(rmdir(dir.c_str()) == 0);
}

TEST_CASE("start-up: 600 by 520, grey frame, the first amax line")
{
	open_window();
	REQUIRE(window);
	int w, h, x, y;
	SDL_GetWindowSize(window, &w, &h);
	CHECK((w == 600 && h == 520));
	SDL_GetWindowPosition(window, &x, &y);
	CHECK((x == 0 && y == 40));
	CHECK(std::string(SDL_GetWindowTitle(window)) == "varok");
	CHECK((win_abs.w == 600 && win_abs.h == 520));
	CHECK((win_coord1.x == -300 && win_coord1.y == -260));
	CHECK(SDL_GetRenderTarget(renderer) == wintex);
	CHECK(frame_pixel(5, 5) == 0xd0d0d0);
	CHECK(frame_pixel(590, 10) == 0xd0d0d0);
	CHECK(viewdist2 == 70);
	CHECK(dirty);
}

TEST_CASE("script1: shifts the view origin; a resize makes a new frame "
    "texture and prints amax again, the overlays stay")
{
	open_window();
	SDL_Surface *s0 = winsurf, *s1 = winsurf1;
	int w, h;

	std::string out = stdout_of([] { script1(30, -10); });
	CHECK(out == "");
	// The arguments are subtracted from the origin: -300 - 30 = -330 and -260 + 10 = -250.
	CHECK((win_coord1.x == -330 && win_coord1.y == -250));
	zoom = 4;
	script1(0, 0);
	// The visible world size is recomputed from the zoom even without a shift: 600 / 4 = 150 and
	// 520 / 4 = 130.
	CHECK((win_coord1.w == 150 && win_coord1.h == 130));
	zoom = 1;

	SDL_SetWindowSize(window, 800, 600);
	out = stdout_of([] { script1(0, 0); });
	CHECK(out == "amax 0.800738 0.768660\n");
	SDL_QueryTexture(wintex, NULL, NULL, &w, &h);
	CHECK((w == 800 && h == 600));
	CHECK((winsurf == s0 && winsurf1 == s1));
	CHECK((winsurf->w == 600 && winsurf->h == 520));
	CHECK(frame_pixel(790, 590) == 0xd0d0d0);

	present_wrap();
	// Presenting has to switch back to the frame texture, or later drawing would go to the window
	// instead.
	CHECK(SDL_GetRenderTarget(renderer) == wintex);
	// The shared window gets its first size back. The extra script1 makes the texture follow, and
	// its amax line is captured and dropped.
	SDL_SetWindowSize(window, 600, 520);
	stdout_of([] { script1(0, 0); });
	win_coord1.x = -300;
	win_coord1.y = -260;
}

TEST_CASE("script1: both overlays are cleared to 0 at every frame build, "
    "within their clip rectangle")
{
	open_window();
	auto at = [](SDL_Surface *s, int x, int y) {
		return ((uint32_t *)s->pixels)[y * s->pitch / 4 + x];
	};
	SDL_Rect clip = { 10, 20, 50, 40 };
	// The clip covers x 10 to 59 and y 20 to 59, so (59, 59) is the last pixel inside, and (60,
	// 30) and (9, 25) lie just outside it.
	const int spots[][2] = { { 0, 0 }, { 599, 519 }, { 10, 20 },
		{ 59, 59 }, { 60, 30 }, { 9, 25 }, { 300, 260 } };

	for (int round = 0; round < 2; round++) {
		SDL_FillRect(winsurf, NULL, 0x12345678);
		SDL_FillRect(winsurf1, NULL, 0x9abcdef0);
		// Only winsurf1 is clipped, in the second round; winsurf must still be cleared completely.
		if (round == 1)
			SDL_SetClipRect(winsurf1, &clip);
		CHECK(stdout_of([] { script1(0, 0); }) == "");
		for (auto &p : spots) {
			CAPTURE(round);
			CAPTURE(p[0]);
			CAPTURE(p[1]);
			SDL_Point pt = { p[0], p[1] };
			bool inside = round == 0 || SDL_PointInRect(&pt, &clip);
			CHECK(at(winsurf, p[0], p[1]) == 0);
			CHECK(at(winsurf1, p[0], p[1]) ==
			    (inside ? 0 : 0x9abcdef0));
		}
	}
	SDL_SetClipRect(winsurf1, NULL);
}

static void
drain(void)
{
	// Events the video driver still holds are moved into the queue first, or they would turn up
	// after the flush.
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

static void
reset_script(void)
{
	// Events left by opening or resizing the window would otherwise be counted in the next
	// scripted pass.
	drain();
	scripted = true;
	held_passes = 0;
	animating = 0;
	key_events = 0;
	quit_key_at = -1;
	frames = presents = boxes = 0;
	in_frame.clear();
	at_frame = 1;
	sleeps.clear();
	redraw = select_redraw = dirty = false;
	done = 0;
	exit_status = -1;
}

/* an event of the type; wevent is the window event, or the key */
static SDL_Event
ev_of(Uint32 type, int wevent = 0)
{
	SDL_Event e;

	memset(&e, 0, sizeof e);
	e.type = type;
	if (type == SDL_WINDOWEVENT)
		e.window.event = wevent;
	// A key event with no key given gets SDLK_a, an ordinary key, so it is not taken for Escape.
	if (type == SDL_KEYDOWN || type == SDL_KEYUP)
		e.key.keysym.sym = wevent ? wevent : SDLK_a;
	return e;
}

static void
push(Uint32 type, int wevent = 0)
{
	SDL_Event e = ev_of(type, wevent);

	REQUIRE(SDL_PushEvent(&e) == 1);
}

/* one call of testhook; true when it ended the process */
static bool
one_pass(void)
{
	// setjmp gives 0 on the direct call and 1 when __wrap_exit jumps back, so the second return
	// means that testhook ended the process.
	if (setjmp(at_exit))
		return true;
	testhook();
	return false;
}

/* one call of testhook, which must end the process with status 0 when
 * quit is true and return otherwise */
static void
check_pass(bool quit)
{
	CHECK(one_pass() == quit);
	CHECK(exit_status == (quit ? 0 : -1));
}

/* the events still in the queue (up to 8) */
static int
queued(void)
{
	SDL_Event left[8];

	// Peeking leaves the events in the queue. More than 8 would still read as 8, which is enough
	// for a check against 0.
	return SDL_PeepEvents(left, 8, SDL_PEEKEVENT, SDL_FIRSTEVENT,
	    SDL_LASTEVENT);
}

/* the loop's collaborators run for real again, no quit pending */
static void
end_script(void)
{
	scripted = false;
	done = 0;
}

TEST_CASE("loop: idle, held keys, presenting")
{
	open_window();
	SUBCASE("no input: sleeps 2 ms, builds and presents nothing") {
		reset_script();
		CHECK(!one_pass());
		CHECK(sleeps == std::vector<unsigned>{ 2000 });
		CHECK(frames == 0);
		CHECK(presents == 0);
	}
	SUBCASE("a held key: rebuilt, presented and paced at 20 ms per step") {
		reset_script();
		// Three steps run within one call of testhook. The fourth look at the keys finds none held
		// and the call returns, without the 2 ms idle sleep.
		held_passes = 3;
		CHECK(!one_pass());
		CHECK(frames == 3);
		CHECK(presents == 3);
		CHECK(sleeps == std::vector<unsigned>{ 20000, 20000, 20000 });
	}
	SUBCASE("the queued events are all served, then one present") {
		reset_script();
		// dirty alone asks for a present and not for a rebuild, hence one present and no frame.
		dirty = true;
		push(SDL_KEYDOWN);
		push(SDL_KEYDOWN);
		CHECK(!one_pass());
		CHECK(key_events == 2);
		CHECK(presents == 1);
		CHECK(frames == 0);
		CHECK(sleeps.empty());
	}
	SUBCASE("animation: rebuilt every iteration, no sleep") {
		reset_script();
		animating = 1;
		// An animation does not stop by itself, so a quit pushed during the third frame ends the
		// call; that frame is still presented.
		at_frame = 3;
		in_frame.push_back(ev_of(SDL_QUIT));
		CHECK(one_pass());
		CHECK(exit_status == 0);
		CHECK(frames == 3);
		CHECK(presents == 3);
		CHECK(sleeps.empty());
	}
	scripted = false;
}

TEST_CASE("loop: a burst of events is served before one frame build; "
    "with a quit in it, no frame is built or presented")
{
	open_window();
	/* the resizes ask for a rebuild each (the window keeps its size) */
	struct {
		const char *what;
		uint8_t animating;
		int motions, resizes, keys;
		bool quit;
		int frames, presents;
	} cases[] = {
		{ "motion, band running, quit", 1, 300, 0, 0, true, 0, 0 },
		{ "motion, resizes, keys, quit", 0, 200, 5, 3, true, 0, 0 },
		{ "resizes, band running, quit", 1, 0, 8, 0, true, 0, 0 },
		{ "resizes alone", 0, 0, 6, 0, false, 1, 1 },
		{ "motion alone", 0, 300, 0, 0, false, 0, 0 },
	};
	for (auto &c : cases) {
		std::string what = c.what;
		CAPTURE(what);
		reset_script();
		animating = c.animating;
		for (int i = 0; i < c.motions; i++)
			push(SDL_MOUSEMOTION);
		for (int i = 0; i < c.resizes; i++)
			push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED);
		for (int i = 0; i < c.keys; i++)
			push(SDL_KEYDOWN);
		// The quit goes in last, behind up to 300 other events, so a loop that built a frame
		// before emptying the queue would fail the counts.
		if (c.quit)
			push(SDL_QUIT);
		check_pass(c.quit);
		CHECK(key_events == c.keys);
		CHECK(frames == c.frames);
		CHECK(presents == c.presents);
		CHECK(queued() == 0);
	}
	end_script();
}

TEST_CASE("loop: a quit that comes while a frame is built leaves the "
    "frame unfinished and unshown; other events wait their turn")
{
	open_window();
	const int n = 1000;	/* boxes; the queue is looked at every 16 */
	obj_init();
	// The boxes repeat over 30 columns; only their number matters here.
	for (int i = 0; i < n; i++)
		obj_add1(i % 30, 2, 0, i % 30 + 1, 3, 1);
	long peek = quit_peek_ns;
	struct {
		const char *what;
		std::vector<SDL_Event> in_frame;
		long peek_ns;	/* how often the build looks */
		int quit_key_at;
		bool quit;
		int boxes, presents, key_events;
	} cases[] = {
		{ "SDL_QUIT", { ev_of(SDL_QUIT) }, 0, -1, true, 15, 0, 0 },
		{ "window close", { ev_of(SDL_WINDOWEVENT,
		    SDL_WINDOWEVENT_CLOSE) }, 0, -1, true, 15, 0, 0 },
		{ "Escape behind other keys", { ev_of(SDL_KEYDOWN),
		    ev_of(SDL_KEYUP), ev_of(SDL_KEYDOWN, SDLK_ESCAPE) }, 0, 1,
		    true, 15, 0, 2 },
		/* the frame is not shown for the expose either */
		{ "expose, then SDL_QUIT", { ev_of(SDL_WINDOWEVENT,
		    SDL_WINDOWEVENT_EXPOSED), ev_of(SDL_QUIT) }, 0, -1, true,
		    15, 0, 0 },
		/* finished and shown; the queue is then served: the expose
		 * presents again */
		{ "keys, Escape released, expose", { ev_of(SDL_KEYDOWN),
		    ev_of(SDL_KEYUP, SDLK_ESCAPE), ev_of(SDL_WINDOWEVENT,
		    SDL_WINDOWEVENT_EXPOSED) }, 0, -1, false, n, 2, 1 },
		/* a build shorter than the time between looks does not look */
		{ "SDL_QUIT, no look due", { ev_of(SDL_QUIT) }, 1000000000L,
		    -1, true, n, 1, 0 },
	};
	for (auto &c : cases) {
		std::string what = c.what;
		CAPTURE(what);
		reset_script();
		held_passes = 1;	/* one step: one frame build */
		in_frame = c.in_frame;
		// With 0 a look is always due, so the 16th box finds the quit and exactly 15 are drawn
		// however fast the machine is. The last case asks for a second between looks, so its build
		// runs to the end.
		quit_peek_ns = c.peek_ns;
		// Set to 1 for the Escape case, whose second key press is the Escape. The scripted handler
		// quits by count, and key_events = 2 shows that the keys still reach it after the build
		// has stopped.
		quit_key_at = c.quit_key_at;
		check_pass(c.quit);
		CHECK(frames == 1);
		CHECK(boxes == c.boxes);
		CHECK(presents == c.presents);
		CHECK(key_events == c.key_events);
		CHECK(queued() == 0);
	}
	quit_peek_ns = peek;
	obj_init();
	end_script();
}

TEST_CASE("loop: quit requests end with status 0, later keys are not seen")
{
	open_window();
	struct {
		const char *what;
		Uint32 type;
		int wevent;
	} cases[] = {
		{ "SDL_QUIT", SDL_QUIT, 0 },
		{ "window close", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE },
		{ "quit key", SDL_KEYDOWN, 0 },
	};
	for (auto &c : cases) {
		CAPTURE(c.what);
		reset_script();
		// Far more steps than the test should take: the quit must end the call while the keys
		// still read as held.
		held_passes = 1000;	/* a held key does not keep it going */
		push(SDL_KEYDOWN);
		quit_key_at = c.type == SDL_KEYDOWN ? 1 : -1;
		push(c.type, c.wevent);
		push(SDL_KEYDOWN);
		push(SDL_KEYDOWN);
		check_pass(true);
		// The key before the quit is served, and a quit key counts as well, giving 2; the two keys
		// pushed after it never reach the handler.
		CHECK(key_events == (c.type == SDL_KEYDOWN ? 2 : 1));
		// The later keys are gone from the queue although they were not handled.
		CHECK(queued() == 0);
	}
	SUBCASE("a window event other than close does not quit") {
		reset_script();
		push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
		CHECK(!one_pass());
		CHECK(done == 0);
	}
	end_script();
}
