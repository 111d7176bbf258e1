/* The 3D view: projection, clipping, box, ray and axis drawing and the
 * frame composition (the box file has boxfile_test.cpp).  Drawing goes to
 * an offscreen software renderer; the line and rectangle calls that reach
 * SDL are recorded (the binary is linked with --wrap for them). */
#include <doctest/doctest.h>

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "varok.h"
#include "../../tools/testkit.h"
#include "plain_proj.h"
#include "../../common/simd.h"

/* ---- recording what reaches SDL ---- */

struct Call {
	char kind;		/* 'L' line, 'R' filled rectangle */
	int a, b, c, d;		/* x1 y1 x2 y2, or x y w h */
	uint8_t r, g, bl, al;	/* draw colour at the time */
};

// The log of calls in the order they were made. offscreen empties it, and tests that draw more
// than once clear it between drawings.
static std::vector<Call> calls;
static bool fail_lines;

// extern "C" keeps the names unmangled, as the linker matches plain symbol names to route calls to
// the wrappers and the __real_ names to SDL.
extern "C" int __real_SDL_RenderDrawLine(SDL_Renderer *, int, int, int, int);
extern "C" int __real_SDL_RenderFillRect(SDL_Renderer *, const SDL_Rect *);

static Call
record(char kind, int a, int b, int c, int d)
{
	Call k = { kind, a, b, c, d, 0, 0, 0, 0 };

	// The colour is read at the moment of the call, because it is renderer state that a later call
	// may change. It comes from the global renderer, so the calls under test are expected on that
	// one.
	SDL_GetRenderDrawColor(renderer, &k.r, &k.g, &k.bl, &k.al);
	calls.push_back(k);
	return k;
}

extern "C" int
__wrap_SDL_RenderDrawLine(SDL_Renderer *r, int x1, int y1, int x2, int y2)
{
	record('L', x1, y1, x2, y2);
	// The call is logged before it is refused, so a test can still count the lines that failed.
	// The error text set here is what SDL_GetError then returns.
	if (fail_lines) {
		SDL_SetError("line refused");
		return -1;
	}
	return __real_SDL_RenderDrawLine(r, x1, y1, x2, y2);
}

extern "C" int
__wrap_SDL_RenderFillRect(SDL_Renderer *r, const SDL_Rect *rect)
{
	record('R', rect->x, rect->y, rect->w, rect->h);
	return __real_SDL_RenderFillRect(r, rect);
}

static std::vector<Call>
only(char kind)
{
	std::vector<Call> v;

	for (auto &c : calls)
		if (c.kind == kind)
			v.push_back(c);
	return v;
}

/* ---- fixture: an offscreen renderer and the start camera ---- */

static SDL_Surface *surf;

static void
offscreen(int w, int h)
{
	// The software renderer draws into surf, so it has to go before the surface does.
	if (renderer)
		SDL_DestroyRenderer(renderer);
	if (surf)
		SDL_FreeSurface(surf);
	surf = SDL_CreateRGBSurface(0, w, h, 32, 0x00ff0000, 0x0000ff00,
	    0x000000ff, 0xff000000);
	renderer = SDL_CreateSoftwareRenderer(surf);
	REQUIRE(renderer);
	// The projection takes the window's centre from win_abs, so it must match the surface for the
	// pixel checks to hold. The background of 208 is 0xd0, which pixel reports as 0xd0d0d0.
	win_abs = ViewRect{ 0, 0, w, h };
	SDL_SetRenderDrawColor(renderer, 208, 208, 208, 255);
	SDL_RenderClear(renderer);
	calls.clear();
	fail_lines = false;
}

static uint32_t
pixel(int x, int y)
{
	// SDL may hold drawing back in a batch, so the surface is current only after a flush. pitch is
	// in bytes, hence the division by 4 for 32-bit pixels; the mask drops alpha.
	SDL_RenderFlush(renderer);
	return ((uint32_t *)surf->pixels)[y * surf->pitch / 4 + x] & 0xffffff;
}

// Puts the camera in its starting pose with the references at 0 and the trailing eye, which a
// charpers other than 1 selects. viewdist2 is derived from zoom2, so it is set after init1.
static void
start_camera(void)
{
	init1();
	viewdist2 = zoom2 * 7.0;
	chardir_ref = chardir_z_ref = 0;
	charpers = 0;
}

