/* zozaravi-demo: a few results of the numeric module and a small plot of
 * a quarter ellipse rasterised by curve_draw3. */
#include <stdio.h>
#include <string.h>

#include "lib.h"

#define W 11
#define H 11

static char grid[H][2 * W + 1];
static int plotted;

static void
mark(double x, double y, int value)
{
	int col = (int)(x * zoom), row = H - 1 - (int)(y * zoom);

	(void)value;
	plotted++;
	if (col >= 0 && col < W && row >= 0 && row < H)
		grid[row][2 * col] = '#';
}

int
main(void)
{
	Point2 a, o, b, v;
	int n, i;

	printf("sqrt1_(2, 10) = %.17g\n", sqrt1_(2, 10));
	printf("sqrt2(2)      = %.17g\n", sqrt2(2));
	printf("sqrt2b(2)     = %.17g\n", sqrt2b(2));
	printf("cbrt1_(27)    = %.17g", cbrt1_(27, &n));
	printf(" (%d steps)\n", n);
	printf("quad(1, -3, 2, +-1) = %g, %g\n", quad(1, -3, 2, 1), quad(1, -3, 2, -1));
	printf("tan0(0.45) = %.17g, tan0(0.3) = %.8f\n", tan0(0.45), tan0(0.3));
	printf("cos1(0.3) = %.8f, sin1(0.3) = %.8f\n", cos1(0.3), sin1(0.3));
	printf("atan0(1) = %.17g, aatan(-1, -1) = %.17g\n", atan0(1), aatan(-1, -1));
	vect(&v, 2, 0.45);
	printf("vect(2, 0.45) = (%.8f, %.8f)\n", v.x, v.y);

	/* the quarter circle of radius 10 about (10, 10), bulging to the origin */
	set_p(&a, 10, 0);
	set_p(&o, 0, 0);
	set_p(&b, 0, 10);
	curve_init(&a, &o, &b);
	for (i = 0; i < H; i++) {
		memset(grid[i], ' ', 2 * W);
		for (n = 0; n < W; n++)
			if (grid[i][2 * n] == ' ')
				grid[i][2 * n] = '.';
		grid[i][2 * W] = 0;
	}
	curve_pf = mark;
	curve_draw3();
	printf("curve_draw3 at zoom %g: %d points\n", zoom, plotted);
	for (i = 0; i < H; i++)
		printf("  %s\n", grid[i]);
	return 0;
}
