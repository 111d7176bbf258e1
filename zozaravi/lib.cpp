/*
 * zozaravi: numeric approximations and the quarter-ellipse rasteriser.
 *
 * Every formula is evaluated in the order it is written, with the
 * constants as they stand: several results (tan0(0.45) == 1,
 * bound(1.8) == 0) are exact only that way.  All arithmetic is IEEE
 * double; build for x86 with SSE2 maths so nothing is held wider.
 *
 * The only library calls are floor, frexp, ldexp, logb and sqrt, so the
 * object module links into C programs without the C++ runtime.
 */
#include <math.h>
#include <limits.h>

#include "lib.h"

/* sqrt1_ working values */
static double sq_x;     /* scaled radicand minus y*y plus y */
static double sq_y;     /* root so far */
static double sq_l;     /* twice the root */
static double sq_bit;   /* current trial bit */
static double sq_x1, sq_y1;     /* trial values */
static double sq_a;     /* refined root */

/* cos1's reduced angle */
static double cos1_b;

/* the curve: A - O is (p, r), B - O is (q, s), the corner is curve2_b */
static double p, r;
static double q, s;
static Point2 curve2_b;
static Point2 curve2_v;
static const Point2 x1y0 = { 1, 0 };
static Point2 p0;

/* loop state of the drawing functions */
static double dr_t, dr_j;       /* parameter and step */
static double dr_z;             /* pixels per curve unit */
static Point2 dr_prev, dr_n;    /* previous and new point */
static double dr_dx, dr_dy;     /* pixel offset of dr_n from dr_prev */
static Point2 dr_pend;          /* point held back */
static double dr_rx, dr_ry;     /* its offset from the last plotted pixel */
static int dr_pending;

curve_plot_fn curve_pf = curve2_plot_g;
signed char curve_tn = 2;
unsigned char use_zoom1 = 0;
curve_plot_fn curve_pf_stack = 0;
signed char curve_tn_stack = 0;

/* truncation toward zero into an int; out-of-range values are clamped
 * and not-a-number gives 0, where a plain cast would be undefined */
static int
trunc_int(double v)
{
	if (v != v)
		return 0;
	if (v >= (double)INT_MAX)
		return INT_MAX;
	if (v <= (double)INT_MIN)
		return INT_MIN;
	return (int)v;
}

static double
absd(double v)
{
	return v < 0 ? -v : v;
}

/*
 * sqrt1_(x, f): binary digit-by-digit root of X = x * 2^(2f).  The trial
 * y + bit is accepted when (y + bit)^2 <= X, tested through
 * X - y*y + y kept in sq_x, so y ends as the whole-unit root of X (or the
 * first bit if that is below 1).  Scaling back by 2^-f and three steps
 * a = a * (1.5 - 0.5 * a*a / x) give the result; its accuracy is that
 * of the digit part squared three times (f = 10 is full precision for
 * x near 1).  Trial bits start at most at 2^1023: a larger one is
 * infinite, can never be accepted, and would never halve down to 1.
 */
double
sqrt1_(double x, double f)
{
	int k;

	sq_x = ldexp(x, trunc_int(2 * f));
	sq_y = 0;
	sq_l = 0;
	k = trunc_int(logb(x) + 2 * f - 1);
	if (k > 1023)
		k = 1023;
	sq_bit = ldexp(1.0, k);
	for (;;) {
		sq_y1 = sq_y + sq_bit;
		sq_x1 = sq_x - (sq_bit - 1 + sq_l) * sq_bit;
		if (sq_x1 >= sq_y1) {
			sq_x = sq_x1;
			sq_y = sq_y1;
			sq_l = 2 * sq_y1;
		}
		if (!(sq_bit > 1))
			break;
		sq_bit = sq_bit / 2;
	}
	sq_y = ldexp(sq_y, trunc_int(-f));
	if (x == 0)
		return sq_y;
	sq_a = sq_y;
	sq_a = sq_a * (1.5 - 0.5 * sq_a * sq_a / x);
	sq_a = sq_a * (1.5 - 0.5 * sq_a * sq_a / x);
	sq_a = sq_a * (1.5 - 0.5 * sq_a * sq_a / x);
	return sq_a;
}

