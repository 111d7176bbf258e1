/* Checked allocation.  Header-only, so any program can use it without
 * linking a library of the system.
 *
 * mem_malloc, mem_realloc, mem_strdup and mem_strndup never return null:
 * a request that cannot be met calls mem_out, which the file including
 * this header defines and which does not return.  It says what ran out in
 * the program's own words (mem_die writes a message and ends the process
 * with status 1).  A request for 0 bytes asks for 1, so a block is never
 * null either way. */
#ifndef COMMON_ALLOC_H
#define COMMON_ALLOC_H

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fdio.h"

/* out of memory: defined by the includer, never returns */
[[noreturn]] static void mem_out(void);

/* msg on standard error, as far as it takes it; then status 1 at once */
[[noreturn]] static inline void
mem_die(const char *msg)
{
	(void)fd_write_all(2, msg, strlen(msg));
	_exit(1);
}

static inline void *
mem_malloc(size_t n)
{
	void *p = malloc(n ? n : 1);

	if (!p)
		mem_out();
	return p;
}

static inline void *
mem_realloc(void *p, size_t n)
{
	p = realloc(p, n ? n : 1);
	if (!p)
		mem_out();
	return p;
}

/* at most n bytes of s, up to its terminator, in a new string */
static inline char *
mem_strndup(const char *s, size_t n)
{
	size_t len = strnlen(s, n);
	char *d = (char *)mem_malloc(len + 1);

	memcpy(d, s, len);
	d[len] = 0;
	return d;
}

static inline char *
mem_strdup(const char *s)
{
	return mem_strndup(s, strlen(s));
}

#endif
