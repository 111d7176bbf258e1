/* Allocation: every block of the library comes from here.  Running out of
 * memory ends the process with a message instead of going on with null. */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "duvavev.h"
#include "internal.h"

void
dv_oom(void)
{
	static const char msg[] = "error: out of memory.\n";

	(void)!write(2, msg, sizeof msg - 1);
	_exit(1);
}

void *
dv_malloc(size_t n)
{
	void *p = malloc(n ? n : 1);

	if (!p)
		dv_oom();
	return p;
}

void *
dv_realloc(void *p, size_t n)
{
	p = realloc(p, n ? n : 1);
	if (!p)
		dv_oom();
	return p;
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
	size_t len = strnlen(s, n);
	char *d = (char *)dv_malloc(len + 1);

	memcpy(d, s, len);
	d[len] = 0;
	return d;
}

char *
dv_strdup(const char *s)
{
	return dv_strndup(s, strlen(s));
}
