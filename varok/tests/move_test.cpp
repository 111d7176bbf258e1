/* Walking and looking: steps, the elevation limit, the trailing references. */
#include <doctest/doctest.h>

#include <stdlib.h>

#include "varok.h"

static void
camera(double dir, double dir_z, double ref, double ref_z)
{
	charpos = get_p2(0, 0, 20);
	chardir = dir;
	chardir_z = dir_z;
	chardir_ref = ref;
	chardir_z_ref = ref_z;
	redraw = false;
}

TEST_CASE("a walking step is 5 units along the view, back and right win")
{
	struct {
		const char *keys;	/* forward, left, back, right */
		uint8_t f, l, b, r;
		double x, y;
	} cases[] = {
		{ "forward", 1, 0, 0, 0, 5, 0 },
		{ "back", 0, 0, 1, 0, -5, 0 },
		{ "forward+back", 1, 0, 1, 0, -5, 0 },
		{ "left", 0, 1, 0, 0, 0, 5 },
		{ "right", 0, 0, 0, 1, 0, -5 },
		{ "left+right", 0, 1, 0, 1, 0, -5 },
		{ "forward+left", 1, 1, 0, 0, 5, 5 },
		{ "back+right", 0, 0, 1, 1, -5, -5 },
	};
	for (auto &c : cases) {
		CAPTURE(c.keys);
		camera(0, 0.3, 0, 0);
		game_move(c.f, c.l, c.b, c.r);
		CHECK(charpos.x == doctest::Approx(c.x).epsilon(1e-12));
		CHECK(charpos.y == doctest::Approx(c.y).epsilon(1e-12));
		CHECK(charpos.z == 20);	/* the elevation plays no part */
		CHECK(redraw);
	}

	/* straight ahead at azimuth 0 is exactly +x */
	camera(0, 0, 0, 0);
	game_move(1, 0, 0, 0);
	CHECK(charpos.x == 5.0);
	CHECK(charpos.y == 0.0);

	/* along the azimuth: a quarter turn looks along +y */
	camera(0.9, 0, 0.9, 0);
	game_move(1, 0, 0, 0);
	CHECK(charpos.x == doctest::Approx(0).epsilon(1e-12));
	CHECK(charpos.y == doctest::Approx(5));

	/* nothing held: nothing changes */
	camera(0.25, 0.05, 0.1, 0.2);
	game_move(0, 0, 0, 0);
	CHECK(charpos.x == 0);
	CHECK(chardir_ref == 0.1);
	CHECK(chardir_z_ref == 0.2);
	CHECK_FALSE(redraw);
}

TEST_CASE("walking draws the references a third of the way to the view")
{
	camera(0.6, 0.1, 0, 0);
	game_move(0, 0, 0, 1);
	CHECK(chardir_ref == doctest::Approx(0.2));
	CHECK(chardir_z_ref == doctest::Approx(0.05));	/* (0.1 + 0.05) / 3 */
	game_move(1, 0, 0, 0);
	CHECK(chardir_ref == doctest::Approx((0.4 + 0.6) / 3));
	CHECK(chardir_z_ref == doctest::Approx((0.15 + 0.1) / 3));
	for (int i = 0; i < 100; i++)
		game_move(1, 0, 0, 0);
	CHECK(chardir_ref == doctest::Approx(0.6));
	CHECK(chardir_z_ref == doctest::Approx(0.15));	/* elevation + 0.05 */
	CHECK(chardir == 0.6);
	CHECK(chardir_z == 0.1);
}

