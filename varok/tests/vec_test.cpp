// Vector operations, angles, the plane parameter and rotation.
#include <doctest/doctest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "vec.h"

static uint64_t rng = 0x9e3779b97f4a7c15ull;

static double
frand(double lo, double hi)
{
	// Xorshift step: the state must never be zero, since zero would map to itself.
	rng ^= rng << 13;
	rng ^= rng >> 7;
	rng ^= rng << 17;
	// The top 53 bits, divided by 2^53, give a fraction from 0 to just under 1 that a double holds
	// exactly.
	return lo + (hi - lo) * ((rng >> 11) * (1.0 / 9007199254740992.0));
}

static Point3
prand(double r)
{
	// C++ leaves the evaluation order of arguments open, so which draw becomes x can differ
	// between compilers.
	return get_p2(frand(-r, r), frand(-r, r), frand(-r, r));
}

static double
len(Point3 p)
{
	return sqrt(p_mult(p, p));
}

static Point3
cross(Point3 a, Point3 b)
{
	return get_p2(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z,
	    a.x * b.y - a.y * b.x);
}

/* the closed axis-angle form, as an independent reference */
static Point3
rodrigues(Point3 p, double angle, Point3 q, Point3 d)
{
	// The axis is scaled to unit length first, so d must not be the zero vector.
	Point3 k = scalar_mult(d, 1 / len(d)), v = p_sub(p, q), r;
	double th = angle * VEC_K, c = cos(th), s = sin(th);

	r = scalar_mult(v, c);
	// Subtracting a negated term stands in for addition here and in the two steps below.
	r = p_sub(r, scalar_mult(cross(k, v), -s));
	r = p_sub(r, scalar_mult(k, -p_mult(k, v) * (1 - c)));
	return p_sub(r, scalar_mult(q, -1));
}

// p is expanded three times, so pass a variable, not a call. A NaN coordinate fails the
// comparison.
#define CHECK_P(p, X, Y, Z, eps) do { \
	CHECK(fabs((p).x - (X)) <= (eps)); \
	CHECK(fabs((p).y - (Y)) <= (eps)); \
	CHECK(fabs((p).z - (Z)) <= (eps)); \
} while (0)

TEST_CASE("value operations keep order and constants")
{
	Point3 a = get_p2(1, 2, 3), b = get_p2(-4, 0.5, 8);

	CHECK(p_mult(a, b) == (1 * -4.0 + 2 * 0.5) + 3 * 8.0);
	CHECK(tr_z(5, 0.9) == 1);
	CHECK(tr_z(-123, 0.9) == tr_z(0, 0.9));

	Point3 up = tr_p(0, 0.9);
	// Not zero, because the double nearest a right angle is slightly off; the exact match pins the
	// angle constant too.
	CHECK(up.x == 6.123233995736766e-17);
	CHECK(up.y == 0);
	CHECK(up.z == 1);

	Point3 e = tr_p(0, 0);
	CHECK((e.x == 1 && e.y == 0 && e.z == 0));

	Point3 s = scalar_mult(a, 2.0), s2 = scalar_mult2(2.0, a);
	CHECK((s.x == 2 && s.y == 4 && s.z == 6));
	CHECK((s2.x == s.x && s2.y == s.y && s2.z == s.z));

	Point3 d = p_sub(a, b);
	CHECK((d.x == 5 && d.y == 1.5 && d.z == -5));

	// The parameter weighs the first point: 1 gives a, 0 gives b.
	Point3 t1 = point_of(1, a, b), t0 = point_of(0, a, b);
	CHECK((t1.x == a.x && t1.y == a.y && t1.z == a.z));
	CHECK((t0.x == b.x && t0.y == b.y && t0.z == b.z));
	CHECK(dist(a, a) == 0);
	CHECK(dist(get_p2(0, 0, 0), get_p2(3, 4, 12)) == 13);
}