/*
 * sqrt2, sqrt2b: x = m * 2^e with m in [0.5, 2) and e even; a cubic
 * (sqrt2, 0.55 %) or quartic (sqrt2b, 1.01 %) guess for sqrt(m), scaled
 * by 2^(e/2), then three Heron steps g = h/g + g/2 with h = x/2.  Three
 * steps square the relative error three times: within 1 ulp of the
 * correctly rounded root for positive normal x.
 */
static double
heron3(double x, double g)
{
	double h;

	h = x / 2;
	g = h / g + g / 2;
	g = h / g + g / 2;
	g = h / g + g / 2;
	return g;
}

/* x = m * 2^e with e even, so m is in [0.5, 2) */
static double
even_split(double x, int *e)
{
	double m;

	m = frexp(x, e);
	if (*e % 2 != 0) {
		m = m * 2;
		*e = *e - 1;
	}
	return m;
}

double
sqrt2(double x)
{
	double m, g;
	int e;

	m = even_split(x, &e);
	g = ((0.05 * m - 0.29) * m + 0.94) * m + 0.3;
	g = ldexp(g, e / 2);
	if (x == 0)
		return x;
	return heron3(x, g);
}

double
sqrt2b(double x)
{
	double m, g;
	int e;

	m = even_split(x, &e);
	g = (((-0.18 * m + 0.97) * m - 1.94) * m + 2.15) * m;
	g = ldexp(g, e / 2);
	if (x == 0)
		return x;
	return heron3(x, g);
}

/*
 * cbrt1_: Newton steps r = (x / (r*r) + r + r) / 3 from r = 1, at most
 * 100; from the third step on it stops when the new r equals the one of
 * two steps before, which also ends a two-value oscillation.  Slow for
 * large |x| (1e20 takes about 80 steps) and never converges for 0.
 */
double
cbrt1_(double x, int *iterations)
{
	double r0, r1, rn;
	int n;

	r0 = 1;
	r1 = 1;
	for (n = 0; n < 100;) {
		rn = (x / (r1 * r1) + r1 + r1) / 3;
		n++;
		if (n >= 3 && rn == r0) {
			r1 = rn;
			break;
		}
		r0 = r1;
		r1 = rn;
	}
	if (iterations)
		*iterations = n;
	return r1;
}

double
quad(double a, double b, double c, double sign)
{
	return (sign * sqrt(b * b - 4 * a * c) - b) / (2 * a);
}

/*
 * tan0: a * sqrt(2.4525 - a^2) / (0.9 - a^2 / 0.9), with a^2 formed
 * first; a rational-root fit of the tangent in the angle unit.  Odd,
 * exact at 0 and +-0.45, pole at +-0.9 (where rounding leaves a huge
 * finite value of either sign); the angle whose true tangent it gives
 * is within 0.0007 of a on (-0.9, 0.9).
 */
double
tan0(double a)
{
	return a * sqrt(2.4525 - a * a) / (0.9 - 1.1111111111111112 * (a * a));
}

/*
 * atan0: the inverse of tan0.  tan0(a)^2 = t^2 is a quadratic in u = a^2,
 * (c/0.81 + 1) u^2 - (2c + 2.4525) u + 0.81c = 0 with c = t^2, and a is
 * the root of its smaller solution.  That solution is formed here as
 * 2 * 0.81c / ((2c + 2.4525) + sqrt(D)), with the discriminant reduced to
 * D = 6.57c + 6.01475625, instead of through quad: the textbook form
 * loses all the digits of u to cancellation for small t and gives NaN
 * once the squares in D overflow or swamp it (|t| beyond about 1e16).
 * For c > 1 everything is divided by c, so huge and infinite t give
 * +-0.9.  atan0(tan0(a)) is within a few ulp of a on (-0.9, 0.9).
 */
