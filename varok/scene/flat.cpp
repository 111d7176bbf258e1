/*
 * Point projection: world points to screen points through the camera.
 *
 * flat turns the point about the eye with two rotations so that the view
 * direction becomes +y, then scales by focal length over depth.  The
 * rotations' axes and angles depend only on the camera, so their set-up
 * (axis_setup, the part of rotate that does not look at the point) is
 * done once per camera and kept; each point is then turned with
 * axis_turn, the other part of rotate, so every result is the one two
 * calls of rotate give.  Where the drawing needs only whole pixels of a
 * point, the two rotations' matrix gives them when it is sure of them
 * (flat_sure and the forms built on it, below).
 */
#include <math.h>
#include <string.h>

#include "../varok.h"

/* what the camera transform depends on */
typedef struct CamKey {
	double v[12];
	int w, h;
} CamKey;

static struct {
	bool valid;
	CamKey key;
	Point3 eye;
	Axis r1, r2;
	double f, cx, cy;	/* focal length, view centre */
	double m[3][3];		/* the two turns as one matrix (flat_sure) */
	double rel;		/* how far the turns may stray, per unit */
	double eyemag;		/* the eye's largest coordinate */
} cam;

static void lin_setup(void);

/* the eye: at charpos, or trailing behind it along the exaggerated
 * reference direction */
static Point3
eye_point(void)
{
	double ae, ee;

	if (charpers == 1)
		return charpos;
	ae = (chardir - chardir_ref) * 3 / 2 + chardir_ref;
	ee = (chardir_z - chardir_z_ref) * 3 / 2 + chardir_z_ref;
	return p_sub(charpos, scalar_mult(tr_p(ae, ee), viewdist));
}

static void
cam_update(void)
{
	CamKey k;

	memset(&k, 0, sizeof k);
	k.v[0] = charpos.x;
	k.v[1] = charpos.y;
	k.v[2] = charpos.z;
	k.v[3] = chardir;
	k.v[4] = chardir_z;
	k.v[5] = chardir_ref;
	k.v[6] = chardir_z_ref;
	k.v[7] = viewdist;
	k.v[8] = viewdist2;
	k.v[9] = charpers;
	k.w = win_abs.w;
	k.h = win_abs.h;
	if (cam.valid && memcmp(&k, &cam.key, sizeof k) == 0)
		return;
	cam.key = k;
	cam.eye = eye_point();
	axis_setup(&cam.r1, chardir_z, cam.eye, tr_p(chardir + 0.9, 0));
	axis_setup(&cam.r2, -(chardir - 0.9), cam.eye, tr_p(chardir, 0.9));
	cam.f = 7 * viewdist2;
	cam.cx = (double)win_abs.w / 2;
	cam.cy = (double)win_abs.h / 2;
	lin_setup();
	cam.valid = true;
	flat_forget();
}

/* p through the current camera: screen x, screen y, depth */
static Point3
project(Point3 p)
{
	Point3 v, r;
	double s;

	v = p_sub(axis_turn(&cam.r2, axis_turn(&cam.r1, p)), cam.eye);
	s = cam.f / (v.y < 1 ? 1 : v.y);
	r.x = cam.cx + v.x * s;
	r.y = cam.cy - v.z * s;
	r.z = v.y;
	return r;
}

void
flat(Point3 p, double *x, double *y, double *z)
{
	Point3 r;

	cam_update();
	r = project(p);
	*x = r.x;
	*y = r.y;
	*z = r.z;
}

static Point3 kept_p(Point3 p);

Point3
flat_p(Point3 p)
{
	cam_update();
	return kept_p(p);
}

