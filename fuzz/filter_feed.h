/* Input for a filter harness: a descriptor whose reads return the data in
 * pieces, so chunk boundaries fall inside lines, operands and pairs.  A
 * sequenced-packet socket keeps each write a read of its own.  The first
 * pieces are 1 to 8 bytes long, chosen by seed; the rest is one piece.
 * The output goes to an in-memory file, read back with out_take. */
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

enum { FEED_PIECES = 48 };

static int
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

/* the filter's output: an in-memory file, emptied before each run */
static int out_fd = -1;

static void
out_reset(void)
{
	if (out_fd < 0)
		out_fd = memfd_create("out", 0);
	if (ftruncate(out_fd, 0))
		abort();
	lseek(out_fd, 0, SEEK_SET);
}

/* what the run wrote, in a new block; its length in *len */
static char *
out_take(size_t *len)
{
	off_t n = lseek(out_fd, 0, SEEK_END);
	char *p;

	if (n < 0)
		abort();
	p = (char *)malloc(n + 1);
	if (pread(out_fd, p, n, 0) != n)
		abort();
	*len = (size_t)n;
	return p;
}