TEST_CASE("angle normalisation and the atan2-based angles")
{
	// Results lie in the half-open range -1.8 to 1.8, so 1.8 itself wraps to -1.8. For 5.4 the
	// last digit is what rounding leaves after taking off two turns.
	struct { double in, out; } an[] = {
		{ 1.8, -1.8 }, { -1.8, -1.8 }, { 2.0, -1.6 },
		{ 5.4, -1.7999999999999998 }, { 3.6, 0 }, { 0.3, 0.3 },
		{ -1.9, -1.9 + 3.6 },
	};
	for (auto &c : an)
		CHECK(anorm1(c.in) == c.out);
	CHECK(isnan(anorm1(NAN)));
	/* far-off and infinite angles end at once */
	CHECK(isnan(anorm1(INFINITY)));
	CHECK(isnan(anorm1(-INFINITY)));
	// Doubles near 1e300 lie far more than a turn apart, so only the range can be checked there;
	// 3600.3 is 1000 turns plus 0.3.
	double big = anorm1(1e300), near = anorm1(3600.0 + 0.3);
	CHECK((big >= -1.8 && big < 1.8));
	CHECK(fabs(near - 0.3) < 1e-9);

	CHECK(aa_f(get_p2(0, 0, 0)) == 0);
	CHECK(aa_f(get_p2(NAN, 1, 0)) == 0);
	CHECK(ac_f(get_p2(0, NAN, 1)) == 0);
	CHECK(fabs(aa_f(get_p2(0, 1, 0)) - 0.9) < 1e-15);
	CHECK(fabs(ac_f(get_p2(0, 0, 1)) - 0.9) < 1e-15);
	CHECK(fabs(axz(0, 0.45) - 0.45) < 1e-12);
	CHECK(fabs(ayz(0.9, 0.45) - 0.45) < 1e-12);
	CHECK(axz(NAN, 0) == 0);
}

TEST_CASE("intersect finds the point of a segment in the plane through a")
{
	for (int i = 0; i < 2000; i++) {
		double dir = frand(-4, 4), el = frand(-0.45, 0.45);
		Point3 a = prand(50), b = prand(50), c = prand(50);
		Point3 fwd = tr_p(dir, el);
		double t = intersect(a, dir - 0.9, el + 0.9, b, c);
		// The projection of the segment on the normal fwd is close to zero here, so t would be
		// huge and the tolerance below meaningless.
		if (fabs(p_mult(p_sub(b, c), fwd)) < 1e-3)
			continue;	/* nearly parallel to the plane */
		Point3 x = point_of(t, b, c);
		CHECK(fabs(p_mult(p_sub(x, a), fwd)) < 1e-8);
	}
	/* parallel to the plane: the quotient of a (rounded) zero, no trap */
	Point3 a = get_p2(5, 0, 0);
	double t = intersect(a, -0.9, 0.9, get_p2(0, 1, 0), get_p2(0, -1, 0));
	// Negated so that NaN passes as well as an infinite or huge quotient.
	CHECK(!(fabs(t) < 1e12));
}

TEST_CASE("rotate: worked cases")
{
	Point3 o = get_p2(0, 0, 0), z = get_p2(0, 0, 1), x = get_p2(1, 0, 0);
	Point3 r;

	/* the point on the axis point comes back exactly */
	r = rotate(get_p2(1, 2, 3), 0.7, get_p2(1, 2, 3), z);
	CHECK((r.x == 1 && r.y == 2 && r.z == 3));

	r = rotate(get_p2(0, 0, 7), 0.7, o, z);	/* on the axis */
	CHECK_P(r, 0, 0, 7, 1e-12);

	r = rotate(get_p2(1, 2, 3), 1.8, o, z);
	CHECK_P(r, -1, -2, 3, 1e-12);
	r = rotate(get_p2(1, 2, 3), 0, o, z);
	CHECK_P(r, 1, 2, 3, 1e-12);
	r = rotate(get_p2(1, 2, 3), 3.6, o, z);
	CHECK_P(r, 1, 2, 3, 1e-12);

	r = rotate(x, 0.9, o, z);	/* counter-clockwise from above */
	CHECK_P(r, 0, 1, 0, 1e-12);
	// The axis need not be of unit length: five times z turns x the same way.
	r = rotate(x, 0.9, o, get_p2(0, 0, 5));
	CHECK_P(r, 0, 1, 0, 1e-12);

	r = rotate(z, 0.9, o, x);
	CHECK_P(r, 0, -1, 0, 1e-12);

	/* an axis in the y-z plane takes the second formula for s */
	Point3 d = get_p2(0, 1, 1), p = get_p2(2, -1, 0.5);
	r = rotate(p, 0.37, get_p2(1, 1, 1), d);
	Point3 w = rodrigues(p, 0.37, get_p2(1, 1, 1), d);
	CHECK_P(r, w.x, w.y, w.z, 1e-11);
}

