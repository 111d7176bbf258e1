/* Descriptor calls made again.  Header-only, so any program can use it
 * without linking a library of the system.
 *
 * A read or write that fails with EINTR was interrupted by a signal before
 * it moved a byte, and one that fails with EAGAIN or EWOULDBLOCK met a
 * descriptor that does not block and is not ready: neither says anything
 * about the descriptor, and the same call is to be made again.  fd_read,
 * fd_write and fd_write_all make it again at once after a signal and, on
 * a descriptor that would block, once poll says it is ready, so such a
 * descriptor gives and takes the same bytes as a blocking one.  A program
 * that must not wait (an event loop) tests errno with fd_would_block or
 * fd_transient instead.  A signal that ends the program still does. */
#ifndef COMMON_FDIO_H
#define COMMON_FDIO_H

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <unistd.h>

/* after a failed call: the descriptor does not block and is not ready */
static inline int
fd_would_block(void)
{
	return errno == EAGAIN || errno == EWOULDBLOCK;
}

/* after a failed call: nothing is wrong, it may be made again later */
static inline int
fd_transient(void)
{
	return errno == EINTR || fd_would_block();
}

/* Waits until fd is ready for events (POLLIN, POLLOUT), for ms
 * milliseconds at most, or without limit when ms is negative.  1 ready,
 * 0 the time ran out, -1 a failure (errno set).  A wait without limit
 * that a signal interrupts goes on; one with a limit ends as if its time
 * had run out, so signals that come often cannot hold it up for ever. */
static inline int
fd_wait(int fd, short events, int ms)
{
	struct pollfd p;
	int r;

	p.fd = fd;
	p.events = events;
	p.revents = 0;
	while ((r = poll(&p, 1, ms)) < 0) {
		if (errno != EINTR)
			return -1;
		if (ms >= 0)
			return 0;
	}
	return r > 0;
}

/* after a failed call on fd: 1 when it is to be made again now (a signal
 * interrupted it, or fd would block and is now ready for events) */
static inline int
fd_again(int fd, short events)
{
	if (errno == EINTR)
		return 1;
	return fd_would_block() && fd_wait(fd, events, -1) > 0;
}

/* one read of up to n bytes: the count, 0 at the end of the input, -1 on
 * an error (errno set) */
static inline ssize_t
fd_read(int fd, void *p, size_t n)
{
	ssize_t r;

	while ((r = read(fd, p, n)) < 0)
		if (!fd_again(fd, POLLIN))
			return -1;
	return r;
}

/* one write of up to n bytes: the count taken, -1 on an error (errno
 * set) */
static inline ssize_t
fd_write(int fd, const void *p, size_t n)
{
	ssize_t r;

	while ((r = write(fd, p, n)) < 0)
		if (!fd_again(fd, POLLOUT))
			return -1;
	return r;
}

/* all n bytes at p, going on after short writes: 0, or -1 on an error or
 * a write that took nothing (errno EIO then) */
static inline int
fd_write_all(int fd, const void *p, size_t n)
{
	const char *s = (const char *)p;
	ssize_t r;

	while (n > 0) {
		r = fd_write(fd, s, n);
		if (r < 0)
			return -1;
		if (r == 0) {
			errno = EIO;
			return -1;
		}
		s += r;
		n -= (size_t)r;
	}
	return 0;
}

#endif
