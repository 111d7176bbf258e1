/*
 * zozaravi: numeric approximations and a quarter-ellipse rasteriser.
 *
 * Angles are in the toolset's unit: 1.0 is 100 degrees, so a right angle
 * is 0.9, a half turn 1.8 and a full turn 3.6.  The trigonometry below
 * uses no standard trigonometric function.
 *
 * Nothing here is reentrant: sqrt1_, cos1 and the drawing functions keep
 * their working values in file-scope variables.  Call from one thread.
 *
 * The module defines every symbol declared here except zoom and zoom1,
 * which come from zoom.cpp in the object module (zoom 1.0, zoom1 0) and
 * from the program's own view state when the sources are compiled in.
 */
#ifndef ZOZARAVI_LIB_H
#define ZOZARAVI_LIB_H

#ifdef __cplusplus
extern "C" {
#endif

/* a plane point or vector, handled by address */
typedef struct Point2 {
	double x, y;
} Point2;

/* the plot callback: curve coordinates (unscaled) and curve_tn */
typedef void (*curve_plot_fn)(double x, double y, int value);

/* ---- roots ---- */

/* square root digit by digit in base 2 of x scaled by 2^(2f), then three
 * refinement steps; negative x gives 0 */
double sqrt1_(double x, double f);
/* square root: polynomial first guess and three Heron steps; within one
 * ulp of the correctly rounded root for positive normal x */
double sqrt2(double x);
double sqrt2b(double x);
/* cube root by Newton steps from 1, at most 100; the number of steps is
 * stored in *iterations unless it is null */
double cbrt1_(double x, int *iterations);
/* a root of a*t*t + b*t + c: sign +1 the larger for a > 0, -1 the smaller;
 * not-a-number for a negative discriminant */
double quad(double a, double b, double c, double sign);

/* ---- trigonometry in the angle unit ---- */

double tan0(double angle);       /* exact at 0 and +-0.45, pole at +-0.9 */
double bound(double angle);      /* reduced modulo 1.8 into [-0.9, 0.9) */
double bound_a(double angle);    /* reduced modulo 3.6 into [-0.9, 2.7) */
double cos1_0(double angle);     /* cosine on [-0.9, 0.9] */
double cos1(double angle);       /* cosine, within 0.0012 */
double sin1(double angle);       /* cos1(angle - 0.9) */
double sgn(double x);            /* 1, 0 or -1; 0 for not-a-number */
double atan0(double t);          /* inverse of tan0, in [-0.9, 0.9] */
double aatan(double x, double y);        /* direction of (x, y), [0, 3.6) */

/* ---- plane points ---- */

/* direction of q - o minus direction of p - o, not reduced: (-3.6, 3.6) */
double angle(Point2 *p, Point2 *o, Point2 *q);
double segment(Point2 *a, Point2 *b);    /* distance */
Point2 *vect(Point2 *out, double length, double angle);
Point2 *add_p(Point2 *out, Point2 *a, Point2 *b);
Point2 *copy_p(Point2 *dst, Point2 *src);
Point2 *set_p(Point2 *out, double x, double y);

/* golden ratio scaling: x * 0.618033988749894 and x + that */
double gr_dec(double x);
double gr_inc(double x);

/*
 * mult_f_i(record, n): meant as a shift-and-add product of the record's
 * 16-bit field behind its first 32-bit one and *n, but what it should
 * yield is not settled, so for now it has no effect: it reads neither
 * argument and changes nothing.  Any pointers, even null, are accepted.
 */
void mult_f_i(void *rec, int *n);

/* ---- the curve ---- */

/*
 * The quarter ellipse from B (t = 0) to A (t = 0.9) that rounds the
 * corner O:  F(t) = O + (1 - cos1(t))(A - O) + (1 - sin1(t))(B - O).
 * Note the argument order: end, corner, start.  Returns the address of
 * the module's copy of the corner.
 */
Point2 *curve_init(Point2 *a, Point2 *o, Point2 *b);
/* F(t); the result lives in the module and is replaced by the next call */
Point2 *curve2(double t);
/* the default plot function: does nothing */
void curve2_plot_g(double x, double y, int value);
/* curve_pf(x, y, value truncated toward zero); curve_pf must not be null */
void plot(double x, double y, double value);
/* 91 points at t = 0, 0.01, ..., 0.9 */
void curve_draw1(void);
/* adaptive: consecutive points at most one pixel apart */
void curve_draw2(void);
/* adaptive thin chain without corner pixels, ending exactly at F(0.9) */
void curve_draw3(void);

extern curve_plot_fn curve_pf;          /* called for every point */
extern signed char curve_tn;            /* value handed to curve_pf (2) */
extern double zoom;                     /* pixels per curve unit */
extern double zoom1;                    /* extra factor for curve_draw3 */
extern unsigned char use_zoom1;         /* curve_draw3 uses zoom * zoom1 */
extern curve_plot_fn curve_pf_stack;    /* free for callers: unused here */
extern signed char curve_tn_stack;      /* free for callers: unused here */

#ifdef __cplusplus
}
#endif

#endif
