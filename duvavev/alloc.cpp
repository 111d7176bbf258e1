/* Allocation: every block of the library comes from here.  Running out of
 * memory ends the process with a message instead of going on with null;
 * the checks are those of common/alloc.h. */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

#include "duvavev.h"
#include "internal.h"
#include "../common/alloc.h"

void
dv_oom(void)
{
	mem_die("error: out of memory.\n");
}

/* the shared allocator's handler: the library's one line */
static void
mem_out(void)
{
	dv_oom();
}

void *
dv_malloc(size_t n)
{
	return mem_malloc(n);
}

void *
dv_realloc(void *p, size_t n)
{
	return mem_realloc(p, n);
}

void *
dv_grow(void *buf, size_t *cap, size_t need)
{
	size_t want = *cap > INT_MAX / 2 ? (size_t)INT_MAX : *cap * 2;
	void *p;

	/* past an int is past what can be had (no allocation is that big) */
	if (need > INT_MAX)
		need = SIZE_MAX;
	if (want < need)
		want = need;
	for (; want > need; want = need + (want - need) / 2) {
		p = realloc(buf, want);
		if (p) {
			*cap = want;
			return p;
		}
	}
	buf = dv_realloc(buf, need);
	*cap = need;
	return buf;
}

char *
dv_strndup(const char *s, size_t n)
{
	return mem_strndup(s, n);
}

char *
dv_strdup(const char *s)
{
	return mem_strdup(s);
}
