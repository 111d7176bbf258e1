/*
 * Spatial curves and the animated band.
 *
 * A curve rounds the corner O between a start point O + w and an end
 * point O + u:  F(t) = O + (1 - cos t) u + (1 - sin t) w,  t in [0, 0.9]
 * (angle unit, 0.9 a right angle).  It is drawn by projecting 91 samples
 * and joining them on screen with walks of unit steps.
 *
 * The band is two parallel strokes along a closed path of 19 such
 * pieces, one piece long, joined at both ends by straight strokes; while
 * the animation runs it slides 4 ticks (0.04 of a piece) per frame.
 */
#include <math.h>

#include "../varok.h"
#include "lib.h"

int curve3_tn = 1;		/* dot size of the curves */

/* the path: start, corner and end of every piece, in units of PATH_SCALE */
static const Point3 list2[19][3] = {
	{ { -3.96, 1.3, 1.04 }, { -3.48, 1.2, 1.32 }, { -2.68, 0.2, 1.33 } },
	{ { -2.68, 0.2, 1.33 }, { -1.87, -0.81, 1.35 }, { -0.93, -1.4, 1.51 } },
	{ { -0.93, -1.4, 1.51 }, { 0.0, -2.0, 1.67 }, { 0.49, -2.13, 2.09 } },
	{ { 0.49, -2.13, 2.09 }, { 0.97, -2.26, 2.51 }, { 1.16, -1.6, 2.55 } },
	{ { 1.16, -1.6, 2.55 }, { 1.35, -0.94, 2.58 }, { 1.14, -0.63, 2.79 } },
	{ { 1.14, -0.63, 2.79 }, { 0.93, -0.32, 3.0 }, { 0.71, -0.63, 3.38 } },
	{ { 0.71, -0.63, 3.38 }, { 0.49, -0.95, 3.75 }, { 1.1, -1.23, 3.88 } },
	{ { 1.1, -1.23, 3.88 }, { 1.7, -1.52, 4.0 }, { 1.68, -0.73, 4.17 } },
	{ { 1.68, -0.73, 4.17 }, { 1.65, 0.07, 4.34 }, { 1.03, -0.09, 4.93 } },
	{ { 1.03, -0.09, 4.93 }, { 0.4, -0.25, 5.52 }, { 0.31, -0.69, 5.54 } },
	{ { 0.31, -0.69, 5.54 }, { 0.21, -1.13, 5.57 }, { 1.37, 0.24, 4.07 } },
	{ { 1.37, 0.24, 4.07 }, { 2.52, 1.61, 2.57 }, { 2.64, 0.35, 2.29 } },
	{ { 2.64, 0.35, 2.29 }, { 2.75, -0.9, 2.0 }, { 2.69, -2.0, 1.74 } },
	{ { 2.69, -2.0, 1.74 }, { 2.63, -3.1, 1.48 }, { 2.0, -2.42, 1.01 } },
	{ { 2.0, -2.42, 1.01 }, { 1.38, -1.74, 0.55 }, { 0.64, -1.68, 0.51 } },
	{ { 0.64, -1.68, 0.51 }, { -0.1, -1.63, 0.48 }, { -0.79, -1.37, 0.37 } },
	{ { -0.79, -1.37, 0.37 }, { -1.49, -1.1, 0.25 }, { -2.52, -0.64, 0.25 } },
	{ { -2.52, -0.64, 0.25 }, { -3.54, -0.19, 0.25 }, { -3.99, 0.6, 0.5 } },
	{ { -3.99, 0.6, 0.5 }, { -4.43, 1.39, 0.76 }, { -3.96, 1.3, 1.04 } },
};

#define PATH_SCALE 5.0
#define PIECE_TICKS 90		/* ticks per piece, 0.01 of parameter each */
#define ANIM_STEP 4		/* ticks per animated frame */

static Curve3Rec list4[19];	/* the path pieces in world units */
Curve3Rec list5[4];		/* the band's strokes of this frame */
static int t;			/* animation time, 0 <= t < t_3 */
static const int t_3 = 19 * PIECE_TICKS;
static bool init = true;	/* list4 is still to be built */

