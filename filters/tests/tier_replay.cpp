/* A filter's fuzz harness (fuzz/filter_NAME.cpp) as a plain program:
 * each file named on the command line goes through it once, so every
 * tier this processor runs is held against the reference on it
 * (fuzz/filter_feed.h).  The processor-model suite runs it under
 * processors that lack the upper tiers.  Prints a line for each input on
 * which a tier differs, then "N passed, M failed" (one case an input). */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define TIERS_DIFFER_OWN
#include "../../fuzz/filter_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static const char *input_name;
static int differs;

void
tiers_differ(const TierFilter *f, int tier, int variant)
{
	printf("FAIL: %s on %s: tier %s (kernel %d) differs from the "
	    "reference\n", f->name, input_name, simd_name(tier), variant);
	differs = 1;
}

/* the whole of the file at path, in a new block; its length in *len;
 * null if it cannot be read */
static uint8_t *
contents(const char *path, size_t *len)
{
	uint8_t *p = 0, *q;
	size_t n = 0, cap = 0;
	ssize_t r = 1;
	int fd = open(path, O_RDONLY);

	if (fd < 0)
		return 0;
	while (r > 0) {
		if (n == cap) {
			cap = cap ? 2 * cap : 4096;
			if (!(q = (uint8_t *)realloc(p, cap))) {
				r = -1;
				break;
			}
			p = q;
		}
		r = read(fd, p + n, cap - n);
		if (r > 0)
			n += (size_t)r;
	}
	close(fd);
	if (r < 0) {
		free(p);
		return 0;
	}
	*len = n;
	return p;
}

int
main(int argc, char **argv)
{
	int i, pass = 0, fail = 0;
	uint8_t *data;
	size_t len;

	for (i = 1; i < argc; i++) {
		input_name = argv[i];
		if (!(data = contents(argv[i], &len))) {
			printf("FAIL: %s: cannot be read\n", argv[i]);
			fail++;
			continue;
		}
		differs = 0;
		LLVMFuzzerTestOneInput(data, len);
		free(data);
		if (differs)
			fail++;
		else
			pass++;
	}
	printf("%d passed, %d failed\n", pass, fail);
	return fail != 0;
}