// start_camera must run first, since it would overwrite the pose set here. With charpers 1 the eye
// is charpos itself; a dir of 0.9 is a quarter turn and looks along +y.
static void
first_person(Point3 at, double dir, double dir_z)
{
	start_camera();
	charpers = 1;
	charpos = at;
	chardir = dir;
	chardir_z = dir_z;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same bits.
static bool
same_bits(double a, double b)
{
	return memcmp(&a, &b, sizeof a) == 0;
}

/* ---- projection ---- */

TEST_CASE("flat: first person, the worked example and depths below 1")
{
	offscreen(600, 520);
	first_person(get_p2(7, -3, 20), 0.9, 0);
	struct {
		const char *what;
		// With viewdist2 at 70 the scale is 490 divided by the depth, and depths below 1 count as
		// 1. So 10 right at depth 100 lands at 300 + 10 * 4.9 = 349, and 1 right at depth 0.5 at
		// 300 + 490 = 790.
		Point3 off;	/* from charpos: x right, y ahead, z up */
		double x, y, depth;
	} cases[] = {
		{ "100 ahead, 10 right", { 10, 100, 0 }, 349, 260, 100 },
		{ "straight ahead", { 0, 100, 0 }, 300, 260, 100 },
		{ "100 ahead, 10 up", { 0, 100, 10 }, 300, 211, 100 },
		{ "depth 0.5 scaled by the full focal length",
		    { 1, 0.5, 0 }, 790, 260, 0.5 },
		{ "behind the eye: not mirrored", { 1, -5, 1 }, 790, -230, -5 },
	};
	for (auto &c : cases) {
		CAPTURE(c.what);
		double x, y, z;
		flat(p_sub(charpos, scalar_mult(c.off, -1)), &x, &y, &z);
		CHECK(x == doctest::Approx(c.x).epsilon(1e-9));
		CHECK(y == doctest::Approx(c.y).epsilon(1e-9));
		CHECK(z == doctest::Approx(c.depth).epsilon(1e-9));
		Point3 q = flat_p(p_sub(charpos, scalar_mult(c.off, -1)));
		CHECK((same_bits(q.x, x) && same_bits(q.y, y) && same_bits(q.z, z)));
	}
}

TEST_CASE("flat: an odd width keeps the half pixel")
{
	offscreen(801, 521);
	first_person(get_p2(0, 0, 0), 0.9, 0);
	Point3 q = flat_p(get_p2(0, 50, 0));
	CHECK(q.x == doctest::Approx(400.5).epsilon(1e-12));
	CHECK(q.y == doctest::Approx(260.5).epsilon(1e-12));
}

TEST_CASE("alternative projections: centres, eyes and orientation")
{
	offscreen(801, 521);
	first_person(get_p2(7, -3, 20), 0.9, 0);
	viewdist = 30;
	// These two follow from the window size and viewdist2, so they are computed after offscreen
	// and first_person have set both.
	axmax = atan(400.5 / viewdist2) * VEC_KINV;
	aymax = atan(260.5 / viewdist2) * VEC_KINV;
	Point3 ahead = get_p2(7, 97, 20);	/* 100 along +y */
	double x, y, z;

	/* flat6 and flat7 look from charpos whatever charpers says */
	charpers = 0;
	flat6(ahead, &x, &y, &z);
	CHECK(x == doctest::Approx(400).epsilon(1e-9));	/* integer halves */
	CHECK(y == doctest::Approx(260).epsilon(1e-9));
	CHECK(z == doctest::Approx(100).epsilon(1e-9));
	flat7(ahead, &x, &y, &z);
	CHECK(x == doctest::Approx(400.5).epsilon(1e-9));
	CHECK(z == doctest::Approx(100).epsilon(1e-9));
	flat6(get_p2(17, 97, 20), &x, &y, &z);	/* 10 right at depth 100 */
	CHECK(x == doctest::Approx(400 + 49).epsilon(1e-9));

	/* the trailing eye viewdist behind along d: depth 130 */
	flat4(ahead, &x, &y, &z);
	CHECK(x == doctest::Approx(400.5).epsilon(1e-9));
	CHECK(y == doctest::Approx(260.5).epsilon(1e-9));
	CHECK(z == doctest::Approx(130).epsilon(1e-9));
	flat1(ahead, &x, &y, &z);
	CHECK(z == doctest::Approx(130).epsilon(1e-9));
	/* orthographic and turned a half turn: left goes right, up goes down */
	flat1(get_p2(-3, 97, 25), &x, &y, &z);
	// This point is 10 left of ahead and 5 higher. Nothing is divided by the depth, so the offsets
	// arrive as 10 and 5 pixels, with both directions turned round.
	CHECK(x == doctest::Approx(400 + 10).epsilon(1e-9));
	CHECK(y == doctest::Approx(260 + 5).epsilon(1e-9));
	flat1b(get_p2(-3, 97, 20), &x, &y, &z);
	CHECK(y == doctest::Approx(260).epsilon(1e-9));
	CHECK(x > 400);
	flat2(ahead, &x, &y, &z);
	CHECK(x == doctest::Approx(400).epsilon(1e-6));
	CHECK(y == doctest::Approx(260).epsilon(1e-6));
	flat3(ahead, &x, &y, &z);
	CHECK(x == doctest::Approx(400).epsilon(1e-6));
	CHECK(y == doctest::Approx(260).epsilon(1e-6));
}

TEST_CASE("flat: the trailing eye sits viewdist back along the exaggerated "
    "reference direction")
{
	offscreen(600, 520);
	start_camera();
	chardir = 0.25;
	chardir_ref = 0.05;
	chardir_z = 0.05;
	chardir_z_ref = 0.15;
	// The eye uses one and a half times the lag: ae is 0.05 + 1.5 * 0.2 = 0.35 and ee is 0.15 -
	// 1.5 * 0.1 = 0. The view direction itself stays at chardir and chardir_z.
	double ae = 0.05 + 0.2 * 1.5, ee = 0.15 - 0.1 * 1.5;
	Point3 eye = p_sub(charpos, scalar_mult(tr_p(ae, ee), viewdist));
	/* a point ahead of that eye along the view direction is centred */
	Point3 q = flat_p(p_sub(eye, scalar_mult(tr_p(chardir, chardir_z), -80)));
	CHECK(q.x == doctest::Approx(300).epsilon(1e-9));
	CHECK(q.y == doctest::Approx(260).epsilon(1e-9));
	CHECK(q.z == doctest::Approx(80).epsilon(1e-9));
	/* and charpos itself is ahead of the eye, not at depth 0 */
	CHECK(flat_p(charpos).z > 20);
}

TEST_CASE("flat: per-camera set-up gives the plain evaluation bit for bit")
{
	offscreen(600, 520);
	start_camera();
	srand(12345);
	auto rnd = [](double lo, double hi) {
		return lo + (hi - lo) * (rand() / (double)RAND_MAX);
	};
	/* azimuths on and near the quarter turns take the other formulas of
	 * the rotation */
	const double dirs[] = { 0, 0.9, 1.8, 2.7, -0.9, 3.6, 0.0001, 0.8999 };
	int mismatches = 0, points = 0;
	for (int cam = 0; cam < 400; cam++) {
		if (cam < 8)
			chardir = dirs[cam];
		else
			chardir = rnd(-20, 20);
		chardir_z = rnd(-0.45, 0.45);
		chardir_ref = chardir + rnd(-0.45, 0.45);
		chardir_z_ref = rnd(-0.6, 0.6);
		charpos = get_p2(rnd(-500, 500), rnd(-500, 500), rnd(-50, 50));
		// Only the value 1 selects the first-person eye; 7 stands for any other value and must
		// give the trailing eye, as 0 does.
		charpers = cam % 3 == 0 ? 1 : (cam % 3 == 1 ? 0 : 7);
		viewdist = rnd(0, 60);
		viewdist2 = rnd(10, 100);
		win_abs.w = 1 + rand() % 1500;
		win_abs.h = 1 + rand() % 1500;
		for (int i = 0; i < 60; i++) {
			Point3 p = get_p2(rnd(-1000, 1000), rnd(-1000, 1000),
			    rnd(-1000, 1000));
			if (i == 0)
				p = charpos;	/* on both axes */
			double x, y, z;
			flat(p, &x, &y, &z);
			Point3 q = plain_proj(p);
			points++;
			if (!same_bits(x, q.x) || !same_bits(y, q.y) || !same_bits(z, q.z))
				mismatches++;
			/* one camera field at a time must invalidate the set-up */
			if (i == 30) {
				// The change falls between two points of the same camera, so points 31 to 59 fail
				// if flat goes on using a set-up kept from before.
				chardir_z_ref += 0.01;
				win_abs.h++;
			}
		}
	}
	CAPTURE(points);
	CHECK(mismatches == 0);
}

TEST_CASE("flat_corners: kept projections are flat's, through repeats, "
    "camera changes, a new frame and a full table")
{
	offscreen(600, 520);
	start_camera();
	srand(777);
	auto rnd = [](double lo, double hi) {
		return lo + (hi - lo) * (rand() / (double)RAND_MAX);
	};
	/* each step changes one thing the projection reads, or starts a
	 * frame, or leaves everything as it is */
	auto step = [&](int k) {
		switch (k % 13) {
		case 0: charpos.x += 1; break;
		case 1: charpos.y -= 0.5; break;
		case 2: charpos.z += 0.25; break;
		case 3: chardir += 0.01; break;
		case 4: chardir_z = -chardir_z; break;
		case 5: chardir_ref += 0.02; break;
		case 6: chardir_z_ref -= 0.03; break;
		case 7: viewdist += 1; break;
		case 8: viewdist2 *= 1.01; break;
		case 9: charpers = charpers == 1 ? 0 : 1; break;
		case 10: win_abs.w++; break;
		case 11: flat_forget(); break;
		default: break;
		}
	};
	// 0.0 and -0.0 are equal but differ in their bits, and a NaN does not even equal itself. A
	// table that matched points by == could hand out the other zero's projection and would never
	// find a NaN again.
	const double odd[] = { 0.0, -0.0, 1e300, -1e300, NAN, INFINITY };
	int mismatches = 0, points = 0;
	for (int round = 0; round < 60; round++) {
		step(round);
		/* few distinct points, many repeats; every seventh round
		 * more distinct points than the table holds, differing in
		 * one coordinate only */
		int n = round % 7 == 6 ? 40000 : 3000;
		for (int i = 0; i < n; i += 8) {
			Point3 c[8], want[8];
			for (int k = 0; k < 8; k++) {
				if (round % 7 == 6) {
					double v[3] = { 30, -20, 10 };
					// round / 7 % 3 moves the varying coordinate along: round 6 varies x, round 13
					// y and round 20 z.
					v[round / 7 % 3] = rnd(-1e4, 1e4);
					c[k] = get_p2(v[0], v[1], v[2]);
				} else {
					// There are at most 12 * 12 * 4 = 576 distinct points here, so 3000 corners
					// meet the same ones many times over.
					c[k] = get_p2(10 * (rand() % 12),
					    10 * (rand() % 12), 10 * (rand() % 4));
				}
				if (i % 400 == 0)
					c[k].y = odd[k % 6];
				// The expected values are taken first because flat_corners replaces the points in
				// c by their projections.
				want[k] = plain_proj(c[k]);
			}
			flat_corners(c, 8);
			for (int k = 0; k < 8; k++) {
				points++;
				if (memcmp(&c[k], &want[k], sizeof c[k]) != 0)
					mismatches++;
			}
		}
	}
	CAPTURE(points);
	CHECK(mismatches == 0);
}

/* ---- clip ---- */

TEST_CASE("clip: ends behind the viewer")
{
	offscreen(600, 520);
	first_person(get_p2(0, 0, 10), 0.9, 0);
	// Looking along +y from y = 0, the depth of a point is its y. The segment from y = -5 to y =
	// 10 reaches depth 0 a third of the way along, at x = 3 - 7 / 3, about 0.67.
	Point3 a = get_p2(3, -5, 10), b = get_p2(-4, 10, 10);
	Point3 pa = flat_p(a), pb = flat_p(b);
	REQUIRE(pa.z == doctest::Approx(-5));
	REQUIRE(pb.z == doctest::Approx(10));

	SUBCASE("A behind: only A is replaced, by the crossing at depth 0") {
		Point3 qa = pa, qb = pb;
		// clip gets each end twice, as the world point and as its projection; only the projection
		// is rewritten.
		CHECK(clip(a, &qa, b, &qb) == 1);
		CHECK(same_bits(qb.x, pb.x));
		CHECK(same_bits(qb.y, pb.y));
		/* the segment crosses y = 0 at x = 3 - 7/3 */
		Point3 want = flat_p(get_p2(3 - 7.0 / 3, 0, 10));
		CHECK(qa.x == doctest::Approx(want.x).epsilon(1e-9));
		CHECK(fabs(qa.z) < 1e-9);
	}
	SUBCASE("B behind: the same with the ends swapped") {
		Point3 qa = pb, qb = pa;
		CHECK(clip(b, &qa, a, &qb) == 1);
		CHECK(same_bits(qa.x, pb.x));
		CHECK(qb.x == doctest::Approx(flat_p(get_p2(3 - 7.0 / 3, 0, 10)).x));
	}
	SUBCASE("both behind: 0, nothing changed") {
		Point3 c = get_p2(1, -1, 10), pc = flat_p(c), qa = pa, qc = pc;
		CHECK(clip(a, &qa, c, &qc) == 0);
		CHECK((same_bits(qa.x, pa.x) && same_bits(qc.x, pc.x)));
	}
	SUBCASE("both in front, or depth exactly 0: 1, nothing changed") {
		Point3 c = get_p2(1, 20, 10), pc = flat_p(c), qb = pb;
		CHECK(clip(b, &qb, c, &pc) == 1);
		CHECK(same_bits(qb.x, pb.x));
		// a lies behind the viewer, yet the projection passed for it has depth 0. The result 1
		// shows that the given depths decide, and that 0 counts as in front.
		Point3 z = { 5, 5, 0 }, qz = z;
		CHECK(clip(a, &qz, b, &qb) == 1);
		CHECK(qz.x == 5);
	}
}

/* ---- drawing ---- */

TEST_CASE("draw_rp: six faces, corners in order, lines 0-1 2-1 2-3 0-3")
{
	offscreen(600, 520);
	first_person(get_p2(5, -100, 15), 0.9, 0);
	double x0 = 0, y0 = 1, z0 = 2, x1 = 3, y1 = 4, z1 = 5;
	const double faces[6][4][3] = {
		{ { x0, y0, z0 }, { x1, y0, z0 }, { x1, y1, z0 }, { x0, y1, z0 } },
		{ { x0, y0, z1 }, { x0, y1, z1 }, { x1, y1, z1 }, { x1, y0, z1 } },
		{ { x0, y0, z0 }, { x0, y0, z1 }, { x0, y1, z1 }, { x0, y1, z0 } },
		{ { x1, y0, z0 }, { x1, y0, z1 }, { x1, y1, z1 }, { x1, y1, z0 } },
		{ { x0, y0, z0 }, { x0, y0, z1 }, { x1, y0, z1 }, { x1, y0, z0 } },
		{ { x0, y1, z0 }, { x0, y1, z1 }, { x1, y1, z1 }, { x1, y1, z0 } },
	};
	// The recorded ends are compared in order, so direction matters: the second line runs from
	// corner 2 to corner 1, and the fourth from 0 to 3.
	static const int ends[4][2] = { { 0, 1 }, { 2, 1 }, { 2, 3 }, { 0, 3 } };
	draw_rp(x0, y0, z0, x1, y1, z1);
	auto lines = only('L');
	REQUIRE(lines.size() == 24);
	for (int f = 0; f < 6; f++) {
		Point3 s[4];
		for (int k = 0; k < 4; k++)
			s[k] = flat_p(get_p2(faces[f][k][0] * zoom2,
			    faces[f][k][1] * zoom2, faces[f][k][2] * zoom2));
		for (int l = 0; l < 4; l++) {
			CAPTURE(f);
			CAPTURE(l);
			const Call &c = lines[f * 4 + l];
			CHECK(c.a == (int)s[ends[l][0]].x);
			CHECK(c.b == (int)s[ends[l][0]].y);
			CHECK(c.c == (int)s[ends[l][1]].x);
			CHECK(c.d == (int)s[ends[l][1]].y);
			CHECK((c.r == 0 && c.g == 0 && c.bl == 0 && c.al == 255));
		}
	}
	/* and the outline is on the surface: the near face's bottom edge */
	Point3 a = flat_p(get_p2(x0 * zoom2, y0 * zoom2, z0 * zoom2));
	Point3 b = flat_p(get_p2(x1 * zoom2, y0 * zoom2, z0 * zoom2));
	CHECK(pixel((int)((a.x + b.x) / 2), (int)a.y) == 0);
	// Five pixels above the near bottom edge is still inside the face, so background there shows
	// that the faces are outlined and not filled.
	CHECK(pixel((int)((a.x + b.x) / 2), (int)a.y - 5) == 0xd0d0d0);
}

TEST_CASE("draw_rp: a flat box still draws six faces")
{
	offscreen(600, 520);
	first_person(get_p2(5, -100, 15), 0.9, 0);
	draw_rp(2, 1, 2, 2, 4, 5);
	auto lines = only('L');
	REQUIRE(lines.size() == 24);
	for (int l = 0; l < 4; l++) {
		CHECK(lines[8 + l].a == lines[12 + l].a);
		CHECK(lines[8 + l].d == lines[12 + l].d);
	}
}

TEST_CASE("draw_rp: a corner beyond the int range reaches SDL in range, "
    "and the visible part keeps its direction")
{
	offscreen(600, 520);
	first_person(get_p2(0, 0, 0), 0.9, 0);
	/* depth 0.5 and 1e8 to the right: x is about 5e10 pixels */
	Point3 far = flat_p(get_p2(1e8, 0.5, 0));
	REQUIRE(far.x > 1e10);
	Point3 near = flat_p(get_p2(0, 100, -30));
	SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
	draw_line(near.x, near.y, far.x, far.y);
	auto lines = only('L');
	REQUIRE(lines.size() == 1);
	for (int v : { lines[0].a, lines[0].b, lines[0].c, lines[0].d })
		CHECK(abs(v) < 20000);
	/* where the exact line leaves the window's right edge */
	double t = (599 - near.x) / (far.x - near.x);
	int y = (int)(near.y + t * (far.y - near.y));
	// The rows above and below are accepted too, since clipping and rounding the ends may shift
	// the line by a pixel.
	CHECK((pixel(599, y) == 0 || pixel(599, y - 1) == 0 ||
	    pixel(599, y + 1) == 0));
	CHECK((pixel((int)near.x, (int)near.y) == 0 ||
	    pixel((int)near.x, (int)near.y - 1) == 0));

	/* a whole box far to the side at small depth, and not-a-number */
	calls.clear();
	draw_rp(-3e8, 0.01, -3e8, 3e8, 0.02, 3e8);
	draw_line(NAN, 0, 10, 10);
	draw_line(INFINITY, 0, -INFINITY, 10);
	// Only lines that reach SDL are looked at, so a line that is dropped altogether passes as
	// well.
	for (auto &c : only('L'))
		for (int v : { c.a, c.b, c.c, c.d })
			CHECK(abs(v) < 20000);
	/* huge ends: the clipped ends must land on the band, not wherever
	 * rounding of the huge values takes them */
	const double huge[][4] = {
		{ -1e300, 5, 1e300, 7 },
		{ 1.7e308, -1.7e308, -1.7e308, 1.7e308 },
		{ -1e300, 1e300, 300, 260 },
		{ -3e299, 1e299, 7e299, -2e299 },
		{ 1e18, -5e17, -1e18, 5e17 + 3 },
	};
	for (auto &h : huge) {
		calls.clear();
		draw_line(h[0], h[1], h[2], h[3]);
		for (auto &c : only('L'))
			for (int v : { c.a, c.b, c.c, c.d })
				CHECK(abs(v) < 20000);
	}
	/* found by fuzzing: both ends cut on y, y1 + t dy cancels badly */
	win_abs = ViewRect{ 0, 0, 971, 1515 };
	calls.clear();
	draw_line(0x1.d10b7680f2eb7p+8, 0x1.7031ad7d7ca1fp+110,
	    -0x1.bfffffffaba08p+42, -0x1.209546080235dp+147);
	for (auto &c : only('L'))
		for (int v : { c.a, c.b, c.c, c.d })
			CHECK(abs(v) < 20000);
	win_abs = ViewRect{ 0, 0, 600, 520 };
	// pix keeps the sign of values too large for an int, turns NaN into 0 and cuts toward zero, so
	// -7.9 gives -7 and not -8.
	CHECK(pix(1e300) > 1000000);
	CHECK(pix(-1e300) < -1000000);
	CHECK(pix(NAN) == 0);
	CHECK(pix(-7.9) == -7);
}

TEST_CASE("a refused line is reported once per line and the rest is drawn")
{
	offscreen(600, 520);
	first_person(get_p2(5, -100, 15), 0.9, 0);
	fail_lines = true;
	std::string out = stdout_of([] { draw_rp(0, 1, 2, 3, 4, 5); });
	CHECK(only('L').size() == 24);
	std::string one = "SDL_RenderDrawLine failed: line refused\n";
	std::string want;
	for (int i = 0; i < 24; i++)
		want += one;
	CHECK(out == want);
	CHECK(sdl_v == -1);
}

TEST_CASE("a frame of many long lines: the same pixels as the same calls "
    "drawn in one go")
{
	/* boxes close to the eye, so that most lines cross the window;
	 * the drawing is handed to the renderer in batches on the way */
	offscreen(600, 520);
	start_camera();
	for (int i = 0; i < 120; i++)
		draw_rp(-4 + i % 7, -2 + i % 5, 0, 6 + i % 3, 8 + i % 4, 6 + i % 5);
	adot(300, 260, 4);
	REQUIRE(calls.size() > 2 * 1000);
	SDL_RenderFlush(renderer);

	SDL_Surface *ref = SDL_CreateRGBSurface(0, 600, 520, 32, 0x00ff0000,
	    0x0000ff00, 0x000000ff, 0xff000000);
	SDL_Renderer *rr = SDL_CreateSoftwareRenderer(ref);
	REQUIRE(rr);
	SDL_SetRenderDrawColor(rr, 208, 208, 208, 255);
	SDL_RenderClear(rr);
	for (auto &c : calls) {
		SDL_SetRenderDrawColor(rr, c.r, c.g, c.bl, c.al);
		if (c.kind == 'L') {
			// Calling the wrapper here would append to calls while the loop runs over it, and that
			// may invalidate the loop's iterators.
			__real_SDL_RenderDrawLine(rr, c.a, c.b, c.c, c.d);
		} else {
			SDL_Rect r = { c.a, c.b, c.c, c.d };
			__real_SDL_RenderFillRect(rr, &r);
		}
	}
	SDL_RenderFlush(rr);
	int differ = 0, black = 0;
	for (int y = 0; y < 520; y++)
		for (int x = 0; x < 600; x++) {
			uint32_t p = ((uint32_t *)surf->pixels)[y * surf->pitch / 4 + x];
			uint32_t q = ((uint32_t *)ref->pixels)[y * ref->pitch / 4 + x];
			differ += p != q;
			black += (p & 0xffffff) == 0;
		}
	CHECK(differ == 0);
	// More than 15600 black pixels, a twentieth of the window, are required, so that two nearly
	// blank pictures cannot pass as equal.
	CHECK(black > 600 * 520 / 20);
	SDL_DestroyRenderer(rr);
	SDL_FreeSurface(ref);
}

TEST_CASE("draw_ray: the dot marks the end, or the ground point once the "
    "ray drops below the ground")
{
	offscreen(600, 520);
	// -0.0573 and -0.0575 lie just on either side of the angle at which the ray, 200 units long,
	// ends at height 0.
	struct {
		double dir_z;
		bool ground;
	} cases[] = { { 0.05, false }, { -0.05, false }, { -0.0573, false },
		{ -0.0575, true }, { -0.3, true } };
	for (auto &c : cases) {
		CAPTURE(c.dir_z);
		start_camera();
		chardir_z = c.dir_z;
		calls.clear();
		draw_ray();
		Point3 end = p_sub(charpos, scalar_mult(tr_p(chardir, chardir_z), -200));
		CHECK((end.z < 0) == c.ground);
		Point3 mark = flat_p(end);
		if (c.ground) {
			// k is the weight of charpos at which the height becomes 0. With charpos.z at 20 and
			// end.z at -20 it is 20 / 40 = 0.5, halfway; a deeper end gives a larger k and a point
			// closer to charpos.
			double k = -end.z / (charpos.z - end.z);
			mark = flat_p(get_p2(charpos.x * k + end.x * (1 - k),
			    charpos.y * k + end.y * (1 - k), 0));
		}
		auto lines = only('L'), dots = only('R');
		REQUIRE(lines.size() == 1);
		REQUIRE(dots.size() == 1);
		Point3 a = flat_p(charpos), b = flat_p(end);
		CHECK(lines[0].a == (int)a.x);
		CHECK(lines[0].d == (int)b.y);
		// The dot is a square of 5 pixels centred on the mark, so its corner lies 2 to the left
		// and 2 above.
		CHECK(dots[0].a == (int)mark.x - 2);
		CHECK(dots[0].b == (int)mark.y - 2);
		CHECK(dots[0].c == 5);
		CHECK((dots[0].r == 0 && dots[0].al == 255));
	}
}

TEST_CASE("draw_ray: seen end-on from charpos the ray shrinks to the centre")
{
	offscreen(600, 520);
	start_camera();
	charpers = 1;
	draw_ray();
	Point3 a = flat_p(charpos);
	Point3 b = flat_p(p_sub(charpos, scalar_mult(tr_p(chardir, chardir_z), -200)));
	CHECK(a.x == doctest::Approx(300).epsilon(1e-9));
	CHECK(a.y == doctest::Approx(260).epsilon(1e-9));
	CHECK(b.x == doctest::Approx(300).epsilon(1e-9));
	CHECK(b.y == doctest::Approx(260).epsilon(1e-9));
	auto lines = only('L');
	REQUIRE(lines.size() == 1);
	// Both ends project to the centre but for rounding errors, and cutting 299.999 gives 299,
	// hence the tolerance of one pixel.
	CHECK(abs(lines[0].c - lines[0].a) <= 1);
	CHECK(abs(lines[0].d - lines[0].b) <= 1);
	CHECK((pixel(299, 259) == 0 && pixel(300, 260) == 0));
}

TEST_CASE("draw_xy: axes clipped at the viewer's plane, six ticks")
{
	offscreen(600, 520);
	SUBCASE("start camera: the -x end is cut level with the viewer; "
	    "ticks at x = 50 .. 100") {
		start_camera();
		draw_xy();
		auto lines = only('L'), dots = only('R');
		REQUIRE(lines.size() == 2);
		Point3 d = tr_p(chardir, chardir_z);
		REQUIRE(flat_p(get_p2(-50, 0, 0)).z < 0);
		// Solves for the point (x, 0, 0) in the plane through charpos at right angles to d, from
		// (x - charpos.x) * d.x = charpos.y * d.y + charpos.z * d.z. It needs a d.x other than 0.
		double cut = charpos.x + (charpos.y * d.y + charpos.z * d.z) / d.x;
		Point3 a = flat_p(get_p2(cut, 0, 0)), b = flat_p(get_p2(50, 0, 0));
		CHECK(lines[0].a == (int)a.x);
		CHECK(lines[0].b == (int)a.y);
		CHECK(lines[0].c == (int)b.x);
		Point3 c = flat_p(get_p2(0, -50, 0)), e = flat_p(get_p2(0, 50, 0));
		REQUIRE((c.z > 0 && e.z > 0));
		CHECK(lines[1].a == (int)c.x);
		CHECK(lines[1].d == (int)e.y);
		REQUIRE(dots.size() == 6);
		for (int i = 0; i < 6; i++) {
			Point3 t = flat_p(get_p2(10.0 * (5 + i), 0, 0));
			CHECK(dots[i].a == (int)t.x - 2);
			CHECK(dots[i].b == (int)t.y - 2);
		}
	}
	SUBCASE("viewer on the x axis looking along +y: x axis end-on") {
		/* both ends of the x axis lie in the viewer's plane or behind:
		 * the y axis has one end behind the viewer */
		first_person(get_p2(0, 0, 10), 0.9, 0);
		draw_xy();
		auto lines = only('L');
		REQUIRE(lines.size() == 2);
		/* (0, -50, 0) is replaced by the point level with the viewer */
		Point3 cut = flat_p(get_p2(0, 0, 0));
		CHECK(lines[1].a == (int)cut.x);
		CHECK(lines[1].b == (int)cut.y);
	}
	SUBCASE("axis wholly behind the viewer is not drawn") {
		first_person(get_p2(0, 100, 10), 0.9, 0);
		draw_xy();
		CHECK(only('L').size() == 0);
		// The ticks are not clipped at the viewer's plane: all six are drawn although both axes
		// are gone.
		CHECK(only('R').size() == 6);
	}
}

/* ---- frame composition ---- */

static std::string scene_dir = scratch_name("varok_scene");

static void
scene_dir_remove(void)
{
	// The file goes first because rmdir takes only an empty folder. As atexit registers this
	// during the run, it is called before scene_dir is destroyed.
	unlink((scene_dir + "/rand_objs_1-l").c_str());
	rmdir(scene_dir.c_str());
}

/* the working folder holds a box file with CONTENT, or none */
static void
in_dir(const char *content)
{
	static bool made;

	if (!made) {
		REQUIRE(mkdtemp(scene_dir.data()));
		atexit(scene_dir_remove);
		made = true;
	}
	REQUIRE(chdir(scene_dir.c_str()) == 0);
	unlink("rand_objs_1-l");
	if (content) {
		FILE *f = fopen("rand_objs_1-l", "w");
		fputs(content, f);
		fclose(f);
	}
	// actionf3 loads only while never is set, so this makes the next call read the folder's
	// current content.
	never = true;
}

TEST_CASE("actionf3: loads once, then boxes, ring, ray, axes")
{
	offscreen(600, 520);
	in_dir("0 0 0 1 1 1\nnot a box\n2 2 2 3 3 3\n");

	SUBCASE("event flag first: loads, draws nothing, no second load") {
		actionf3(10, 10, 1, 1);
		CHECK(!never);
		CHECK(len_obj_arr == 2);
		CHECK(calls.empty());
		in_dir("4 4 4 5 5 5\n");
		// in_dir has just set never again. Clearing it leaves a new file with one box that must
		// not be read, so the count stays 2.
		never = false;
		actionf3(0, 0, 0, 0);
		CHECK(len_obj_arr == 2);
		CHECK(only('L').size() == 48 + 1 + 2);
	}
	SUBCASE("a frame: 48 box lines, 36 ring dots, ray, axes") {
		dirty = false;
		actionf3(0, 0, 0, 0);
		CHECK(dirty);
		CHECK(charpos.x == doctest::Approx(-30.7));
		CHECK(viewdist == 30);
		auto lines = only('L'), dots = only('R');
		CHECK(lines.size() == 48 + 1 + 2);
		/* the band's dots come after these */
		REQUIRE(dots.size() >= 36 + 1 + 6);
		Point3 p = get_p2(2.5, 6.0, 0);
		for (int i = 0; i < 36; i++) {
			Point3 s = flat_p(p);
			CAPTURE(i);
			CHECK(dots[i].a == (int)s.x - 2);
			CHECK(dots[i].b == (int)s.y - 2);
			CHECK((dots[i].r == 0 && dots[i].al == 255));
			// A quarter turn is 0.9, so 36 steps of 0.1 make 3.6, a full circle, and p ends where
			// it began. One step is 10 degrees: 2.5 * cos 10 is 2.4620 and 2.5 * sin 10 is 0.4341.
			p = rotate(p, 0.1, get_p2(0, 0, 0), get_p2(0, 1, 0));
			if (i == 0) {
				CHECK(p.x == doctest::Approx(2.4620).epsilon(1e-4));
				CHECK(p.z == doctest::Approx(-0.4341).epsilon(1e-4));
			}
		}
		CHECK(p.x == doctest::Approx(2.5).epsilon(1e-9));
		CHECK(fabs(p.z) < 1e-9);
	}
}

TEST_CASE("actionf3: no box file is an empty scene; the ring then takes "
    "the colour current on the renderer")
{
	offscreen(600, 520);
	in_dir(NULL);
	std::string out = stdout_of([] {
		SDL_SetRenderDrawColor(renderer, 208, 208, 208, 0);
		actionf3(0, 0, 0, 0);
	});
	CHECK(out == "");
	CHECK(len_obj_arr == 0);
	auto dots = only('R');
	REQUIRE(dots.size() >= 36 + 1 + 6);
	// With no boxes drawn, nothing has set black before the ring, so its dots carry the colour set
	// above, alpha 0 included.
	CHECK((dots[0].r == 208 && dots[0].al == 0));
	CHECK(only('L').size() == 3);
}

TEST_CASE("actionf3: a frame through a camera and window that stand still "
    "reuses the projections and draws what a fresh frame draws")
{
	offscreen(600, 520);
	start_camera();
	// With never clear, actionf3 keeps the boxes added here instead of loading a file.
	never = false;
	obj_init();
	srand(4242);
	/* boxes in view, about the viewer, behind it and far to the side,
	 * so that lines are drawn whole, clipped to the band and beyond
	 * the int range */
	for (int i = 0; i < 400; i++) {
		int s = i % 4 == 3 ? 100000 : 8;
		int x = rand() % (2 * s) - s, y = rand() % (2 * s) - s;
		obj_add1(x, y, 0, x + 1 + rand() % 3, y + 1 + rand() % 3,
		    1 + rand() % 4);
	}
	auto frame = [](bool fresh) {
		if (fresh)
			flat_forget();
		calls.clear();
		actionf3(0, 0, 0, 0);
		return calls;
	};
	auto same_calls = [](const std::vector<Call> &a,
	    const std::vector<Call> &b) {
		if (a.size() != b.size())
			return false;
		// The fields are compared one by one because the bytes between kind and a are padding with
		// no defined value.
		for (size_t i = 0; i < a.size(); i++)
			if (a[i].kind != b[i].kind || a[i].a != b[i].a ||
			    a[i].b != b[i].b || a[i].c != b[i].c ||
			    a[i].d != b[i].d || a[i].r != b[i].r ||
			    a[i].g != b[i].g || a[i].bl != b[i].bl ||
			    a[i].al != b[i].al)
				return false;
		return true;
	};
	/* each step changes what the picture depends on, or nothing */
	struct {
		const char *what;
		void (*change)(void);
		bool moves;	/* the picture changes */
	} steps[] = {
		{ "nothing", [] {}, false },
		{ "the 2D view", [] { zoom = 2; win_coord1.x -= 40; }, false },
		{ "a turn", [] { chardir += 0.05; }, true },
		{ "a step", [] { charpos.x += 3; }, true },
		{ "the camera mode", [] { charpers = 1; }, true },
		{ "the window", [] { win_abs.w = 640; }, true },
		{ "nothing again", [] {}, false },
	};
	std::vector<Call> last = frame(true);
	REQUIRE(only('L').size() >= 400 * 24);
	for (auto &s : steps) {
		CAPTURE(s.what);
		s.change();
		// The kept frame must be drawn first: the fresh one discards the stored projections and
		// computes them anew, which would hide a stale entry.
		std::vector<Call> kept = frame(false), fresh = frame(true);
		CHECK(same_calls(kept, fresh));
		CHECK(same_calls(kept, last) == !s.moves);
		last = fresh;
	}
	// zoom and the boxes are globals that later cases would otherwise inherit.
	zoom = 1;
	obj_init();
}
