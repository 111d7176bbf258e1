/* Descriptor I/O shared by the filters.  Header-only, so hexline stays
 * free of any library.
 *
 * Every read and write of a filter goes through fio_read_some and
 * fio_write_all.  Neither returns on failure: a read error other than an
 * interrupted call prints "NAME: read error: TEXT", a failed write
 * "NAME: write error: TEXT", on the message descriptor given to
 * fio_setup, and the program exits with status 1.  Calls that are
 * interrupted or would block are made again as common/fdio.h makes them,
 * so nothing is lost or dropped on a descriptor that does not block.  A
 * signal that ends the program (SIGPIPE on a closed pipe) still does. */
#ifndef FIO_H
#define FIO_H

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../common/fdio.h"

static const char *fio_prog = "filter";
static int fio_msg_fd = 2;

/* the program name for messages, and where they go */
static inline void
fio_setup(const char *prog, int msg_fd)
{
	fio_prog = prog;
	fio_msg_fd = msg_fd;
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

	for (i = 0; i < sizeof parts / sizeof *parts; i++) {
		k = strlen(parts[i]);
		if (k > sizeof msg - 1 - n)
			k = sizeof msg - 1 - n;
		memcpy(msg + n, parts[i], k);
		n += k;
	}
	if (msg[n - 1] != '\n')
		msg[n - 1] = '\n';
	(void)fd_write_all(fio_msg_fd, msg, n);
	exit(1);
}

/* writes all of p, going on after short writes, signals and a full
 * non-blocking descriptor */
static inline void
fio_write_all(int fd, const void *p, size_t n)
{
	if (fd_write_all(fd, p, n) < 0)
		fio_fail("write");
}

/* one read of up to n bytes: the count, 0 at the end of the input; waits
 * on a non-blocking descriptor until input or its end comes */
static inline size_t
fio_read_some(int fd, void *p, size_t n)
{
	ssize_t r = fd_read(fd, p, n);

	if (r < 0)
		fio_fail("read");
	return (size_t)r;
}

#endif
