/* tablook in-process on the input, once on each tier this processor
 * runs, every tier's result compared with the plain tier's (tier 0, the
 * reference).
 *
 * Input: one byte choosing the arguments (low two bits: query alone,
 * query and "-", query and "x", no arguments), the query up to the first
 * LF, then the table.  Built with tiny buffers, so that lines and CR LF
 * pairs fall across reads and the buffers have to grow. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "../common/simd.h"

int tablook_run(int argc, char **argv, int in, int out, int err);
extern int tablook_simd;
extern const unsigned tablook_tiers;

static int in_fd = -1, out_fd = -1;

static char *
contents(int fd, off_t *len)
{
	char *s;

	*len = lseek(fd, 0, SEEK_END);
	s = (char *)malloc(*len + 1);
	if (*len < 0 || pread(fd, s, *len, 0) != *len)
		abort();
	return s;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char dash[] = "-", other[] = "x", name[] = "tablook";
	const uint8_t *nl;
	char *query, *argv[4], *want = 0, *got;
	size_t qlen;
	off_t wlen = 0, glen;
	int argc, k;

	if (size < 1)
		return 0;
	nl = (const uint8_t *)memchr(data + 1, '\n', size - 1);
	qlen = nl ? (size_t)(nl - data - 1) : size - 1;
	query = strndup((const char *)data + 1, qlen);
	argv[0] = name;
	argv[1] = query;
	argv[2] = (data[0] & 3) == 1 ? dash : other;
	argv[3] = 0;
	argc = (data[0] & 3) == 3 ? 1 : (data[0] & 3) == 0 ? 2 : 3;
	if (argc < 3)
		argv[argc] = 0;
	data += 1 + qlen + (nl != 0);
	size -= 1 + qlen + (nl != 0);

	if (in_fd < 0) {
		in_fd = memfd_create("in", 0);
		out_fd = memfd_create("out", 0);
	}
	if (ftruncate(in_fd, 0) || pwrite(in_fd, data, size, 0) != (ssize_t)size)
		abort();

	for (k = SIMD_SCALAR; k <= SIMD_AVX2; k++) {
		if (simd_pick(k, tablook_tiers) != k)
			continue;
		tablook_simd = k;
		if (ftruncate(out_fd, 0))
			abort();
		lseek(in_fd, 0, SEEK_SET);
		lseek(out_fd, 0, SEEK_SET);
		tablook_run(argc, argv, in_fd, out_fd, out_fd);
		got = contents(out_fd, &glen);
		if (!want) {
			want = got;
			wlen = glen;
			continue;
		}
		if (glen != wlen || memcmp(got, want, wlen))
			abort();
		free(got);
	}
	tablook_simd = SIMD_DEFAULT;
	free(want);
	free(query);
	return 0;
}
