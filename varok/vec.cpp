/* Vector operations: pure value functions, no state. */
#include <math.h>

#include "vec.h"

Point3
scalar_mult(Point3 p, double k)
{
	Point3 r = { p.x * k, p.y * k, p.z * k };
	return r;
}

Point3
scalar_mult2(double k, Point3 p)
{
	Point3 r = { k * p.x, k * p.y, k * p.z };
	return r;
}

Point3
p_sub(Point3 a, Point3 b)
{
	Point3 r = { a.x - b.x, a.y - b.y, a.z - b.z };
	return r;
}

/* dot product, summed as (x + y) + z */
double
p_mult(Point3 a, Point3 b)
{
	return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

double
tr_x(double az, double el)
{
	return cos(az * VEC_K) * cos(el * VEC_K);
}

double
tr_y(double az, double el)
{
	return sin(az * VEC_K) * cos(el * VEC_K);
}

double
tr_z(double az, double el)
{
	(void)az;
	return sin(el * VEC_K);
}

/* unit direction of azimuth az and elevation el */
Point3
tr_p(double az, double el)
{
	Point3 r = { tr_x(az, el), tr_y(az, el), tr_z(az, el) };
	return r;
}
