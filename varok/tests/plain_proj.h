/* The projection of a point evaluated step by step with two calls of
 * rotate: the plain form that flat must match bit for bit, for the scene
 * test and the benchmark.  x and y are window pixels, z the depth. */
#ifndef PLAIN_PROJ_H
#define PLAIN_PROJ_H

#include "varok.h"

/* the view offset: rightward, depth, upward */
static Point3
plain_offset(Point3 p)
{
	Point3 e, r1, r2;
	double ae, ee;

	if (charpers == 1) {
		e = charpos;
	} else {
		ae = (chardir - chardir_ref) * 3 / 2 + chardir_ref;
		ee = (chardir_z - chardir_z_ref) * 3 / 2 + chardir_z_ref;
		e = p_sub(charpos, scalar_mult(tr_p(ae, ee), viewdist));
	}
	r1 = rotate(p, chardir_z, e, tr_p(chardir + 0.9, 0));
	r2 = rotate(r1, -(chardir - 0.9), e, tr_p(chardir, 0.9));
	return p_sub(r2, e);
}

static Point3
plain_proj(Point3 p)
{
	Point3 v = plain_offset(p), out;
	double s;

	s = (7 * viewdist2) / (v.y < 1 ? 1 : v.y);
	out.x = (double)win_abs.w / 2 + v.x * s;
	out.y = (double)win_abs.h / 2 - v.z * s;
	out.z = v.y;
	return out;
}

#endif
