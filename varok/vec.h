/* Three-component vectors and the angle unit of the scene.
 *
 * Angles are in units of 100 degrees: 0.9 is a right angle, 3.6 a full
 * turn.  K turns such an angle into radians, KINV turns radians back. */
#ifndef VEC_H
#define VEC_H

#define VEC_K    1.7453292519943295
#define VEC_KINV 0.5729577951308232

typedef struct Point3 {
	double x, y, z;
} Point3;

/* an atan2 result in radians brought into the angle unit, not-a-number
 * read as 0 */
static inline double
unit_of(double rad)
{
	if (rad != rad)
		rad = 0;
	return rad * VEC_KINV;
}

#ifdef __cplusplus
extern "C" {
#endif

/* vec.cpp: the operations shared with the ARM self-test */
Point3 scalar_mult(Point3 p, double k);
Point3 scalar_mult2(double k, Point3 p);
Point3 p_sub(Point3 a, Point3 b);
double p_mult(Point3 a, Point3 b);
double tr_x(double az, double el);
double tr_y(double az, double el);
double tr_z(double az, double el);
Point3 tr_p(double az, double el);

/* scene/geom.cpp */
Point3 get_p2(double x, double y, double z);
double dist(Point3 a, Point3 b);
Point3 point_of(double t, Point3 a, Point3 b);
double axz(double az, double el);
double ayz(double az, double el);
double aa_f(Point3 p);
double ac_f(Point3 p);
double anorm1(double a);
double intersect(Point3 a, double az, double el, Point3 b, Point3 c);

/* scene/rotate.cpp: p turned by angle about the axis through q along d
 * (any non-zero length).  axis_setup holds what depends on the axis and
 * the angle alone, axis_turn turns a point with it; rotate is the two. */
typedef struct Axis {
	Point3 q, d;		/* axis point and direction */
	Point3 u, e, f;		/* unit axis and the in-plane basis */
	double du;		/* d . u */
	double fz, fx, fy;	/* components of f */
	double T;		/* tan(a + 0.9), near-vertical axes */
	double tden;		/* fx - fy / T, near-vertical axes */
	double ey, ec;		/* sin and cos of (a + 0.9) */
	double angle;
	bool tdirect, sdirect;	/* which formula each in-plane coordinate takes */
} Axis;

void axis_setup(Axis *x, double angle, Point3 q, Point3 d);
Point3 axis_turn(const Axis *x, Point3 p);
Point3 rotate(Point3 p, double angle, Point3 q, Point3 d);

#ifdef __cplusplus
}
#endif

#endif