/*
 * Dots farther than this outside the view cannot show on the frame (it
 * is the window's size); walks through that far region are skipped in
 * one go rather than step by step, and nothing there is drawn.
 */
#define FAR_OUT 65536.0

/* the vector from o to p, rebuilt from its length and direction */
static Point3
polar_of(Point3 p, Point3 o)
{
	Point2 p2 = { p.x, p.y }, o2 = { o.x, o.y };
	double len = dist(p, o);
	double a = unit_of(atan2(p.y - o.y, p.x - o.x));
	double e = unit_of(atan2(p.z - o.z, segment(&p2, &o2)));

	return scalar_mult2(len, get_p2(tr_x(a, e), tr_y(a, e), tr_z(a, e)));
}

void
curve3_init(Point3 a, Point3 o, Point3 b, Curve3Rec *rec)
{
	rec->u = polar_of(a, o);
	rec->w = polar_of(b, o);
	rec->O = o;
}

/* O + c u + s w */
static inline Point3
curve3_cs(double c, double s, const Curve3Rec *rec)
{
	return get_p2(rec->O.x + c * rec->u.x + s * rec->w.x,
	    rec->O.y + c * rec->u.y + s * rec->w.y,
	    rec->O.z + c * rec->u.z + s * rec->w.z);
}

Point3
curve3(double t, Curve3Rec *rec)
{
	return curve3_cs(1 - cos(t * VEC_K), 1 - sin(t * VEC_K), rec);
}

/* curve3 at the samples k / 100 of a stroke, k = 0 .. 90, from their
 * factors worked out once */
static Point3
curve3_sample(int k, const Curve3Rec *rec)
{
	static double c[91], s[91];
	static bool made;

	if (!made) {
		for (int i = 0; i <= 90; i++) {
			c[i] = 1 - cos(i / 100.0 * VEC_K);
			s[i] = 1 - sin(i / 100.0 * VEC_K);
		}
		made = true;
	}
	return curve3_cs(c[k], s[k], rec);
}

/* how far (x, y) lies outside the region where a dot may still show;
 * 0 inside, infinitely far for a not-a-number position */
static double
far_out(double x, double y)
{
	double ox = 0, oy = 0;

	if (isnan(x) || isnan(y))
		return INFINITY;

	if (x < -FAR_OUT)
		ox = -FAR_OUT - x;
	else if (x > win_abs.w + FAR_OUT)
		ox = x - (win_abs.w + FAR_OUT);
	if (y < -FAR_OUT)
		oy = -FAR_OUT - y;
	else if (y > win_abs.h + FAR_OUT)
		oy = y - (win_abs.h + FAR_OUT);
	return ox > oy ? ox : oy;
}

static void
dot(double x, double y)
{
	if (far_out(x, y) == 0)
		adot(pix(x), pix(y), curve3_tn);
}

/* 1 for d >= 1, -1 for d <= -1, else 0 (also for not-a-number) */
static int
unit_step(double d)
{
	return d >= 1 ? 1 : d <= -1 ? -1 : 0;
}

/*
 * Walk the pen towards the screen point s in unit steps, diagonally while
 * both differences are a pixel or more, dotting every pen position, until
 * it is less than a pixel away in both directions.  The pen keeps its
 * fractional part.
 */
void
curve3_walk(Point3 *pen, Point3 s)
{
	for (;;) {
		double dx = s.x - pen->x, dy = s.y - pen->y, c, n;
		int sx = unit_step(dx), sy = unit_step(dy);
		double ox = pen->x, oy = pen->y;

		if (sx == 0 && sy == 0)
			break;
		c = far_out(pen->x, pen->y);
		if (c >= 2) {
			/* the next ceil(c) - 1 positions stay out of reach:
			 * take them at once, each axis up to its remaining
			 * whole steps */
			n = ceil(c) - 1;
			if (sx)
				pen->x += sx * fmin(n, floor(fabs(dx)));
			if (sy)
				pen->y += sy * fmin(n, floor(fabs(dy)));
		} else {
			pen->x += sx;
			pen->y += sy;
			dot(pen->x, pen->y);
		}
		if (pen->x == ox && pen->y == oy)
			break;	/* beyond the precision of a double */
	}
}