TEST_CASE("rotate: the marker circle of the frame")
{
	Point3 axis = get_p2(0, 1, 0), o = get_p2(0, 0, 0);
	Point3 start = get_p2(2.5, 6.0, 0), p = start;

	// A step of 0.1 is 10 degrees: x becomes 2.5 cos 10 = 2.4620 and z becomes -2.5 sin 10 =
	// -0.4341. With the 35 steps of the loop this closes the circle.
	p = rotate(p, 0.1, o, axis);
	CHECK(fabs(p.x - 2.4620) < 5e-5);
	CHECK(fabs(p.y - 6.0) < 1e-12);
	CHECK(fabs(p.z + 0.4341) < 5e-5);
	for (int i = 1; i < 36; i++) {
		p = rotate(p, 0.1, o, axis);
		CHECK(fabs(hypot(p.x, p.z) - 2.5) < 1e-10);
	}
	CHECK_P(p, start.x, start.y, start.z, 1e-9);
}

TEST_CASE("rotate agrees with the axis-angle formula")
{
	for (int i = 0; i < 5000; i++) {
		Point3 p = prand(100), q = prand(100), d = prand(5);
		double angle = frand(-7.2, 7.2);
		if (len(d) < 1e-3)
			continue;
		if (i % 7 == 0)	/* near-vertical axes take the other branch */
			d = get_p2(frand(-1e-3, 1e-3), frand(-1e-3, 1e-3), 1);
		Point3 r = rotate(p, angle, q, d), w = rodrigues(p, angle, q, d);
		// Rounding error grows with the distance from the axis point, so the tolerance does too:
		// at distance 99 it is 1e-9.
		double scale = 1 + dist(p, q);
		CHECK(dist(r, w) <= 1e-11 * scale);
	}
}

TEST_CASE("sincos gives the values of sin and cos, as the turn of rotate "
    "relies on")
{
	/* through pointers, so that the compiler cannot join the two calls
	 * into the one under test */
	double (*volatile s)(double) = sin, (*volatile c)(double) = cos;
	const double fixed[] = { 0.0, -0.0, 1e-300, 5e-324, M_PI / 4, M_PI / 2,
		M_PI, 3 * M_PI / 2, 1e22, -1e22, 1e300, INFINITY, -INFINITY };
	double first = 0;
	int differ = 0;

	for (int i = 0; i < 200000 + 13; i++) {
		// The 13 fixed values come first, so this number and the loop bound must follow the length
		// of the table.
		double x = i < 13 ? fixed[i] :
		    i % 3 == 0 ? frand(-8, 8) :
		    i % 3 == 1 ? frand(-1e6, 1e6) : frand(-1e-3, 1e-3);
		double sn, cs, ws = s(x), wc = c(x);

		sincos(x, &sn, &cs);
		// Comparing bytes tells -0.0 from 0.0 and lets identical NaNs, as from the infinities,
		// count as equal, which == would not.
		if (memcmp(&sn, &ws, sizeof sn) != 0 ||
		    memcmp(&cs, &wc, sizeof cs) != 0) {
			if (!differ)
				first = x;
			// Differences are counted and checked once after the loop, with the first differing
			// input captured for the report.
			differ++;
		}
	}
	CAPTURE(first);
	CHECK(differ == 0);
}
