/* z80norm in-process on the input, through every tier this processor
 * runs (and with AVX2, through each of its three kernels and the choice
 * between them; with AVX-512, through its three and the choice), each
 * output checked byte for byte against the reference tier. */
#include "filter_feed.h"

/* AVX2 and AVX-512 each have their choice and three kernels */
static int
kernels(int tier)
{
	return tier == SIMD_AVX2 || tier == SIMD_AVX512 ? 4 : 1;
}

static const TierFilter z80norm = {
	"z80norm", z80norm_run, &z80norm_simd, &z80norm_tiers, feed,
	kernels, &z80norm_kernel
};

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *argv[] = { (char *)"z80norm", 0 };

	tiers_agree(&z80norm, 1, argv, data, size);
	return 0;
}
