/* Descriptor I/O shared by the filters: whole writes and reads that go on
 * after a signal.  Header-only, so hexline stays free of any library. */
#ifndef FIO_H
#define FIO_H

#include <errno.h>
#include <stddef.h>
#include <unistd.h>

/* write all of p, going on after short writes; an error ends the attempt */
static inline void
put(int fd, const void *p, size_t n)
{
	const char *s = (const char *)p;
	ssize_t r;

	while (n > 0) {
		r = write(fd, s, n);
		if (r < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		s += r;
		n -= (size_t)r;
	}
}

/* one read, retried when a signal interrupts it */
static inline ssize_t
get(int fd, void *p, size_t n)
{
	ssize_t r;

	do
		r = read(fd, p, n);
	while (r < 0 && errno == EINTR);
	return r;
}

#endif
