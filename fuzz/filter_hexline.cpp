/* hexline in-process on the input, once on each tier this processor runs,
 * every tier's result compared with the plain tier's (tier 0, the
 * reference).  Standard output and error share one memory file, so the
 * order of messages against output is compared too. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "../common/simd.h"
#include "filter_feed.h"

int hexline_run(int argc, char **argv, int in, int out, int err);
extern int hexline_simd;
extern const unsigned hexline_tiers;

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *argv[] = { (char *)"hexline", 0 };
	char *want = 0, *got;
	size_t wlen = 0, glen;
	int in_fd, k;

	for (k = SIMD_SCALAR; k <= SIMD_AVX2; k++) {
		if (simd_pick(k, hexline_tiers) != k)
			continue;
		hexline_simd = k;
		out_reset();
		in_fd = feed(data, size, size ? data[size - 1] : 0);
		hexline_run(1, argv, in_fd, out_fd, out_fd);
		close(in_fd);
		got = out_take(&glen);
		if (!want) {
			want = got;
			wlen = glen;
			continue;
		}
		if (glen != wlen || memcmp(got, want, wlen))
			abort();
		free(got);
	}
	free(want);
	hexline_simd = SIMD_DEFAULT;
	return 0;
}
