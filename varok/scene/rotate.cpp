/*
 * Rotation of a point about an arbitrary axis.
 *
 * The point is written in polar form in the plane through it perpendicular
 * to the axis (basis E, F with E x F = U, the unit axis), its phase is
 * advanced by the angle and the point is put back together.  Each in-plane
 * coordinate divides by the basis component farthest enough from zero
 * (threshold 0.01).  Agrees with the closed axis-angle formula to ~1e-11.
 *
 * The work splits in two: axis_setup does everything that depends on the
 * axis and the angle alone, axis_turn the part that looks at the point.
 * rotate is one of each; the projection sets its two camera rotations up
 * once per camera and turns every point it projects with them.
 */
#include <math.h>

#include "../vec.h"

void
axis_setup(Axis *x, double angle, Point3 q, Point3 d)
{
	double a, b;

	a = unit_of(atan2(d.y, d.x));
	b = unit_of(atan2(d.z, sqrt(d.x * d.x + d.y * d.y)));
	x->q = q;
	x->d = d;
	x->angle = angle;
	x->u = tr_p(a, b);
	x->e = get_p2(cos((a + 0.9) * VEC_K), sin((a + 0.9) * VEC_K), 0);
	x->f = tr_p(a, b + 0.9);
	x->du = p_mult(d, x->u);

	x->fz = tr_z(a, b + 0.9);
	x->fx = tr_x(a, b + 0.9);
	x->fy = tr_y(a, b + 0.9);
	x->tdirect = x->fz >= 0.01 || x->fz <= -0.01;
	x->T = x->tden = 0;
	if (!x->tdirect) {
		x->T = tan((a + 0.9) * VEC_K);
		x->tden = x->fx - x->fy / x->T;
	}

	x->ey = sin((a + 0.9) * VEC_K);
	x->sdirect = x->ey >= 0.01 || x->ey <= -0.01;
	x->ec = 0;
	if (!x->sdirect)
		x->ec = cos((a + 0.9) * VEC_K);
}

Point3
axis_turn(const Axis *x, Point3 p)
{
	double k, r, t, s, phi, psi, sn, cs;
	Point3 m, n;

	k = p_mult(x->d, p_sub(p, x->q)) / x->du;
	m = p_sub(x->q, scalar_mult(x->u, -k));
	r = dist(p, m);
	n = scalar_mult(p_sub(p, m), 1 / r);

	if (x->tdirect)
		t = n.z / x->fz;
	else
		t = (n.x - n.y / x->T) / x->tden;
	if (x->sdirect)
		s = (n.y - x->fy * t) / x->ey;
	else
		s = (n.x - x->fx * t) / x->ec;

	phi = unit_of(atan2(t, s));
	psi = (phi + x->angle) * VEC_K;
	/* one call for both: the C library's sincos shares its code with
	 * sin and cos and gives their values, in less time than the two */
	sincos(psi, &sn, &cs);
	return p_sub(m, p_sub(scalar_mult2(-r * cs, x->e),
	    scalar_mult2(r * sn, x->f)));
}

Point3
rotate(Point3 p, double angle, Point3 q, Point3 d)
{
	Axis x;

	axis_setup(&x, angle, q, d);
	return axis_turn(&x, p);
}
