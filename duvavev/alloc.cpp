/* Allocation: every block of the library comes from here.  Running out of
 * memory ends the process with a message instead of going on with null. */
#include <stdlib.h>
#include <unistd.h>

#include "duvavev.h"

static void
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
