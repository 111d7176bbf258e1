/* Allocation for the whole program: every block comes from here, and a
 * request that cannot be met ends the process with a message and status
 * 1 instead of returning null (the checks of common/alloc.h). */
#include "varok.h"
#include "../common/alloc.h"

static void
mem_out(void)
{
	mem_die("varok: out of memory\n");
}

void *
v_malloc(size_t n)
{
	return mem_malloc(n);
}

void *
v_realloc(void *p, size_t n)
{
	return mem_realloc(p, n);
}

char *
v_strndup(const char *s, size_t n)
{
	return mem_strndup(s, n);
}

char *
v_strdup(const char *s)
{
	return mem_strdup(s);
}
