/* Spatial curves, the unit-step walk and the animated band, drawn into a
 * software renderer over a plain surface. */
#include <doctest/doctest.h>

#include <set>
#include <utility>

#include "varok.h"

typedef std::set<std::pair<int, int>> Pixels;

static SDL_Surface *canvas;

/* a white canvas of w by h as the render target, black drawing colour */
static void
open_canvas(int w, int h)
{
	if (canvas) {
		SDL_DestroyRenderer(renderer);
		SDL_FreeSurface(canvas);
	}
	canvas = SDL_CreateRGBSurface(0, w, h, 32, 0x00ff0000, 0x0000ff00,
	    0x000000ff, 0xff000000);
	REQUIRE(canvas);
	renderer = SDL_CreateSoftwareRenderer(canvas);
	REQUIRE(renderer);
	win_abs = ViewRect{ 0, 0, w, h };
	SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
	SDL_RenderClear(renderer);
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
}

static void
clear_canvas(void)
{
	SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
	SDL_RenderClear(renderer);
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
}

/* every pixel that is not white */
static Pixels
drawn(void)
{
	Pixels p;

	SDL_RenderFlush(renderer);
	for (int y = 0; y < canvas->h; y++) {
		uint32_t *row = (uint32_t *)((uint8_t *)canvas->pixels
		    + y * canvas->pitch);
		for (int x = 0; x < canvas->w; x++)
			if ((row[x] & 0xffffff) != 0xffffff)
				p.insert({ x, y });
	}
	return p;
}

static void
check_point(Point3 got, Point3 want, double eps)
{
	CHECK(got.x == doctest::Approx(want.x).epsilon(eps));
	CHECK(got.y == doctest::Approx(want.y).epsilon(eps));
	CHECK(got.z == doctest::Approx(want.z).epsilon(eps));
}

static Point3
plus(Point3 a, Point3 b)
{
	return get_p2(a.x + b.x, a.y + b.y, a.z + b.z);
}

/* the eye at charpos looking along +y, level: a point (x, d, z) relative
 * to it lands at W/2 + 490 x / d, H/2 - 490 z / d */
static void
look_north(void)
{
	charpers = 1;
	charpos = get_p2(0, 0, 0);
	chardir = 0.9;
	chardir_z = 0;
	chardir_ref = chardir_z_ref = 0;
	viewdist = 30;
	viewdist2 = 70;
}

TEST_CASE("a curve runs from its start through the corner's side to its end")
{
	struct {
		const char *name;
		Point3 a, o, b;		/* end, corner, start */
	} cases[] = {
		{ "quarter", { 10, 0, 0 }, { 0, 0, 0 }, { 0, 10, 0 } },
		{ "skew", { 3, -2, 7 }, { -1, 4, 0.5 }, { 2, 2, -6 } },
		{ "vertical", { 0, 0, 5 }, { 0, 0, 0 }, { 1, 0, 0 } },
		{ "far", { 1e4, 2e4, -3e4 }, { 5, 5, 5 }, { -7e3, 1, 9e3 } },
	};
	for (auto &c : cases) {
		Curve3Rec r;

		CAPTURE(c.name);
		curve3_init(c.a, c.o, c.b, &r);
		check_point(r.O, c.o, 1e-15);
		check_point(plus(r.u, c.o), c.a, 1e-12);	/* u = A - O */
		check_point(plus(r.w, c.o), c.b, 1e-12);	/* w = B - O */
		check_point(curve3(0, &r), c.b, 1e-12);
		check_point(curve3(0.9, &r), c.a, 1e-12);
	}

	/* F(0.45) of the quarter: the corner side of the circle about (10, 10) */
	Curve3Rec q;
	curve3_init(get_p2(10, 0, 0), get_p2(0, 0, 0), get_p2(0, 10, 0), &q);
	check_point(curve3(0.45, &q), get_p2(2.9289321881, 2.9289321881, 0),
	    1e-9);

	/* the corner midway between the ends gives a straight stroke */
	Curve3Rec s;
	Point3 a = get_p2(4, -2, 6), b = get_p2(-2, 8, 1);
	Point3 mid = get_p2(1, 3, 3.5);
	curve3_init(a, mid, b, &s);
	check_point(curve3(0.45, &s), mid, 1e-12);

	/* an end on the corner is a zero vector, not a not-a-number */
	Curve3Rec z;
	curve3_init(mid, mid, b, &z);
	CHECK(z.u.x == 0);
	CHECK(z.u.y == 0);
	CHECK(z.u.z == 0);
	check_point(curve3(0.9, &z), mid, 1e-12);
}