/*
 * Box corners recur: the box file holds whole box units, so boxes that
 * touch or stand on the same ground share corners, and a dense scene has
 * far fewer distinct corners than boxes times eight.  The projections of
 * the corners met since the camera or the window last changed (or since
 * flat_forget) are kept in a table of SEEN slots, found by the bits of
 * the point; a point that finds no slot within SEEN_PROBE of its own is
 * projected again and takes its own slot.  So a frame whose camera and
 * window stand still reuses every corner of the frame before.  The table
 * never grows, and what it returns is the projection of the same bits
 * through the same camera, so it changes no result, only how often one
 * is computed.
 *
 * A point's slot is a sum of one hash per coordinate, so that the eight
 * corners of a box (flat_box) take six hashes between them.
 */
#define SEEN_BITS  14
#define SEEN       (1 << SEEN_BITS)
#define SEEN_PROBE 4

/* a slot is one cache line: a frame's lookups miss the cache, since
 * drawing the frame runs through more memory than it holds */
static struct alignas(64) Seen {
	Point3 p;
	Point3 val;		/* flat_p(p) */
	uint32_t gen;		/* the slot is used when this is seen_gen */
} seen[SEEN];
static uint32_t seen_gen = 1;

/*
 * The other points of a frame (the ring, the ray, the axes, the band)
 * are kept apart, in NEAR slots of one point each: while the band runs
 * its points are new at every frame, and they must not push the box
 * corners out.
 */
#define NEAR_BITS 10
#define NEAR      (1 << NEAR_BITS)

static Seen near[NEAR];

void
flat_forget(void)
{
	if (++seen_gen == 0) {
		memset(seen, 0, sizeof seen);
		memset(near, 0, sizeof near);
		seen_gen = 1;
	}
}

/* the part of a slot number that coordinate v gives, k per axis */
static inline uint32_t
seen_part(double v, uint32_t k)
{
	uint64_t b;

	memcpy(&b, &v, sizeof b);
	return ((uint32_t)(b >> 32) ^ (uint32_t)b * 0x85ebca6bu) * k;
}

enum { KX = 0x9e3779b1u, KY = 0xc2b2ae35u, KZ = 0x27d4eb2fu };

static inline uint32_t
seen_slot(uint32_t h)
{
	return (h ^ h >> 15) >> (32 - SEEN_BITS);
}

static inline bool
same_point(const Point3 *a, const Point3 *b)
{
	return memcmp(a, b, sizeof *a) == 0;
}

/* the projection of p, whose slot number is h */
static inline Point3
seen_lookup(Point3 p, uint32_t h)
{
	uint32_t i, slot = h;

	for (i = 0; i < SEEN_PROBE; i++) {
		slot = (h + i) & (SEEN - 1);
		if (seen[slot].gen != seen_gen)
			break;
		if (same_point(&seen[slot].p, &p))
			return seen[slot].val;
	}
	if (i == SEEN_PROBE)
		slot = h;
	seen[slot].p = p;
	seen[slot].gen = seen_gen;
	seen[slot].val = project(p);
	return seen[slot].val;
}

static Point3
kept_p(Point3 p)
{
	uint32_t h = seen_part(p.x, KX) + seen_part(p.y, KY) +
	    seen_part(p.z, KZ);
	Seen *k = &near[(h ^ h >> 15) >> (32 - NEAR_BITS)];

	if (k->gen != seen_gen || !same_point(&k->p, &p)) {
		k->p = p;
		k->gen = seen_gen;
		k->val = project(p);
	}
	return k->val;
}

void
flat_corners(Point3 *p, int n)
{
	int c;

	cam_update();
	for (c = 0; c < n; c++)
		p[c] = seen_lookup(p[c], seen_slot(seen_part(p[c].x, KX) +
		    seen_part(p[c].y, KY) + seen_part(p[c].z, KZ)));
}

/* the slots of the eight corners of the box lo-hi, fetched into the
 * cache together rather than one after the other */
static inline void
box_slots(Point3 lo, Point3 hi, uint32_t *h)
{
	uint32_t hx[2], hy[2], hz[2];
	int i;

	hx[0] = seen_part(lo.x, KX);
	hx[1] = seen_part(hi.x, KX);
	hy[0] = seen_part(lo.y, KY);
	hy[1] = seen_part(hi.y, KY);
	hz[0] = seen_part(lo.z, KZ);
	hz[1] = seen_part(hi.z, KZ);
	for (i = 0; i < 8; i++) {
		h[i] = seen_slot(hx[i >> 2] + hy[i >> 1 & 1] + hz[i & 1]);
		__builtin_prefetch(&seen[h[i]]);
	}
}

