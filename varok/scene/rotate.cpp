/*
 * Rotation of a point about an arbitrary axis.
 *
 * The point is written in polar form in the plane through it perpendicular
 * to the axis (basis E, F with E x F = U, the unit axis), its phase is
 * advanced by the angle and the point is put back together.  Each in-plane
 * coordinate divides by the basis component farthest enough from zero
 * (threshold 0.01).  Agrees with the closed axis-angle formula to ~1e-11.
 */
#include <math.h>

#include "../vec.h"

Point3
rotate(Point3 p, double angle, Point3 q, Point3 d)
{
	double a, b, k, r, fz, fx, fy, t, s, ey, T, phi, psi;
	Point3 u, e, f, m, n;

	a = unit_of(atan2(d.y, d.x));
	b = unit_of(atan2(d.z, sqrt(d.x * d.x + d.y * d.y)));
	u = tr_p(a, b);
	e = get_p2(cos((a + 0.9) * VEC_K), sin((a + 0.9) * VEC_K), 0);
	f = tr_p(a, b + 0.9);

	k = p_mult(d, p_sub(p, q)) / p_mult(d, u);
	m = p_sub(q, scalar_mult(u, -k));
	r = dist(p, m);
	n = scalar_mult(p_sub(p, m), 1 / r);

	fz = tr_z(a, b + 0.9);
	fx = tr_x(a, b + 0.9);
	fy = tr_y(a, b + 0.9);
	if (fz >= 0.01 || fz <= -0.01) {
		t = n.z / fz;
	} else {
		T = tan((a + 0.9) * VEC_K);
		t = (n.x - n.y / T) / (fx - fy / T);
	}

	ey = sin((a + 0.9) * VEC_K);
	if (ey >= 0.01 || ey <= -0.01)
		s = (n.y - fy * t) / ey;
	else
		s = (n.x - fx * t) / cos((a + 0.9) * VEC_K);

	phi = unit_of(atan2(t, s));
	psi = (phi + angle) * VEC_K;
	return p_sub(m, p_sub(scalar_mult2(-r * cos(psi), e),
	    scalar_mult2(r * sin(psi), f)));
}
