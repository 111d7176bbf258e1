/* The projection of a point evaluated step by step with two calls of
 * rotate: the plain form that flat must match bit for bit, for the scene
 * test and the benchmark.  x and y are window pixels, z the depth. */
#ifndef PLAIN_PROJ_H
#define PLAIN_PROJ_H

#include "varok.h"

static Point3
plain_proj(Point3 p)
{
	Point3 e, r1, r2, v, out;
	double ae, ee, s;

	if (charpers == 1) {
		e = charpos;
	} else {
		ae = (chardir - chardir_ref) * 3 / 2 + chardir_ref;
		ee = (chardir_z - chardir_z_ref) * 3 / 2 + chardir_z_ref;
		e = p_sub(charpos, scalar_mult(tr_p(ae, ee), viewdist));
	}
	r1 = rotate(p, chardir_z, e, tr_p(chardir + 0.9, 0));
	r2 = rotate(r1, -(chardir - 0.9), e, tr_p(chardir, 0.9));
	v = p_sub(r2, e);
	s = (7 * viewdist2) / (v.y < 1 ? 1 : v.y);
	out.x = (double)win_abs.w / 2 + v.x * s;
	out.y = (double)win_abs.h / 2 - v.z * s;
	out.z = v.y;
	return out;
}

#endif