void
flat_box(Point3 lo, Point3 hi, Point3 *c)
{
	uint32_t h[8];
	int i;

	cam_update();
	box_slots(lo, hi, h);
	for (i = 0; i < 8; i++) {
		Point3 p = { i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y,
		    i & 1 ? hi.z : lo.z };

		c[i] = seen_lookup(p, h[i]);
	}
}

/*
 * Screen points the short way.  A box's lines reach SDL as the truncated
 * screen ends of its corners, so what draw_rp needs of a corner is two
 * ints; a dot needs two ints, a step of the band's walk only which whole
 * numbers lie between the pen and the sample.  The two turns of project
 * are together a rotation of the offset from the eye, so the view offset
 * is also one matrix times that offset.  Evaluated so it differs from
 * project's by rounding alone, and that difference has a bound
 * (flat_sure gives the point and how far project's may lie from it);
 * where the bound leaves no doubt about what the caller needs, about the
 * point's side of depth 1 and, for a box, of the band's edges, the
 * answer is the one project's doubles give.  Where it leaves any, the
 * caller projects the long way.
 *
 * The bound: each turn of rotate finds the foot of the point on the
 * axis, the radius, the phase (an atan2 of coordinates divided by basis
 * components no smaller than 0.01) and sin and cos of the advanced
 * phase, so it strays from the exact rotation by a few hundred roundings
 * of the largest coordinate it handles (the eye's or the offset's), and
 * by the rounding of the phase sum, which grows with the turn angle.
 * rel allows 2^16 roundings for every unit of 4 + both angles; the error
 * measured over random cameras and points stays far inside it (the scene
 * test keeps the margin).
 */

/* the matrix of the turn x: r = u u' + cos (e e' + f f') + sin (f e' - e f') */
static void
turn_matrix(const Axis *x, double r[3][3])
{
	const double u[3] = { x->u.x, x->u.y, x->u.z };
	const double e[3] = { x->e.x, x->e.y, x->e.z };
	const double f[3] = { x->f.x, x->f.y, x->f.z };
	double c = cos(x->angle * VEC_K), s = sin(x->angle * VEC_K);
	int i, j;

	for (i = 0; i < 3; i++)
		for (j = 0; j < 3; j++)
			r[i][j] = u[i] * u[j] + c * (e[i] * e[j] + f[i] * f[j]) +
			    s * (f[i] * e[j] - e[i] * f[j]);
}

/* the largest magnitude of p's coordinates */
static inline double
largest(Point3 p)
{
	double a = fabs(p.x), b = fabs(p.y), c = fabs(p.z);

	a = b > a ? b : a;
	return c > a ? c : a;
}

/* the view offset of the offset w from the eye, by the matrix */
static inline Point3
lin_apply(Point3 w)
{
	return get_p2(cam.m[0][0] * w.x + cam.m[0][1] * w.y + cam.m[0][2] * w.z,
	    cam.m[1][0] * w.x + cam.m[1][1] * w.y + cam.m[1][2] * w.z,
	    cam.m[2][0] * w.x + cam.m[2][1] * w.y + cam.m[2][2] * w.z);
}

static bool
turn_breaks(const Axis *x)
{
	return !x->tdirect && x->T == 0;
}

/* the matrix against the two turns at three points a hundred units from
 * the eye, to within a sixty-fourth of the bound */
