/* z80norm in-process on the input, through every tier this processor
 * runs (and with AVX2, through each block kernel and the choice between
 * them), each output checked byte for byte against the reference tier. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../common/simd.h"
#include "filter_feed.h"

int z80norm_run(int argc, char **argv, int in, int out);
extern int z80norm_simd, z80norm_kernel;
extern const unsigned z80norm_tiers;

static char *
run(const uint8_t *data, size_t size, int tier, int kernel, size_t *len)
{
	char *argv[] = { (char *)"z80norm", 0 };
	int in_fd;

	z80norm_simd = tier;
	z80norm_kernel = kernel;
	out_reset();
	in_fd = feed(data, size, size ? data[size - 1] : 0);
	z80norm_run(1, argv, in_fd, out_fd);
	close(in_fd);
	return out_take(len);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *got, *want;
	size_t glen, wlen;
	int k, kernel;

	want = run(data, size, SIMD_SCALAR, 0, &wlen);
	for (k = SIMD_SSE2; k <= SIMD_AVX2; k++) {
		if (simd_pick(k, z80norm_tiers) != k)
			continue;
		for (kernel = 0; kernel <= (k == SIMD_AVX2 ? 2 : 0); kernel++) {
			got = run(data, size, k, kernel, &glen);
			if (glen != wlen || memcmp(got, want, wlen))
				abort();
			free(got);
		}
	}
	free(want);
	return 0;
}
