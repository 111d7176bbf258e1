/* The object module used from C through its header: initial values of
 * the exported variables, a few results, and a C plot callback. */
#include <ctype.h>
#include <fnmatch.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib.h"

/* Main runs its checks in a fixed order through check, which asks wanted whether T selects a name
   before counting it. The curve checks share state: count records plot calls in calls and the
   last_ variables, so calls is cleared before each later drawing. The exit status is 1 once a
   check has failed. */
static int passed, failed;
static int calls;
static double last_x, last_y;
static int last_value;

/* the case filter of the test runner: T='PATTERN[,PATTERN...]' keeps the
 * checks whose name matches one of the patterns, in any case */
static int
wanted(const char *what)
{
	const char *t = getenv("T");
	char name[128], pat[128];
	size_t i, n;

	if (t == NULL || *t == '\0')
		return 1;
	for (i = 0; what[i] != '\0' && i < sizeof name - 1; i++)
		name[i] = (char)tolower((unsigned char)what[i]);
	name[i] = '\0';
	while (*t != '\0') {
		n = strcspn(t, ",");
		for (i = 0; i < n && i < sizeof pat - 1; i++)
			pat[i] = (char)tolower((unsigned char)t[i]);
		pat[i] = '\0';
		/* A pattern must cover the whole name: T='sqrt' selects nothing, T='SQRT*' selects
		   "sqrt2(4) == 2". Empty patterns are skipped. */
		if (i > 0 && fnmatch(pat, name, 0) == 0)
			return 1;
		t += n;
		if (*t == ',')
			t++;
	}
	return 0;
}

static void
check(int cond, const char *what)
{
	/* The caller has already evaluated the condition, so a filtered-out check still makes its
	   calls, such as the curve_init the drawings need. */
	if (!wanted(what))
		return;
	if (cond) {
		passed++;
	} else {
		failed++;
		printf("FAIL: %s\n", what);
	}
}

static void
count(double x, double y, int value)
{
	calls++;
	last_x = x;
	last_y = y;
	last_value = value;
}

int
main(void)
{
	Point2 a, o, b, v, *end;
	int n = 0;

	/* These must come before main reassigns curve_pf, curve_tn and curve_pf_stack. */
	check(zoom == 1.0, "zoom starts at 1");
	check(zoom1 == 0, "zoom1 starts at 0");
	check(curve_tn == 2, "curve_tn starts at 2");
	check(use_zoom1 == 0, "use_zoom1 starts clear");
	check(curve_pf == curve2_plot_g, "curve_pf starts as curve2_plot_g");
	check(curve_pf_stack == 0 && curve_tn_stack == 0, "the stack slots start empty");

	check(tan0(0.45) == 1, "tan0(0.45) == 1");
	check(bound(1.8) == 0, "bound(1.8) == 0");
	check(sqrt2(4) == 2, "sqrt2(4) == 2");
	check(fabs(sqrt1_(2, 10) - sqrt(2)) < 1e-15, "sqrt1_(2, 10)");
	/* From 1 the steps give -2, -2, -2, and the stopping test first applies at the third. */
	check(cbrt1_(-8, &n) == -2 && n == 3, "cbrt1_(-8) in 3 steps");
	check(quad(1, -3, 2, -1) == 1, "quad smaller root");
	check(fabs(aatan(-1, -1) - 2.25) < 1e-15, "aatan(-1, -1)");
	check(fabs(gr_inc(10) - 16.18033988749894) < 1e-13, "gr_inc(10)");
	check(vect(&v, 2, 0) == &v && v.x == 2, "vect");
	mult_f_i(0, 0);

	set_p(&a, 10, 0);
	set_p(&o, 0, 0);
	set_p(&b, 0, 10);
	check(curve_init(&a, &o, &b)->x == 0, "curve_init returns the corner");
	curve_pf_stack = curve_pf;
	curve_pf = count;
	curve_tn = 7;
	curve_draw1();
	/* This points into the module's single result buffer, which curve_draw3 rewrites; its last
	   evaluation is also at 0.9. */
	end = curve2(0.9);
	check(calls == 91, "curve_draw1 plots 91 points");
	check(last_x == end->x && last_y == end->y, "the last point is F(0.9)");
	check(last_value == 7, "the plot value is curve_tn");
	calls = 0;
	curve_draw3();
	check(calls > 10 && last_x == end->x && last_y == end->y, "curve_draw3 ends at F(0.9)");
	curve_pf = curve_pf_stack;
	calls = 0;
	curve_draw2();
	check(calls == 0, "the default plot function draws nothing");

	printf("%d passed, %d failed\n", passed, failed);
	return failed != 0;
}
