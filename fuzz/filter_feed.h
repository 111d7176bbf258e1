/* The differential check of the filters: every tier gives the reference's
 * bytes on this input.  A harness runs its filter in-process once on
 * each tier this processor runs (and on each variant of a tier that has
 * more than one kernel), with standard output and error in one memory
 * file, so that the order of messages against output is compared too;
 * every run's bytes must equal those of tier 0.
 *
 * The fuzz harnesses (fuzz/filter_*.cpp) call tiers_agree; a mismatch
 * calls tiers_differ, which aborts unless the program defines its own
 * (filters/tests/tier_replay.cpp, which runs a harness on given inputs
 * for the processor-model suite, counts them instead).
 *
 * The input comes in one of two ways: feed() gives a socket whose reads
 * return the data in pieces, so chunk boundaries fall inside lines,
 * operands and pairs; feed_file() a memory file read from its start. */
#ifndef FILTER_FEED_H
#define FILTER_FEED_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../common/simd.h"
#include "../filters/filters.h"

enum { FEED_PIECES = 48 };

/* A sequenced-packet socket keeps each write a read of its own.  The
 * first pieces are 1 to 8 bytes long, chosen by seed; the rest is one
 * piece. */
static inline int
feed(const uint8_t *data, size_t size, unsigned seed)
{
	int sv[2];
	size_t i = 0, n;
	int k;

	if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv))
		abort();
	for (k = 0; k < FEED_PIECES && i < size; k++) {
		seed = seed * 1103515245u + 12345u;
		n = 1 + (seed >> 16) % 8;
		if (n > size - i)
			n = size - i;
		if (write(sv[1], data + i, n) != (ssize_t)n)
			abort();
		i += n;
	}
	if (i < size && write(sv[1], data + i, size - i) != (ssize_t)(size - i))
		abort();
	close(sv[1]);
	return sv[0];
}

/* the data in a memory file, at its start */
static inline int
feed_file(const uint8_t *data, size_t size, unsigned seed)
{
	int fd = memfd_create("in", 0);

	(void)seed;
	if (fd < 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
		abort();
	return fd;
}

/* the filter's output: an in-memory file, emptied before each run */
static int out_fd = -1;

static inline void
out_reset(void)
{
	if (out_fd < 0)
		out_fd = memfd_create("out", 0);
	if (out_fd < 0 || ftruncate(out_fd, 0))
		abort();
	lseek(out_fd, 0, SEEK_SET);
}

/* what the run wrote, in a new block; its length in *len */
static inline char *
out_take(size_t *len)
{
	off_t n = lseek(out_fd, 0, SEEK_END);
	char *p;

	if (n < 0)
		abort();
	p = (char *)malloc(n + 1);
	if (!p || pread(out_fd, p, n, 0) != n)
		abort();
	*len = (size_t)n;
	return p;
}

/* a filter under the check */
struct TierFilter {
	const char *name;
	int (*run)(int argc, char **argv, int in, int out, int err);
	int *simd;		/* its tier switch */
	const unsigned *tiers;	/* the tiers it has */
	/* the input for one run: feed or feed_file */
	int (*input)(const uint8_t *data, size_t size, unsigned seed);
	/* where a tier has several kernels: how many, and the switch that
	 * takes one (0 is the program's own choice); null for none */
	int (*variants)(int tier);
	int *variant;
};

/* called for a run whose bytes differ from the reference's: aborts,
 * unless the program has one of its own (which defines TIERS_DIFFER_OWN
 * where it includes this) */
#ifdef TIERS_DIFFER_OWN
void tiers_differ(const TierFilter *f, int tier, int variant);
#else
__attribute__((weak)) void
tiers_differ(const TierFilter *f, int tier, int variant)
{
	(void)f;
	(void)tier;
	(void)variant;
	abort();
}
#endif

/* f on the data, with argc and argv, once on each tier this processor
 * runs (and each of its variants), each run's output and messages
 * against tier 0's; the switches are set back afterwards */
static inline void
tiers_agree(const TierFilter *f, int argc, char **argv,
	const uint8_t *data, size_t size)
{
	unsigned seed = size ? data[size - 1] : 0;
	char *want = 0, *got;
	size_t wlen = 0, glen;
	int k, v, nv, in_fd;

	for (k = SIMD_SCALAR; k < SIMD_TIERS; k++) {
		if (simd_pick(k, *f->tiers) != k)
			continue;
		nv = f->variants ? f->variants(k) : 1;
		for (v = 0; v < nv; v++) {
			*f->simd = k;
			if (f->variant)
				*f->variant = v;
			out_reset();
			in_fd = f->input(data, size, seed);
			f->run(argc, argv, in_fd, out_fd, out_fd);
			close(in_fd);
			got = out_take(&glen);
			if (!want) {
				want = got;
				wlen = glen;
				continue;
			}
			if (glen != wlen || memcmp(got, want, wlen))
				tiers_differ(f, k, v);
			free(got);
		}
	}
	free(want);
	*f->simd = SIMD_DEFAULT;
	if (f->variant)
		*f->variant = 0;
}

#endif
