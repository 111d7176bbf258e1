/* Allocation for the whole program: every block comes from here, and a
 * request that cannot be met ends the process with a message and status
 * 1 instead of returning null. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "varok.h"

static void
oom(void)
{
	static const char msg[] = "varok: out of memory\n";

	(void)!write(2, msg, sizeof msg - 1);
	_exit(1);
}

void *
v_malloc(size_t n)
{
	void *p = malloc(n ? n : 1);

	if (!p)
		oom();
	return p;
}

void *
v_realloc(void *p, size_t n)
{
	p = realloc(p, n ? n : 1);
	if (!p)
		oom();
	return p;
}

char *
v_strndup(const char *s, size_t n)
{
	size_t len = strnlen(s, n);
	char *p = (char *)v_malloc(len + 1);

	memcpy(p, s, len);
	p[len] = '\0';
	return p;
}

char *
v_strdup(const char *s)
{
	return v_strndup(s, strlen(s));
}