static bool
probes_agree(void)
{
	static const Point3 off[3] = { { 100, 0, 0 }, { 0, 100, 0 },
		{ 0, 0, 100 } };
	double bound = cam.rel * (cam.eyemag + 100) / 64;
	Point3 p, v, w;
	int i;

	for (i = 0; i < 3; i++) {
		p = get_p2(cam.eye.x + off[i].x, cam.eye.y + off[i].y,
		    cam.eye.z + off[i].z);
		v = p_sub(axis_turn(&cam.r2, axis_turn(&cam.r1, p)), cam.eye);
		w = lin_apply(p_sub(p, cam.eye));
		if (!(fabs(v.x - w.x) <= bound && fabs(v.y - w.y) <= bound &&
		    fabs(v.z - w.z) <= bound))
			return false;
	}
	return true;
}

static void
lin_setup(void)
{
	double r1[3][3], r2[3][3];
	int i, j;

	turn_matrix(&cam.r1, r1);
	turn_matrix(&cam.r2, r2);
	for (i = 0; i < 3; i++)
		for (j = 0; j < 3; j++)
			cam.m[i][j] = r2[i][0] * r1[0][j] + r2[i][1] * r1[1][j] +
			    r2[i][2] * r1[2][j];
	cam.rel = 0x1p-36 * (4 + fabs(cam.r1.angle) + fabs(cam.r2.angle));
	cam.eyemag = largest(cam.eye);
	/* a near-vertical axis whose tangent is 0 gives every point the
	 * same phase: the turn is then no rotation, and there is no
	 * shortcut for it (nor where a turn strays from its matrix for any
	 * other reason, which three points ahead of the eye would show) */
	if (turn_breaks(&cam.r1) || turn_breaks(&cam.r2) || !probes_agree())
		cam.rel = INFINITY;
}

/*
 * The screen point of view offset v, whose components lie within d of
 * project's, and how far project's x and y may lie from it: f d / D for
 * the offset, as much again times the offset over D for the depth, both
 * taken twice over, and some hundred roundings of the result.  False
 * where the depth's side of 1 is in doubt.
 */
static inline bool
lin_screen(const double v[3], double d, double *x, double *y, double *tx,
    double *ty)
{
	double D, inv, q, il, base;

	if (v[1] - d >= 1)
		D = v[1];
	else if (v[1] + d < 1)
		D = 1;
	else
		return false;
	inv = 1 / D;
	q = d * inv;
	if (!(q <= 0.25))
		return false;
	il = inv + 2 * q * inv;		/* at least 1 / (D - d) */
	base = 2 * cam.f * d * il;
	*x = cam.cx + v[0] * (cam.f * inv);
	*y = cam.cy - v[2] * (cam.f * inv);
	*tx = base * (2 + (fabs(v[0]) + d) * il) +
	    0x1p-44 * (fabs(*x) + cam.cx + 1);
	*ty = base * (2 + (fabs(v[2]) + d) * il) +
	    0x1p-44 * (fabs(*y) + cam.cy + 1);
	return true;
}

bool
flat_sure(Point3 p, double *x, double *y, double *tx, double *ty)
{
	Point3 w, o;
	double v[3];

	cam_update();
	w = p_sub(p, cam.eye);
	o = lin_apply(w);
	v[0] = o.x;
	v[1] = o.y;
	v[2] = o.z;
	return lin_screen(v, cam.rel * (cam.eyemag + largest(w)), x, y, tx, ty);
}

/* *out = (int)v for every v within tol of it, or false */
static inline bool
sure_trunc(double v, double tol, int *out)
{
	int t = (int)v;
	double a = fabs(v - t);

	*out = t;
	return a + tol < 1 && (t == 0 || a > tol);
}

bool
flat_sure_pix(Point3 p, int *ix, int *iy)
{
	const double lim = 1073741824.0;	/* where pix truncates */
	double x, y, tx, ty;

	return flat_sure(p, &x, &y, &tx, &ty) && fabs(x) + tx < lim &&
	    fabs(y) + ty < lim && sure_trunc(x, tx, ix) &&
	    sure_trunc(y, ty, iy);
}

