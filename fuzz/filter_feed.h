/* Input for a filter harness: a descriptor whose reads return the data in
 * pieces, so chunk boundaries fall inside lines, operands and pairs.  A
 * sequenced-packet socket keeps each write a read of its own.  The first
 * pieces are 1 to 8 bytes long, chosen by seed; the rest is one piece. */
#include <stdint.h>
#include <stdlib.h>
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
