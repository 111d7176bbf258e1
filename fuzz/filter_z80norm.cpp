/* z80norm in-process on the input, checked against a short model of its
 * rule: every "(" up to the next ")" is an operand, kept when it is one of
 * the four register operands and "()" otherwise; an operand never closed
 * is kept as it stands.  Each input goes through the plain loop and, where
 * the processor has AVX2, through each block kernel and the choice between
 * them. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "filter_feed.h"

int z80norm_run(int argc, char **argv, int in, int out);
extern int z80norm_blocks;


static size_t
model(const uint8_t *d, size_t n, char *w)
{
	static const char *const regs[] = { "(BC)", "(DE)", "(HL)", "(SP)" };
	size_t i = 0, j, k, o = 0;
	int r;

	while (i < n) {
		if (d[i] != '(') {
			w[o++] = (char)d[i++];
			continue;
		}
		for (j = i; j < n && d[j] != ')'; j++)
			;
		if (j == n) {
			memcpy(w + o, d + i, n - i);
			return o + n - i;
		}
		for (r = 0, k = 0; k < 4; k++)
			r |= j - i + 1 == 4 && !memcmp(d + i, regs[k], 4);
		if (r) {
			memcpy(w + o, d + i, 4);
			o += 4;
		} else {
			memcpy(w + o, "()", 2);
			o += 2;
		}
		i = j + 1;
	}
	return o;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *argv[] = { (char *)"z80norm", 0 };
	int wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
	char *got, *want;
	size_t wlen;
	size_t glen;
	int in_fd, k;

	want = (char *)malloc(size + 1);
	wlen = model(data, size, want);
	for (k = 0; k <= (wide ? 3 : 0); k++) {
		z80norm_blocks = k;
		out_reset();
		in_fd = feed(data, size, size ? data[size - 1] : 0);
		z80norm_run(1, argv, in_fd, out_fd);
		close(in_fd);
		got = out_take(&glen);
		if (glen != wlen || memcmp(got, want, wlen))
			abort();
		free(got);
	}
	free(want);
	return 0;
}