bool
flat_box_pix(Point3 lo, Point3 hi, const double band[4], int *ix, int *iy)
{
	double col[3][2][3], w[3][2], mag = 0, d, v[3], x, y, tx, ty;
	int a, k, r, i;

	cam_update();
	w[0][0] = lo.x - cam.eye.x;
	w[0][1] = hi.x - cam.eye.x;
	w[1][0] = lo.y - cam.eye.y;
	w[1][1] = hi.y - cam.eye.y;
	w[2][0] = lo.z - cam.eye.z;
	w[2][1] = hi.z - cam.eye.z;
	for (a = 0; a < 3; a++)
		for (k = 0; k < 2; k++) {
			mag = fabs(w[a][k]) > mag ? fabs(w[a][k]) : mag;
			for (r = 0; r < 3; r++)
				col[a][k][r] = cam.m[r][a] * w[a][k];
		}
	d = cam.rel * (cam.eyemag + mag);
	for (i = 0; i < 8; i++) {
		for (r = 0; r < 3; r++)
			v[r] = col[0][i >> 2][r] + col[1][i >> 1 & 1][r] +
			    col[2][i & 1][r];
		if (!lin_screen(v, d, &x, &y, &tx, &ty))
			return false;
		if (!(x - tx >= band[0] && x + tx <= band[1] &&
		    y - ty >= band[2] && y + ty <= band[3]))
			return false;
		if (!sure_trunc(x, tx, &ix[i]) || !sure_trunc(y, ty, &iy[i]))
			return false;
	}
	return true;
}

/*
 * A segment with one end behind the eye gets that end's projection
 * replaced by the point where the segment crosses the plane through the
 * viewer perpendicular to the view direction.  0 when both ends are
 * behind.
 */
uint8_t
clip(Point3 a, Point3 *pa, Point3 b, Point3 *pb)
{
	double t;

	if (pa->z < 0) {
		if (pb->z < 0)
			return 0;
		t = intersect(charpos, chardir - 0.9, chardir_z + 0.9, a, b);
		*pa = flat_p(point_of(t, a, b));
		return 1;
	}
	if (pb->z < 0) {
		t = intersect(charpos, chardir - 0.9, chardir_z + 0.9, a, b);
		*pb = flat_p(point_of(t, a, b));
	}
	return 1;
}

/* ---- alternative projections; nothing draws with them ---- */

static double
at2(double y, double x)
{
	return unit_of(atan2(y, x));
}

static Point3
trailing_eye(Point3 d)
{
	return p_sub(charpos, scalar_mult(d, viewdist));
}

/*
 * The offset w split into its components along the left vector h and
 * the up vector u of the camera, with the component along d taken out:
 * w - t d = l h + m u.  h has no z, so the z row gives m, and the larger
 * horizontal component of h gives l; a zero divisor falls back to the
 * other row.
 */
static void
split(Point3 w, Point3 d, double t, double *l, double *m)
{
	Point3 h = tr_p(chardir + 0.9, 0), u = tr_p(chardir, chardir_z + 0.9);
	Point3 o = p_sub(w, scalar_mult(d, t));

	if (u.z != 0)
		*m = o.z / u.z;
	else
		*m = 0;
	if (fabs(h.x) >= fabs(h.y) && h.x != 0)
		*l = (o.x - *m * u.x) / h.x;
	else if (h.y != 0)
		*l = (o.y - *m * u.y) / h.y;
	else
		*l = 0;
}

void
flat7(Point3 p, double *x, double *y, double *z)
{
	Point3 r1, r2, v;
	double s;

	r1 = rotate(p, chardir_z, charpos, tr_p(chardir + 0.9, 0));
	r2 = rotate(r1, -(chardir - 0.9), charpos, tr_p(chardir, 0.9));
	v = p_sub(r2, charpos);
	s = 7 * viewdist2 / (v.y < 1 ? 1 : v.y);
	*x = (double)win_abs.w / 2 + v.x * s;
	*y = (double)win_abs.h / 2 - v.z * s;
	*z = v.y;
}

