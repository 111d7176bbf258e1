/* Self-test of the vector module on the target: scale one point. */
#include <stdio.h>

#include "vec.h"

int
main(void)
{
	Point3 p = { 1.0, 2.0, 3.0 };

	p = scalar_mult(p, 2.0);
	printf("p=%f,%f,%f\n", p.x, p.y, p.z);
	return 0;
}