double
atan0(double t)
{
	double c;

	c = t * t;
	if (c <= 1)
		return t * sqrt(1.62 / (2 * c + 2.4525 + sqrt(6.57 * c + 6.01475625)));
	return sgn(t) * sqrt(1.62 / (2 + 2.4525 / c + sqrt(6.57 / c + 6.01475625 / c / c)));
}

/* bound: worked in degrees so that the multiples of 90 stay exact */
double
bound(double a)
{
	double y;

	y = 100 * a - 90;
	return (y - 180 * floor(y / 180) - 90) / 100;
}

double
bound_a(double a)
{
	return 2 * bound((a - 0.9) / 2) + 0.9;
}

/* cos1_0: 1 / sqrt(1 + tan^2) on [-0.9, 0.9]; near 0 at the poles */
double
cos1_0(double a)
{
	double t;

	t = tan0(a);
	return sqrt(1 / (t * t + 1));
}

/* cos1: reduced into [-0.9, 2.7), the upper half reflected through 1.8;
 * within 0.0012 of the true cosine everywhere */
double
cos1(double a)
{
	cos1_b = bound_a(a);
	if (100 * cos1_b <= 90)
		return cos1_0(cos1_b);
	return -cos1_0(cos1_b - 1.8);
}

double
sin1(double a)
{
	return cos1(a - 0.9);
}

double
sgn(double x)
{
	return (x > 0) - (x < 0);
}

/* aatan: direction in [0, 3.6); the zero vector gives 0.9 */
double
aatan(double x, double y)
{
	if (x == 0)
		return y >= 0 ? 0.9 : 2.7;
	if (x < 0)
		return atan0(y / x) + 1.8;
	if (y >= 0)
		return atan0(y / x);
	return atan0(y / x) + 3.6;
}

double
angle(Point2 *pp, Point2 *o, Point2 *qq)
{
	return aatan(qq->x - o->x, qq->y - o->y) - aatan(pp->x - o->x, pp->y - o->y);
}

double
segment(Point2 *a, Point2 *b)
{
	return sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y));
}

Point2 *
vect(Point2 *out, double length, double a)
{
	out->x = length * cos1(a);
	out->y = length * sin1(a);
	return out;
}

Point2 *
add_p(Point2 *out, Point2 *a, Point2 *b)
{
	double x, y;

	x = a->x + b->x;
	y = a->y + b->y;
	out->x = x;
	out->y = y;
	return out;
}

Point2 *
copy_p(Point2 *dst, Point2 *src)
{
	dst->x = src->x;
	dst->y = src->y;
	return dst;
}

Point2 *
set_p(Point2 *out, double x, double y)
{
	out->x = x;
	out->y = y;
	return out;
}

double
gr_dec(double x)
{
	return x * 0.618033988749894;
}

double
gr_inc(double x)
{
	return x + x * 0.618033988749894;
}

void
mult_f_i(void *rec, int *n)
{
	(void)rec;
	(void)n;
}

/* ---- the curve ---- */

Point2 *
curve_init(Point2 *a, Point2 *o, Point2 *b)
{
	Point2 one = x1y0;

	add_p(&p0, o, &one);
	p = cos1(angle(&p0, o, a)) * segment(a, o);
	q = cos1(angle(&p0, o, b)) * segment(b, o);
	r = sin1(angle(&p0, o, a)) * segment(a, o);
	s = sin1(angle(&p0, o, b)) * segment(b, o);
	return set_p(&curve2_b, o->x, o->y);
}

Point2 *
curve2(double t)
{
	double c, sn;

	sn = sin1(t);
	c = cos1(t);
	curve2_v.x = (1 - sn) * q + (1 - c) * p + curve2_b.x;
	curve2_v.y = (1 - sn) * s + (1 - c) * r + curve2_b.y;
	return &curve2_v;
}

void
curve2_plot_g(double x, double y, int value)
{
	(void)x;
	(void)y;
	(void)value;
}