/*
 * A walk depends on its end only through the whole steps it takes from
 * the pen: through which whole numbers lie between the pen and the end,
 * on either axis.  So where the camera's matrix (flat_sure) puts a
 * sample so that its distance from the pen is surely off every whole
 * number, with room for the roundings of the walk's subtractions, the
 * walk towards the matrix's point takes the same steps as the walk
 * towards flat's, and dots the same pen positions.  The pen keeps the
 * fractions of the stroke's first sample, which is always projected.
 * Positions are kept far below 2^52, where whole steps are exact.
 */
#define WALK_SURE 1073741824.0

/* d, a difference x - pen of coordinates near x and pen, lies more
 * than tol and the walk's roundings away from every whole number */
static bool
off_whole(double d, double x, double pen, double tol)
{
	double e = 0x1p-50 * (fabs(x) + fabs(pen) + fabs(d) + 2);
	double a = fabs(d - (int)d);	/* |d| < 2^31 */

	tol += 2 * e;
	return a > tol && a < 1 - tol;
}

/* the end to walk to for q, sure to give the steps flat's gives */
static bool
walk_sure(Point3 q, const Point3 *pen, Point3 *s)
{
	double x, y, tx, ty;

	if (!flat_sure(q, &x, &y, &tx, &ty))
		return false;
	if (!(fabs(x) < WALK_SURE && fabs(y) < WALK_SURE &&
	    fabs(pen->x) < WALK_SURE && fabs(pen->y) < WALK_SURE))
		return false;
	if (!off_whole(x - pen->x, x, pen->x, tx) ||
	    !off_whole(y - pen->y, y, pen->y, ty))
		return false;
	*s = get_p2(x, y, 0);
	return true;
}

void
curve3_draw(Curve3Rec *rec)
{
	Point3 pen = { 0, 0, 0 }, s;

	for (int k = 0; k <= 90; k++) {
		Point3 q = curve3_sample(k, rec);

		if (k > 0 && k < 90 && walk_sure(q, &pen, &s)) {
			curve3_walk(&pen, s);
			continue;
		}
		s = flat_p(q);
		if (k == 0 || k == 90)
			dot(s.x, s.y);
		if (k == 0)
			pen = s;
		else
			curve3_walk(&pen, s);
	}
}
/* the point of the path s ticks from its start */
static Point3
path_at(int s)
{
	return curve3((s % PIECE_TICKS) / 100.0,
	    &list4[(s / PIECE_TICKS) % 19]);
}

void
draw_c(void)
{
	Point3 f[3], g[3], m0, m2;
	Point3 off = get_p2(0.35, -1.88, 0);

	if (init) {
		init = false;
		for (int i = 0; i < 19; i++)
			curve3_init(scalar_mult(list2[i][2], PATH_SCALE),
			    scalar_mult(list2[i][1], PATH_SCALE),
			    scalar_mult(list2[i][0], PATH_SCALE), &list4[i]);
	}
	for (int k = 0; k < 3; k++) {
		f[k] = path_at(t + 45 * k);
		g[k] = p_sub(f[k], scalar_mult2(-5.0, off));
	}
	m0 = get_p2((f[0].x + g[0].x) / 2, (f[0].y + g[0].y) / 2,
	    (f[0].z + g[0].z) / 2);
	m2 = get_p2((f[2].x + g[2].x) / 2, (f[2].y + g[2].y) / 2,
	    (f[2].z + g[2].z) / 2);
	curve3_init(f[0], f[1], f[2], &list5[0]);
	curve3_init(g[0], g[1], g[2], &list5[1]);
	curve3_init(f[0], m0, g[0], &list5[2]);
	curve3_init(f[2], m2, g[2], &list5[3]);
	for (int i = 0; i < 4; i++)
		curve3_draw(&list5[i]);
	if (KeyHook2(2)) {
		t += ANIM_STEP;
		if (t >= t_3)
			t = 0;
	}
}