void
flat6(Point3 p, double *x, double *y, double *z)
{
	Point3 d = tr_p(chardir, chardir_z), w = p_sub(p, charpos);
	double t = p_mult(w, d) / p_mult(d, d), l, m, s;

	split(w, d, t, &l, &m);
	s = 7 * viewdist2 / (t < 1 ? 1 : t);
	*x = win_abs.w / 2 + -l * s;
	*y = win_abs.h / 2 - m * s;
	*z = t;
}

void
flat4(Point3 p, double *x, double *y, double *z)
{
	Point3 d = tr_p(chardir, chardir_z), e = trailing_eye(d), r1, r2, v;
	double W = win_abs.w, H = win_abs.h;

	r1 = rotate(p, chardir_z, e, tr_p(chardir + 0.9, 0));
	r2 = rotate(r1, -(chardir - 0.9), e, tr_p(chardir, 0.9));
	v = p_sub(r2, e);
	*x = W / 2 + (anorm1(0.9 - aa_f(v)) / axmax) * W / 2;
	*y = H / 2 - (anorm1(ac_f(v)) / aymax) * H / 2;
	*z = dist(r2, e);
}

void
flat1(Point3 p, double *x, double *y, double *z)
{
	Point3 d = tr_p(chardir, chardir_z), w = p_sub(p, trailing_eye(d));
	double t = p_mult(w, d) / p_mult(d, d), l, m;

	split(w, d, t, &l, &m);
	*x = win_abs.w / 2 + l;
	*y = win_abs.h / 2 + m;
	*z = t;
}

void
flat1b(Point3 p, double *x, double *y, double *z)
{
	Point3 d = tr_p(chardir, chardir_z), e = trailing_eye(d);
	Point3 c = p_sub(e, scalar_mult(d, viewdist2)), w, q, dir;
	double k, den, l, m;

	/* move p along the line towards c until it meets the plane through
	 * e perpendicular to d */
	dir = p_sub(c, p);
	den = p_mult(dir, d);
	k = den != 0 ? p_mult(p_sub(e, p), d) / den : 0;
	q = p_sub(p, scalar_mult(dir, -k));
	w = p_sub(q, e);
	split(w, d, 0, &l, &m);
	*x = win_abs.w / 2 + l;
	*y = win_abs.h / 2 + m;
	*z = k * sqrt(p_mult(dir, dir));
}

/* azimuth a and the elevation-like angle e of an offset w */
static void
angles(Point3 w, double *a, double *e)
{
	double ca;

	*a = aa_f(w);
	ca = cos(*a * VEC_K);
	if (ca != 0)
		*e = at2(w.z / ca, w.x);
	else
		*e = at2(w.z / sin(*a * VEC_K), w.y);
}

void
flat2(Point3 p, double *x, double *y, double *z)
{
	Point3 d = tr_p(chardir, chardir_z), e = trailing_eye(d), w, T;
	double a, el, l, q;

	w = p_sub(p, e);
	angles(w, &a, &el);
	l = a - (chardir - 0.9);
	q = atan(sin(l * VEC_K) * tan((ayz(a, el) - ayz(chardir, chardir_z)) *
	    VEC_K)) * VEC_KINV;
	T = scalar_mult(tr_p(l, q), dist(e, p));
	*x = win_abs.w / 2 - T.x;
	*y = win_abs.h / 2 - T.z;
	*z = T.y;
}

/* no depth: the distance from the eye is written instead */
void
flat3(Point3 p, double *x, double *y, double *z)
{
	Point3 d = tr_p(chardir, chardir_z);
	Point3 e = p_sub(trailing_eye(d), scalar_mult(d, viewdist2)), w;
	double a, el, l, m;

	w = p_sub(p, e);
	angles(w, &a, &el);
	l = anorm1(a - (chardir - 0.9) - 0.9);
	m = anorm1(ayz(a, el) - ayz(chardir, chardir_z));
	*x = win_abs.w / 2 - (l / axmax) * (win_abs.w / 2);
	*y = win_abs.h / 2 - (m / aymax) * (win_abs.h / 2);
	*z = dist(e, p);
}