void
plot(double x, double y, double value)
{
	curve_pf(x, y, trunc_int(value));
}

static void
plot_p(Point2 *v)
{
	plot(v->x, v->y, curve_tn);
}

/* dr_n = F(t); (dr_dx, dr_dy) = its pixel minus that of dr_prev */
static void
step_to(double t)
{
	copy_p(&dr_n, curve2(t));
	dr_dx = floor(dr_n.x * dr_z) - floor(dr_prev.x * dr_z);
	dr_dy = floor(dr_n.y * dr_z) - floor(dr_prev.y * dr_z);
}

void
curve_draw1(void)
{
	int k;

	for (k = 0; k <= 90; k++)
		plot_p(curve2(k * 0.01));
}

/* the start of curve_draw2 and curve_draw3: pixels of z per unit, F(0)
 * plotted, steps of 0.01 */
static void
start_at_0(double z)
{
	dr_z = z;
	dr_t = 0;
	copy_p(&dr_prev, curve2(0));
	plot_p(&dr_prev);
	dr_j = 0.01;
}

/* the step from dr_t to dr_n, dr_j halved until dr_n's pixel is dr_prev's
 * or one next to it (true), or until dr_j is down to 0.0001 (false) */
static int
step_near(void)
{
	for (;;) {
		step_to(dr_t + dr_j);
		if (absd(dr_dx) <= 1 && absd(dr_dy) <= 1)
			return 1;
		if (dr_j <= 0.0001)
			return 0;
		dr_j = dr_j / 2;
	}
}

/*
 * curve_draw2: from t = 0 in steps of 0.01, halved while a step would
 * leave the neighbourhood of the previous pixel, down to 0.0001.  The
 * step never grows again; the last point may lie one step past 0.9.
 */
void
curve_draw2(void)
{
	start_at_0(zoom);
	while (dr_t < 0.9) {
		step_near();
		dr_t = dr_t + dr_j;
		plot_p(&dr_n);
		copy_p(&dr_prev, &dr_n);
	}
}

/*
 * curve_draw3: as curve_draw2, but every point is held back until the
 * next one is known and left out when that one still touches the last
 * plotted pixel, so the chain has no corner pixels.  The step halves
 * where the curve moves fast and doubles where a step stays on one
 * pixel.  The end point F(0.9) is always the last one plotted: if it
 * falls on the previous point's pixel it takes the place of the point
 * held back, or is plotted in that pixel when none is held.
 */
void
curve_draw3(void)
{
	start_at_0(use_zoom1 ? zoom * zoom1 : zoom);
	dr_pending = 0;
	while (dr_t < 0.9) {
		/* at the smallest step a point that still leaves the
		 * neighbourhood is never held back */
		if (!step_near())
			dr_dx = 2;
		dr_t = dr_t + dr_j;
		if (dr_t > 0.9) {
			dr_t = 0.9;
			step_to(0.9);
		}
		if (dr_dx == 0 && dr_dy == 0) {
			if (dr_t < 0.9) {
				dr_j = dr_j * 2;
				continue;
			}
			/* the end point, on the previous point's pixel */
			if (dr_pending)
				copy_p(&dr_pend, &dr_n);
			else
				plot_p(&dr_n);
			break;
		}
		if (dr_pending) {
			if (absd(dr_dx + dr_rx) <= 1 && absd(dr_dy + dr_ry) <= 1) {
				dr_dx = dr_dx + dr_rx;
				dr_dy = dr_dy + dr_ry;
			} else {
				plot_p(&dr_pend);
			}
			dr_pending = 0;
		}
		if (absd(dr_dx) <= 1 && absd(dr_dy) <= 1) {
			copy_p(&dr_pend, &dr_n);
			dr_rx = dr_dx;
			dr_ry = dr_dy;
			dr_pending = 1;
		} else {
			plot_p(&dr_n);
		}
		copy_p(&dr_prev, &dr_n);
	}
	if (dr_pending)
		plot_p(&dr_pend);
}