TEST_CASE("the unit-step walk: diagonal first, then straight, keeping fractions")
{
	open_canvas(64, 48);

	/* 5 right and 2 down: (1,1), (2,2), (3,2), (4,2), (5,2) */
	Point3 pen = get_p2(10.5, 10.5, 0);
	curve3_walk(&pen, get_p2(15.5, 12.5, 0));
	CHECK(drawn() == Pixels{ { 11, 11 }, { 12, 12 }, { 13, 12 },
	    { 14, 12 }, { 15, 12 } });
	CHECK(pen.x == 15.5);
	CHECK(pen.y == 12.5);

	/* less than a pixel away in both directions: no step, no dot */
	struct {
		double x, y;
	} near[] = { { 0.99, 0.99 }, { -0.99, 0.5 }, { 0, -0.999 } };
	for (auto &n : near) {
		clear_canvas();
		pen = get_p2(20.25, 20.75, 0);
		curve3_walk(&pen, get_p2(20.25 + n.x, 20.75 + n.y, 0));
		CHECK(drawn().empty());
		CHECK(pen.x == 20.25);
		CHECK(pen.y == 20.75);
	}

	/* the walk stops less than a pixel short, on the pen's own grid */
	clear_canvas();
	pen = get_p2(30.25, 5.75, 0);
	curve3_walk(&pen, get_p2(26.0, 9.5, 0));
	CHECK(pen.x == 26.25);
	CHECK(pen.y == 8.75);
	CHECK(drawn() == Pixels{ { 29, 6 }, { 28, 7 }, { 27, 8 }, { 26, 8 } });
}

TEST_CASE("walks from and to absurd screen positions end and draw what shows")
{
	open_canvas(64, 48);

	/* straight across the window from far off both sides */
	Point3 pen = get_p2(-1e12, 20.5, 0);
	curve3_walk(&pen, get_p2(1e12, 20.5, 0));
	Pixels row;
	for (int x = 0; x < 64; x++)
		row.insert({ x, 20 });
	CHECK(drawn() == row);
	CHECK(pen.x == 1e12);

	/* diagonally through the corner of the window */
	clear_canvas();
	pen = get_p2(-3e9, -3e9, 0);
	curve3_walk(&pen, get_p2(3e9, 3e9, 0));
	Pixels diag;
	for (int i = 0; i < 48; i++)
		diag.insert({ i, i });
	CHECK(drawn() == diag);

	/* far away and not crossing: nothing */
	clear_canvas();
	pen = get_p2(-5e15, 1e7, 0);
	curve3_walk(&pen, get_p2(5e15, 1e7, 0));
	CHECK(drawn().empty());

	/* infinite and not-a-number targets end the walk too */
	clear_canvas();
	pen = get_p2(0.5, 3.5, 0);
	curve3_walk(&pen, get_p2(INFINITY, 3.5, 0));
	CHECK(drawn().size() == 63);	/* the rest of row 3 */
	pen = get_p2(0.5, 0.5, 0);
	curve3_walk(&pen, get_p2(NAN, NAN, 0));
	pen = get_p2(NAN, 0.5, 0);
	curve3_walk(&pen, get_p2(5.5, -INFINITY, 0));
	pen = get_p2(-INFINITY, 0.5, 0);
	curve3_walk(&pen, get_p2(INFINITY, 0.5, 0));
}

TEST_CASE("curve3_draw dots both ends and joins the samples without gaps")
{
	open_canvas(600, 520);
	look_north();

	/* a quarter circle 100 units ahead, radius 10 */
	Curve3Rec r;
	curve3_init(get_p2(10, 100, 0), get_p2(0, 100, 0), get_p2(0, 100, 10),
	    &r);
	curve3_draw(&r);
	Pixels p = drawn();
	Point3 s0 = flat_p(curve3(0, &r)), s1 = flat_p(curve3(0.9, &r));
	CHECK(p.count({ (int)s0.x, (int)s0.y }));
	CHECK(p.count({ (int)s1.x, (int)s1.y }));
	/* a chain: every dot but the first touches another one */
	for (auto &q : p) {
		bool touches = false;
		for (int dx = -1; dx <= 1; dx++)
			for (int dy = -1; dy <= 1; dy++)
				if ((dx || dy) && p.count({ q.first + dx,
				    q.second + dy }))
					touches = true;
		CHECK(touches);
	}
	/* 49 pixels of radius: about a quarter of its circumference */
	CHECK(p.size() >= 49);
	CHECK(p.size() <= 100);

	/* all samples within a pixel of the first: just the end dots */
	clear_canvas();
	curve3_init(get_p2(0.05, 100, 0), get_p2(0, 100, 0),
	    get_p2(0, 100, 0.05), &r);
	curve3_draw(&r);
	CHECK(drawn().size() >= 1);
	CHECK(drawn().size() <= 2);

	/* a curve from behind the eye to far ahead: drawn, and it ends */
	clear_canvas();
	curve3_init(get_p2(0, 1e6, 0), get_p2(3, 0.5, 0), get_p2(1e5, -50, 1),
	    &r);
	curve3_draw(&r);
	charpers = 0;
}

