/* Points, distances and angles in the scene's angle unit. */
#include <math.h>

#include "../vec.h"

Point3
get_p2(double x, double y, double z)
{
	Point3 r = { x, y, z };
	return r;
}

/* Euclidean distance; the sum starts at 0 and adds x, y, z in order */
double
dist(Point3 a, Point3 b)
{
	double s = 0;

	s += (a.x - b.x) * (a.x - b.x);
	s += (a.y - b.y) * (a.y - b.y);
	s += (a.z - b.z) * (a.z - b.z);
	return sqrt(s);
}

/* t·a + (1 - t)·b: t = 1 gives a, t = 0 gives b */
Point3
point_of(double t, Point3 a, Point3 b)
{
	Point3 r = {
		a.x * t + b.x * (1 - t),
		a.y * t + b.y * (1 - t),
		a.z * t + b.z * (1 - t),
	};
	return r;
}

double
axz(double az, double el)
{
	return unit_of(atan2(tan(el * VEC_K), cos(az * VEC_K)));
}

double
ayz(double az, double el)
{
	return unit_of(atan2(tan(el * VEC_K), sin(az * VEC_K)));
}

double
aa_f(Point3 p)
{
	return unit_of(atan2(p.y, p.x));
}

double
ac_f(Point3 p)
{
	return unit_of(atan2(p.z, p.y));
}

/*
 * Into -1.8 (included) .. 1.8 (excluded) by whole turns; NaN passes.
 * Angles beyond a thousand turns are first brought near the range by an
 * exact remainder, so the loops stay short (and an infinite angle, which
 * has no place on the circle, gives NaN instead of looping for ever).
 */
double
anorm1(double a)
{
	if (!(fabs(a) < 3600))
		a = fmod(a, 3.6);
	while (a < -1.8)
		a += 3.6;
	while (a >= 1.8)
		a -= 3.6;
	return a;
}

/*
 * The parameter t for which point_of(t, b, c) lies in the plane through a
 * with normal n = (cos az, sin az, 0) x tr_p(az + 0.9, el): the quotient
 * n·(a - c) / n·(b - c), each expanded and summed term by term.
 */
double
intersect(Point3 a, double az, double el, Point3 b, Point3 c)
{
	double ca = cos(az * VEC_K), sa = sin(az * VEC_K);
	double ce = cos(el * VEC_K), se = sin(el * VEC_K);
	double cb = cos((az + 0.9) * VEC_K), sb = sin((az + 0.9) * VEC_K);
	double num, den;

	num = ca * ce * sb * (a.z - c.z) + ca * se * (c.y - a.y)
	    + ce * cb * sa * (c.z - a.z) + sa * se * (a.x - c.x);
	den = ca * ce * sb * (b.z - c.z) + ca * se * (c.y - b.y)
	    + ce * cb * sa * (c.z - b.z) + sa * se * (b.x - c.x);
	return num / den;
}
