/* Descriptor I/O shared by the filters.  Header-only, so hexline stays
 * free of any library.
 *
 * Every read and write of a filter goes through fio_read_some and
 * fio_write_all.  Neither returns on failure: a read error other than an
 * interrupted call prints "NAME: read error: TEXT", a failed write
 * "NAME: write error: TEXT", on the message descriptor given to
 * fio_setup, and the program exits with status 1.  A descriptor that is
 * non-blocking is waited for with poll, so nothing is lost or dropped.
 * A signal that ends the program (SIGPIPE on a closed pipe) still does. */
#ifndef FIO_H
#define FIO_H

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char *fio_prog = "filter";
static int fio_msg_fd = 2;

/* the program name for messages, and where they go */
static inline void
fio_setup(const char *prog, int msg_fd)
{
	fio_prog = prog;
	fio_msg_fd = msg_fd;
}

/* waits until fd is ready for events; 0, or -1 with errno set */
static inline int
fio_wait(int fd, short events)
{
	struct pollfd p;

	p.fd = fd;
	p.events = events;
	for (;;) {
		if (poll(&p, 1, -1) >= 0)
			return 0;
		if (errno != EINTR)
			return -1;
	}
}

/* after a failed call on fd: 1 when it is to be made again (a signal
 * interrupted it, or fd would block and is now ready for events) */
static inline int
fio_again(int fd, short events)
{
	if (errno == EINTR)
		return 1;
	return (errno == EAGAIN || errno == EWOULDBLOCK) && !fio_wait(fd, events);
}

/* "NAME: WHAT error: TEXT" for errno, as one write; then exit status 1.
 * The message is written as far as the descriptor takes it: there is
 * nowhere left to report a failure of that write. */
[[noreturn]] static inline void
fio_fail(const char *what)
{
	const char *parts[] = { fio_prog, ": ", what, " error: ",
		strerror(errno), "\n" };
	char msg[256];
	size_t n = 0, k, i;
	ssize_t r;

	for (i = 0; i < sizeof parts / sizeof *parts; i++) {
		k = strlen(parts[i]);
		if (k > sizeof msg - 1 - n)
			k = sizeof msg - 1 - n;
		memcpy(msg + n, parts[i], k);
		n += k;
	}
	if (msg[n - 1] != '\n')
		msg[n - 1] = '\n';
	for (i = 0; i < n; ) {
		r = write(fio_msg_fd, msg + i, n - i);
		if (r > 0)
			i += (size_t)r;
		else if (r == 0 || !fio_again(fio_msg_fd, POLLOUT))
			break;
	}
	exit(1);
}

/* writes all of p, going on after short writes, signals and a full
 * non-blocking descriptor */
static inline void
fio_write_all(int fd, const void *p, size_t n)
{
	const char *s = (const char *)p;
	ssize_t r;

	while (n > 0) {
		r = write(fd, s, n);
		if (r < 0) {
			if (fio_again(fd, POLLOUT))
				continue;
			fio_fail("write");
		}
		if (r == 0) {
			errno = EIO;
			fio_fail("write");
		}
		s += r;
		n -= (size_t)r;
	}
}

/* one read of up to n bytes: the count, 0 at the end of the input; waits
 * on a non-blocking descriptor until input or its end comes */
static inline size_t
fio_read_some(int fd, void *p, size_t n)
{
	ssize_t r;

	for (;;) {
		r = read(fd, p, n);
		if (r >= 0)
			return (size_t)r;
		if (!fio_again(fd, POLLIN))
			fio_fail("read");
	}
}

#endif