/* the three path points and the offset of the band, from its strokes */
static void
band(Point3 f[3], Point3 *g0)
{
	f[0] = plus(list5[0].O, list5[0].u);
	f[1] = list5[0].O;
	f[2] = plus(list5[0].O, list5[0].w);
	*g0 = plus(list5[1].O, list5[1].u);
}

static Point3
scaled(double x, double y, double z)
{
	return get_p2(x * 5, y * 5, z * 5);
}

static void
frames(int n)
{
	for (int i = 0; i < n; i++)
		draw_c();
}

TEST_CASE("the band: its points at the start, sliding, wrapping, standing still")
{
	Point3 f[3], g0;

	/* from the start camera the band lies off to the right; look at it
	 * from the west instead */
	open_canvas(600, 520);
	look_north();
	charpos = get_p2(-70, -2, 12);
	chardir = 0;
	REQUIRE_FALSE(KeyHook2(2));

	/* at t = 0 */
	draw_c();
	band(f, &g0);
	check_point(f[0], get_p2(-19.8, 6.5, 5.2), 1e-12);
	check_point(f[1], get_p2(-16.9314, 4.6820, 6.2046), 1e-5);
	check_point(f[2], get_p2(-13.4, 1.0, 6.65), 1e-12);
	check_point(g0, get_p2(-18.05, -2.9, 5.2), 1e-12);
	/* the end strokes are straight: corners midway */
	check_point(list5[2].O, get_p2(-18.925, 1.8, 5.2), 1e-12);
	Point3 g2 = plus(list5[1].O, list5[1].w);
	check_point(g2, get_p2(-11.65, -8.4, 6.65), 1e-12);
	check_point(plus(list5[3].O, list5[3].w), g2, 1e-12);

	/* standing still: the same band on every frame */
	Pixels still = drawn();
	CHECK(!still.empty());
	clear_canvas();
	draw_c();
	CHECK(drawn() == still);

	/* 417 animated frames bring t to 1668: the tail on piece 18 at
	 * 0.48, the middle on piece 0 at 0.03, the head on piece 0 at 0.48 */
	KeyHook2(1);
	frames(417);
	KeyHook2(1);
	draw_c();
	band(f, &g0);
	Curve3Rec p18, p0;
	curve3_init(scaled(-3.96, 1.3, 1.04), scaled(-4.43, 1.39, 0.76),
	    scaled(-3.99, 0.6, 0.5), &p18);
	curve3_init(scaled(-2.68, 0.2, 1.33), scaled(-3.48, 1.2, 1.32),
	    scaled(-3.96, 1.3, 1.04), &p0);
	check_point(f[0], curve3(0.48, &p18), 1e-12);
	check_point(f[1], curve3(0.03, &p0), 1e-12);
	check_point(f[2], curve3(0.48, &p0), 1e-12);
	clear_canvas();
	draw_c();
	CHECK(drawn() != still);

	/* 11 more animated frames finish the lap (428 in all): back at 0 */
	KeyHook2(1);
	frames(11);
	KeyHook2(1);
	clear_canvas();
	draw_c();
	band(f, &g0);
	check_point(f[0], get_p2(-19.8, 6.5, 5.2), 1e-12);
	CHECK(drawn() == still);

	/* one animated frame moves it by 4 ticks */
	KeyHook2(1);
	draw_c();
	KeyHook2(1);
	draw_c();
	band(f, &g0);
	Curve3Rec r0;
	curve3_init(scaled(-2.68, 0.2, 1.33), scaled(-3.48, 1.2, 1.32),
	    scaled(-3.96, 1.3, 1.04), &r0);
	check_point(f[0], curve3(0.04, &r0), 1e-12);
}
