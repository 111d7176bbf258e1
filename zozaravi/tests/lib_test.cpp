// Unit tests of the numeric and curve module, run under the sanitizers.
#include <doctest/doctest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib.h"

namespace {

const double RAD = 1.7453292519943295;  // angle unit to radians

// a small seeded generator, so every run sees the same inputs
struct Rng {
	uint64_t s;
	double unit()   // [0, 1)
	{
		s = s * 6364136223846793005ULL + 1442695040888963407ULL;
		return (double)(s >> 11) * (1.0 / 9007199254740992.0);
	}
	double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

double ulp(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

// what the plot function was handed
struct Plotted { double x, y; int value; };
std::vector<Plotted> plotted;

void record(double x, double y, int value) { plotted.push_back({x, y, value}); }

// reset the module's drawing variables between cases
void reset_drawing()
{
	plotted.clear();
	curve_pf = record;
	curve_tn = 2;
	zoom = 1.0;
	zoom1 = 0;
	use_zoom1 = 0;
}

Point2 pt(double x, double y) { return Point2{x, y}; }

Point2 F(double t) { return *curve2(t); }

void set_curve(Point2 a, Point2 o, Point2 b) { curve_init(&a, &o, &b); }

double pix(double v, double z) { return std::floor(v * z); }

// The chain curve_draw3 promises: it starts at F(0) and ends exactly at
// F(0.9), consecutive plotted pixels touch (and differ), and no pixel
// touches the one two places before it (no corner pixels).
void check_chain(double z)
{
	REQUIRE(plotted.size() >= 2);
	Point2 b = F(0), e = F(0.9);
	CHECK(plotted.front().x == b.x);
	CHECK(plotted.front().y == b.y);
	CHECK(plotted.back().x == e.x);
	CHECK(plotted.back().y == e.y);
	int gaps = 0, repeats = 0, corners = 0;
	for (size_t i = 1; i < plotted.size(); i++) {
		double dx = std::fabs(pix(plotted[i].x, z) - pix(plotted[i - 1].x, z));
		double dy = std::fabs(pix(plotted[i].y, z) - pix(plotted[i - 1].y, z));
		gaps += dx > 1 || dy > 1;
		repeats += dx == 0 && dy == 0;
		if (i >= 2) {
			double ex = std::fabs(pix(plotted[i].x, z) - pix(plotted[i - 2].x, z));
			double ey = std::fabs(pix(plotted[i].y, z) - pix(plotted[i - 2].y, z));
			corners += ex <= 1 && ey <= 1;
		}
	}
	CHECK(gaps == 0);
	CHECK(repeats == 0);
	CHECK(corners == 0);
}

}  // namespace

// ---- reduction ----

TEST_CASE("bound and bound_a reduce exactly")
{
	struct { double in, want; } b[] = {
		{0, 0}, {0.9, -0.9}, {1.0, -0.8}, {1.8, 0}, {2.7, -0.9}, {-0.9, -0.9}, {3.6, 0},
	};
	for (auto &c : b) {
		CAPTURE(c.in);
		CHECK(bound(c.in) == c.want);
	}

	struct { double in, want; } ba[] = {
		{0.9, 0.9}, {2.7, -0.9}, {3.6, 0}, {4.0, 0.4}, {-1.0, 2.6}, {0, 0},
	};
	for (auto &c : ba) {
		CAPTURE(c.in);
		CHECK(std::fabs(bound_a(c.in) - c.want) < 1e-15);
	}

	// any angle: the right interval, a whole number of turns away
	Rng r{1};
	for (int i = 0; i < 3000; i++) {
		double a = r.range(-40, 40);
		double h = bound(a), f = bound_a(a);
		CAPTURE(a);
		CHECK(h >= -0.9);
		CHECK(h < 0.9);
		CHECK(f >= -0.9);
		CHECK(f < 2.7);
		double nh = (a - h) / 1.8, nf = (a - f) / 3.6;
		CHECK(std::fabs(nh - std::round(nh)) < 1e-12);
		CHECK(std::fabs(nf - std::round(nf)) < 1e-12);
	}
}

// ---- trigonometry ----

TEST_CASE("tan0 at its exact points and its pole")
{
	CHECK(tan0(0) == 0);
	CHECK(tan0(0.45) == 1);
	CHECK(tan0(-0.45) == -1);
	CHECK(tan0(0.3) == doctest::Approx(0.57639098).epsilon(1e-8));
	CHECK(tan0(-0.3) == -tan0(0.3));
	// the denominator is zero up to rounding: huge, of either sign
	CHECK(std::fabs(tan0(0.9)) > 1e15);
	CHECK(std::fabs(tan0(-0.9)) > 1e15);
	CHECK(cos1_0(0.9) < 1e-15);
	CHECK(cos1_0(-0.9) < 1e-15);

	// the angle whose true tangent tan0 returns stays within about 0.0007
	// (the worst is near +-0.69, 0.000702)
	Rng r{2};
	for (int i = 0; i < 3000; i++) {
		double a = r.range(-0.899, 0.899);
		CAPTURE(a);
		CHECK(std::fabs(std::atan(tan0(a)) / RAD - a) <= 0.000705);
	}
}

TEST_CASE("cos1 and sin1: exact points and accuracy on any angle")
{
	CHECK(cos1(0) == 1);
	CHECK(cos1(1.8) == -1);
	CHECK(sin1(0.9) == 1);
	CHECK(std::fabs(cos1(0.9)) < 1e-15);
	CHECK(std::fabs(cos1(2.7)) < 1e-15);
	CHECK(cos1(0.3) == doctest::Approx(0.86638506).epsilon(1e-8));
	CHECK(cos1(3.6 + 0.3) == doctest::Approx(cos1(0.3)).epsilon(1e-12));
	CHECK(cos1(-0.3) == doctest::Approx(cos1(0.3)).epsilon(1e-12));

	Rng r{3};
	double worst = 0;
	for (int i = 0; i < 5000; i++) {
		double a = r.range(-20, 20);
		CAPTURE(a);
		double ec = std::fabs(cos1(a) - std::cos(a * RAD));
		double es = std::fabs(sin1(a) - std::sin(a * RAD));
		CHECK(ec <= 0.0012);
		CHECK(es <= 0.0012);
		worst = std::fmax(worst, std::fmax(ec, es));
	}
	MESSAGE("worst cos1/sin1 error: " << worst);
}

TEST_CASE("sgn")
{
	CHECK(sgn(3.5) == 1);
	CHECK(sgn(-1e-300) == -1);
	CHECK(sgn(0.0) == 0);
	CHECK(sgn(-0.0) == 0);
	CHECK(sgn(INFINITY) == 1);
	CHECK(sgn(NAN) == 0);
}

TEST_CASE("atan0 inverts tan0")
{
	CHECK(atan0(0) == 0);
	CHECK(atan0(1) == doctest::Approx(0.45).epsilon(1e-15));
	CHECK(atan0(-1) == -atan0(1));

	Rng r{4};
	double worst = 0;
	for (int i = 0; i < 5000; i++) {
		double a = r.range(-0.9, 0.9);
		if (i % 4 == 3)         // small angles too, where the roots cancel
			a = std::ldexp(a, -(int)(r.unit() * 40));
		if (a == -0.9)
			continue;
		CAPTURE(a);
		double e = std::fabs(atan0(tan0(a)) - a);
		CHECK(e <= 1e-12);
		worst = std::fmax(worst, e);
	}
	MESSAGE("worst |atan0(tan0(a)) - a|: " << worst);

	// the same root as the quadratic solved by quad, where that is well
	// conditioned
	for (int i = 0; i < 2000; i++) {
		double t = std::ldexp(r.range(1, 2), (int)r.range(-6, 12)) * (i % 2 ? 1 : -1);
		double c = t * t;
		double q = sgn(t) * std::sqrt(quad(c / 0.81 + 1, -2 * c - 2.4525, 0.81 * c, -1));
		CAPTURE(t);
		CHECK(std::fabs(atan0(t) - q) <= 1e-11);
	}
}

TEST_CASE("atan0 and aatan stay finite for near-vertical directions")
{
	double big[] = {1e9, 1e16, 1e20, 1e77, 1e160, 1e300, INFINITY};
	for (double t : big) {
		CAPTURE(t);
		CHECK(std::fabs(atan0(t) - 0.9) < 1e-8);
		CHECK(std::fabs(atan0(-t) + 0.9) < 1e-8);
	}
	CHECK(atan0(1e-300) == doctest::Approx(1e-300 / tan0(1e-3) * 1e-3).epsilon(1e-9));
	CHECK(std::fabs(aatan(1e-300, 1) - 0.9) < 1e-15);
	CHECK(std::fabs(aatan(-1e-300, -1) - 2.7) < 1e-15);
	CHECK(std::isnan(atan0(NAN)));
}

TEST_CASE("aatan: directions of the axes and diagonals")
{
	struct { double x, y, want; } c[] = {
		{1, 0, 0}, {0, 1, 0.9}, {-1, 0, 1.8}, {0, -1, 2.7},
		{1, 1, 0.45}, {-1, -1, 2.25}, {1, -1, 3.15}, {-1, 1, 1.35},
		{0, 0, 0.9}, {0, -0.0, 0.9}, {5, 5, 0.45},
	};
	for (auto &k : c) {
		CAPTURE(k.x);
		CAPTURE(k.y);
		CHECK(std::fabs(aatan(k.x, k.y) - k.want) < 1e-15);
	}
	CHECK(aatan(1, 0) == 0);
	CHECK(aatan(0, 1) == 0.9);
	CHECK(aatan(-1, 0) == 1.8);
	CHECK(aatan(0, -1) == 2.7);

	Rng r{5};
	for (int i = 0; i < 2000; i++) {
		double x = r.range(-100, 100), y = r.range(-100, 100);
		double a = aatan(x, y);
		CAPTURE(x);
		CAPTURE(y);
		CHECK(a >= 0);
		CHECK(a < 3.6);
	}
}

TEST_CASE("angle is a difference of directions, not reduced")
{
	Point2 o = pt(1, 1), east = pt(3, 1), north = pt(1, 4), se = pt(2, 0);
	CHECK(std::fabs(angle(&east, &o, &north) - 0.9) < 1e-15);
	CHECK(std::fabs(angle(&north, &o, &east) + 0.9) < 1e-15);
	CHECK(std::fabs(angle(&east, &o, &se) - 3.15) < 1e-15);   // not -0.45
	CHECK(angle(&north, &o, &north) == 0);
}

// ---- roots ----

TEST_CASE("sqrt2 and sqrt2b: within one ulp, exact cases, zero")
{
	CHECK(sqrt2(4) == 2);
	CHECK(sqrt2(0.25) == 0.5);
	CHECK(sqrt2b(4) == 2);
	CHECK(sqrt2(0) == 0);
	CHECK(sqrt2b(0) == 0);
	CHECK(std::signbit(sqrt2(-0.0)));
	CHECK(std::signbit(sqrt2b(-0.0)));

	Rng r{6};
	for (int i = 0; i < 5000; i++) {
		// positive normal numbers over the whole exponent range
		double x = std::ldexp(r.range(1, 2), (int)r.range(-1021, 1023));
		double want = std::sqrt(x);
		CAPTURE(x);
		CHECK(std::fabs(sqrt2(x) - want) <= ulp(want));
		CHECK(std::fabs(sqrt2b(x) - want) <= ulp(want));
	}
	// whole numbers whose roots are whole
	for (int k = 1; k <= 2000; k++) {
		CAPTURE(k);
		CHECK(std::fabs(sqrt2((double)k * k) - k) <= ulp(k));
	}
}

TEST_CASE("sqrt1_: digit part and refinement")
{
	CHECK(std::fabs(sqrt1_(2, 10) - std::sqrt(2.0)) <= ulp(std::sqrt(2.0)));
	// digit part 1, then 1.25, 1.38671875, 1.4134169...
	CHECK(sqrt1_(2, 0) == doctest::Approx(1.4134169).epsilon(1e-7));
	// digit part 2^-11
	CHECK(sqrt1_(0.001, 0) == doctest::Approx(0.0016469).epsilon(1e-4));
	CHECK(sqrt1_(0.001, 10) == doctest::Approx(std::sqrt(0.001)).epsilon(1e-13));
	CHECK(sqrt1_(0, 10) == 0);
	CHECK(sqrt1_(0, 0) == 0);
	CHECK(sqrt1_(-4, 5) == 0);

	// for 1 the first trial bit is 0.5, below 1: the digits give 0.5
	CHECK(sqrt1_(1, 0) == doctest::Approx(0.9753).epsilon(1e-4));
	// perfect squares: the digits alone are exact and the steps keep them
	for (int k = 2; k <= 3000; k++) {
		CAPTURE(k);
		CHECK(sqrt1_((double)k * k, 0) == k);
	}
	Rng r{7};
	for (int i = 0; i < 2000; i++) {
		double x = r.range(0.01, 1e6);
		CAPTURE(x);
		CHECK(sqrt1_(x, 10) == doctest::Approx(std::sqrt(x)).epsilon(1e-14));
	}
}

TEST_CASE("sqrt1_ returns for any input")
{
	// trial bits that would be infinite never halve down to 1
	double f[][2] = {{1e300, 20}, {1, 600}, {1, 1e9}, {INFINITY, 0}, {NAN, 3}, {2, NAN},
			 {1e-300, -1e9}, {DBL_MIN / 4, 0}};
	for (auto &c : f) {
		CAPTURE(c[0]);
		CAPTURE(c[1]);
		double v = sqrt1_(c[0], c[1]);
		(void)v;
	}
	CHECK(std::isnan(sqrt1_(NAN, 3)));
}

TEST_CASE("cbrt1_: steps, oscillation end and the slow cases")
{
	int n = -1;
	CHECK(cbrt1_(8, &n) == doctest::Approx(2).epsilon(1e-15));
	CHECK(n < 20);
	CHECK(cbrt1_(27, &n) == doctest::Approx(3).epsilon(1e-15));
	CHECK(cbrt1_(-8, &n) == -2);
	CHECK(n == 3);
	CHECK(cbrt1_(1, &n) == 1);
	CHECK(n == 3);
	CHECK(cbrt1_(1e20, &n) == doctest::Approx(std::cbrt(1e20)).epsilon(1e-14));
	CHECK(n > 60);
	CHECK(n < 100);
	// 0 never meets the stopping test: (2/3)^100 after 100 steps
	CHECK(cbrt1_(0, &n) == doctest::Approx(std::pow(2.0 / 3, 100)).epsilon(1e-12));
	CHECK(n == 100);
	CHECK(cbrt1_(1e30, &n) == doctest::Approx(1.23e12).epsilon(0.01));
	CHECK(n == 100);
	// a null pointer still gives the root
	CHECK(cbrt1_(27, nullptr) == doctest::Approx(3).epsilon(1e-15));
	CHECK(std::isnan(cbrt1_(NAN, &n)));
	CHECK(n == 100);
}

TEST_CASE("quad picks the root by sign")
{
	CHECK(quad(1, -3, 2, 1) == 2);
	CHECK(quad(1, -3, 2, -1) == 1);
	CHECK(quad(2, 0, -8, 1) == 2);
	CHECK(quad(-1, 0, 4, 1) == -2);    // a < 0 swaps which is larger
	CHECK(std::isnan(quad(1, 0, 1, 1)));
}

// ---- points ----

TEST_CASE("plane points")
{
	Point2 a = pt(1, 2), b = pt(4, 6), out;
	CHECK(segment(&a, &b) == 5);
	CHECK(segment(&b, &a) == 5);
	CHECK(segment(&a, &a) == 0);

	CHECK(add_p(&out, &a, &b) == &out);
	CHECK(out.x == 5);
	CHECK(out.y == 8);
	add_p(&a, &a, &a);      // the result may be one of the operands
	CHECK(a.x == 2);
	CHECK(a.y == 4);
	CHECK(copy_p(&out, &b) == &out);
	CHECK(out.x == 4);
	CHECK(out.y == 6);
	CHECK(set_p(&out, -1, 7) == &out);
	CHECK(out.x == -1);
	CHECK(out.y == 7);

	CHECK(vect(&out, 2, 0) == &out);
	CHECK(out.x == 2);
	CHECK(std::fabs(out.y) < 1e-15);
	vect(&out, 3, 1.8);
	CHECK(out.x == -3);

	// length and direction rebuild a vector: x up to rounding, y within
	// 0.05 % of its length
	Rng r{8};
	for (int i = 0; i < 3000; i++) {
		Point2 v = pt(r.range(-50, 50), r.range(-50, 50)), z = pt(0, 0), w;
		double len = segment(&v, &z);
		vect(&w, len, aatan(v.x, v.y));
		CAPTURE(v.x);
		CAPTURE(v.y);
		CHECK(std::fabs(w.x - v.x) <= 1e-12 * len);
		CHECK(std::fabs(w.y - v.y) <= 0.0005 * len);
	}

	CHECK(gr_dec(10) == doctest::Approx(6.18033988749894).epsilon(1e-15));
	CHECK(gr_inc(10) == doctest::Approx(16.18033988749894).epsilon(1e-15));
	mult_f_i(nullptr, nullptr);
}

// ---- the curve ----

TEST_CASE("curve_init and curve2 on the two examples")
{
	Point2 a = pt(10, 0), o = pt(0, 0), b = pt(0, 10);
	Point2 *c = curve_init(&a, &o, &b);
	CHECK(c->x == 0);
	CHECK(c->y == 0);
	CHECK(c != &o);
	struct { double t, x, y, eps; } k[] = {
		{0, 0, 10, 1e-14}, {0.45, 2.9289322, 2.9289322, 1e-6}, {0.9, 10, 0, 1e-14},
	};
	for (auto &e : k) {
		CAPTURE(e.t);
		Point2 v = F(e.t);
		CHECK(std::fabs(v.x - e.x) < e.eps);
		CHECK(std::fabs(v.y - e.y) < e.eps);
	}

	set_curve(pt(30, 5), pt(10, 5), pt(10, 25));
	Point2 v = F(0.45);
	CHECK(v.x == doctest::Approx(15.8579).epsilon(1e-5));
	CHECK(v.y == doctest::Approx(10.8579).epsilon(1e-5));
	CHECK(std::fabs(F(0).x - 10) < 1e-13);
	CHECK(std::fabs(F(0).y - 25) < 1e-13);
	CHECK(std::fabs(F(0.9).x - 30) < 1e-13);
	CHECK(std::fabs(F(0.9).y - 5) < 1e-13);

	// one result buffer: the second call overwrites the first
	Point2 *p1 = curve2(0.1);
	Point2 keep;
	copy_p(&keep, p1);
	Point2 *p2 = curve2(0.8);
	CHECK(p1 == p2);
	CHECK(p2->x != keep.x);

	// a degenerate corner gives a zero vector, not NaN
	set_curve(pt(1, 1), pt(1, 1), pt(1, 5));
	for (double t : {0.0, 0.3, 0.9}) {
		CAPTURE(t);
		CHECK(std::isfinite(F(t).x));
		CHECK(std::isfinite(F(t).y));
	}
}

TEST_CASE("plot truncates the value toward zero")
{
	reset_drawing();
	plot(1, 2, 2.9);
	plot(3, 4, -2.9);
	plot(0, 0, 1e20);       // out of int range: clamped, not undefined
	plot(0, 0, NAN);
	REQUIRE(plotted.size() == 4);
	CHECK(plotted[0].x == 1);
	CHECK(plotted[0].y == 2);
	CHECK(plotted[0].value == 2);
	CHECK(plotted[1].value == -2);
	CHECK(plotted[2].value == INT_MAX);
	CHECK(plotted[3].value == 0);
}

TEST_CASE("curve_draw1: 91 points from F(0) to F(0.9)")
{
	reset_drawing();
	curve_tn = 5;
	set_curve(pt(10, 0), pt(0, 0), pt(0, 10));
	curve_draw1();
	REQUIRE(plotted.size() == 91);
	CHECK(plotted.front().x == F(0).x);
	CHECK(plotted.front().y == F(0).y);
	CHECK(plotted.back().x == F(0.9).x);
	CHECK(plotted.back().y == F(0.9).y);
	CHECK(plotted[45].x == F(0.45).x);
	int values = 0;
	for (auto &p : plotted)
		values += p.value == 5;
	CHECK(values == 91);
}

TEST_CASE("curve_draw2: steps of at most one pixel")
{
	for (double z : {1.0, 3.0, 20.0}) {
		CAPTURE(z);
		reset_drawing();
		zoom = z;
		set_curve(pt(30, 5), pt(10, 5), pt(10, 25));
		curve_draw2();
		REQUIRE(plotted.size() > 2);
		CHECK(plotted.front().x == F(0).x);
		int gaps = 0;
		for (size_t i = 1; i < plotted.size(); i++)
			gaps += std::fabs(pix(plotted[i].x, z) - pix(plotted[i - 1].x, z)) > 1 ||
				std::fabs(pix(plotted[i].y, z) - pix(plotted[i - 1].y, z)) > 1;
		CHECK(gaps == 0);
		// the last point lies at most one step (0.01) past the end
		Point2 e = F(0.9), past = F(0.91), last = {plotted.back().x, plotted.back().y};
		CHECK(segment(&last, &e) <= segment(&past, &e) * 1.01);
	}
}

TEST_CASE("curve_draw3: a thin chain on the examples")
{
	// on the first, F(0.9) shares the pixel of the point before it: the
	// end must still be the last point plotted
	reset_drawing();
	set_curve(pt(10, 0), pt(0, 0), pt(0, 10));
	curve_draw3();
	check_chain(1);

	for (double z : {3.0, 20.0}) {
		CAPTURE(z);
		reset_drawing();
		zoom = z;
		set_curve(pt(30, 5), pt(10, 5), pt(10, 25));
		curve_draw3();
		check_chain(z);
		CHECK(plotted.size() > 20 * z);
	}

	// zoom1 multiplies in only when use_zoom1 is set
	reset_drawing();
	zoom = 20;
	curve_draw3();
	std::vector<Plotted> at20 = plotted;
	reset_drawing();
	zoom1 = 20;
	use_zoom1 = 1;
	curve_draw3();
	check_chain(20);
	CHECK(plotted.size() == at20.size());
	reset_drawing();
	zoom1 = 20;
	curve_draw3();
	check_chain(1);
	CHECK(plotted.size() < at20.size());
}

TEST_CASE("curve_draw3: right-angled corners in any direction")
{
	Rng r{9};
	for (int i = 0; i < 150; i++) {
		double ox = r.range(-20, 20), oy = r.range(-20, 20);
		double la = r.range(1, 20), lb = r.range(1, 20);
		double th = r.range(0, 2 * M_PI), side = r.unit() < 0.5 ? 1 : -1;
		double ux = std::cos(th), uy = std::sin(th);
		set_curve(pt(ox + la * ux, oy + la * uy), pt(ox, oy),
			  pt(ox - side * lb * uy, oy + side * lb * ux));
		for (double z : {1.0, 3.0, 20.0}) {
			CAPTURE(i);
			CAPTURE(z);
			reset_drawing();
			zoom = z;
			curve_draw3();
			check_chain(z);
		}
	}
}

TEST_CASE("curve_draw3: a curve inside one pixel plots its two ends")
{
	reset_drawing();
	set_curve(pt(0.5, 0.1), pt(0.1, 0.1), pt(0.1, 0.5));
	curve_draw3();
	REQUIRE(plotted.size() == 2);
	CHECK(plotted[0].x == F(0).x);
	CHECK(plotted[0].y == F(0).y);
	CHECK(plotted[1].x == F(0.9).x);
	CHECK(plotted[1].y == F(0.9).y);
}

TEST_CASE("drawing ends on broken curves and with the default plot function")
{
	// not-a-number points never pass the pixel test: the step bottoms out
	// and the loops still end
	reset_drawing();
	set_curve(pt(NAN, 0), pt(0, 0), pt(0, 10));
	curve_draw2();
	CHECK(plotted.size() > 1);
	reset_drawing();
	curve_draw3();
	CHECK(plotted.size() > 1);
	reset_drawing();
	zoom = 1e300;
	set_curve(pt(10, 0), pt(0, 0), pt(0, 10));
	curve_draw3();
	CHECK(plotted.back().x == F(0.9).x);

	reset_drawing();
	curve_pf = curve2_plot_g;
	curve_draw1();
	curve_draw2();
	curve_draw3();
	CHECK(plotted.empty());
}
