/* What the processor detection finds: the tier this processor runs, then
 * the tier picked on auto for a kernel with scalar, SSE2 and AVX2 tiers
 * (as the filters have below AVX-512, which no model of the suite has)
 * and for one with scalar, SSE2 and SSSE3 (as the box loader has), and for
 * each when scalar is asked.  The CPU-model
 * suite runs it under processor models whose answers it knows. */
#include <stdio.h>

#include "../simd.h"

int
main(void)
{
	unsigned wide = SIMD_HAS(0) | SIMD_HAS(1) | SIMD_HAS(3);
	unsigned shuf = SIMD_HAS(0) | SIMD_HAS(1) | SIMD_HAS(2);

	printf("cpu %d, auto %d %d, scalar %d %d\n", simd_cpu(),
	    simd_pick(SIMD_AUTO, wide), simd_pick(SIMD_AUTO, shuf),
	    simd_pick(SIMD_SCALAR, wide), simd_pick(SIMD_SCALAR, shuf));
	return 0;
}