TEST_CASE("looking up and down stops at 0.45, then tilts the reference")
{
	/* up from 0.44: 0.46 clamped to 0.45 */
	camera(0.25, 0.44, 0, 0);
	game_look(1, 0, 0, 0);
	CHECK(chardir_z == 0.45);
	CHECK(redraw);

	/* at the limit with the reference below 0.05 the elevation is
	 * raised and clamped again: only redraw changes */
	redraw = false;
	game_look(1, 0, 0, 0);
	CHECK(chardir_z == 0.45);
	CHECK(chardir_z_ref == 0);
	CHECK(redraw);

	/* with the reference at 0.09 it comes down to 0.07, then 0.05 */
	chardir_z_ref = 0.09;
	game_look(1, 0, 0, 0);
	CHECK(chardir_z == 0.45);
	CHECK(chardir_z_ref == doctest::Approx(0.07));
	game_look(1, 0, 0, 0);
	CHECK(chardir_z_ref == doctest::Approx(0.05));
	game_look(1, 0, 0, 0);
	CHECK(chardir_z_ref == doctest::Approx(0.05));

	/* down at -0.45 with the reference at 0: 0.02, 0.04, then 0.05 */
	camera(0.25, -0.45, 0, 0);
	double want[] = { 0.02, 0.04, 0.05, 0.05, 0.05 };
	for (double w : want) {
		redraw = false;
		game_look(0, 0, 1, 0);
		CHECK(chardir_z == -0.45);
		CHECK(chardir_z_ref == doctest::Approx(w));
		CHECK(redraw);
	}

	/* one step each way; down wins when both are held */
	camera(0.25, 0.1, 0, 0);
	game_look(1, 0, 0, 0);
	CHECK(chardir_z == doctest::Approx(0.12));
	game_look(0, 0, 1, 0);
	game_look(1, 0, 1, 0);
	CHECK(chardir_z == doctest::Approx(0.08));
	CHECK(chardir == 0.25);
}

TEST_CASE("turning: 0.04 a step, the reference trails by at most 0.45")
{
	camera(0.25, 0.05, 0, 0);
	for (int i = 0; i < 17; i++)
		game_look(0, 0, 0, 1);
	CHECK(chardir == doctest::Approx(-0.43));
	CHECK(chardir_ref == 0);
	game_look(0, 0, 0, 1);
	CHECK(chardir_ref == doctest::Approx(-0.02));
	game_look(0, 0, 0, 1);
	game_look(0, 0, 0, 1);
	CHECK(chardir == doctest::Approx(-0.55));
	CHECK(chardir_ref == doctest::Approx(-0.1));

	/* left turns anticlockwise, right wins both; never wrapped */
	camera(3.5, 0, 3.5, 0);
	game_look(0, 1, 0, 0);
	CHECK(chardir == doctest::Approx(3.54));
	game_look(0, 1, 0, 1);
	CHECK(chardir == doctest::Approx(3.5));
	for (int i = 0; i < 10; i++)
		game_look(0, 1, 0, 0);
	CHECK(chardir == doctest::Approx(3.9));
	CHECK(chardir_ref == 3.5);	/* 0.4 behind */
	game_look(0, 1, 0, 0);
	game_look(0, 1, 0, 0);
	CHECK(chardir == doctest::Approx(3.98));
	CHECK(chardir_ref == doctest::Approx(3.53));
	CHECK(chardir_z == 0);

	/* nothing held: nothing changes */
	camera(0.25, 0.05, 0, 0);
	game_look(0, 0, 0, 0);
	CHECK(chardir == 0.25);
	CHECK(chardir_z == 0.05);
	CHECK_FALSE(redraw);
}

TEST_CASE("any sequence of keys keeps the elevation and the azimuth lag bound")
{
	srand(7);
	camera(0.25, 0.05, 0, 0);
	for (int i = 0; i < 20000; i++) {
		int k = rand();

		if (k & 0x100)
			game_move(k & 1, k & 2, k & 4, k & 8);
		else
			game_look(k & 1, k & 2, k & 4, k & 8);
		REQUIRE(chardir_z >= -0.45);
		REQUIRE(chardir_z <= 0.45);
		if (!(k & 0x100))
			REQUIRE(fabs(chardir - chardir_ref) <= 0.45 + 1e-9);
		REQUIRE(charpos.z == 20);
	}
}
