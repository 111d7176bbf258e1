/* Path normalisation on hostile text (up to a zero byte).  Checked: the
 * result never grows, has no empty, "." or ".." components, keeps an
 * absolute path absolute, and is left alone by a second pass; abspath
 * always gives an absolute path.  The other string-only path functions
 * run on it too. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"

static char *
dup(const char *s)
{
	size_t n = strlen(s);
	char *d = (char *)malloc(n + 1);

	memcpy(d, s, n + 1);
	return d;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 4096)
		return 0;
	char *in = (char *)malloc(size + 1);
	memcpy(in, data, size);
	in[size] = 0;

	char *p = normpath(dup(in));
	size_t len = strlen(p);
	if (len > strlen(in))
		abort();
	if (len && (p[0] == '/') != (in[0] == '/'))
		abort();
	/* components: none empty (but a trailing slash), "." or ".." */
	for (char *c = p + (p[0] == '/'); *c;) {
		char *e = strchr(c, '/');
		size_t k = e ? (size_t)(e - c) : strlen(c);
		if (k == 0 && !(len == 1 && p[0] == '/'))
			abort();
		if ((k == 1 && c[0] == '.') || (k == 2 && c[0] == '.' && c[1] == '.'))
			abort();
		if (!e)
			break;
		c = e + 1;
	}
	char *q = normpath(dup(p));
	if (strcmp(p, q) != 0)
		abort();
	free(q);
	free(p);

	p = abspath("/base/dir", dup(in));
	if (p[0] != '/')
		abort();
	if (in[0] != '/') {
		q = normpath(dup(p));
		if (strcmp(p, q) != 0)
			abort();
		free(q);
	}
	free(p);
	p = abspath("/", dup(in));
	if (p[0] != '/')
		abort();
	free(p);

	free(dirname_safe(dup(in)));
	free(basename_safe(dup(in)));
	free(nextto(in, "x"));
	free(add_ext(dup(in), ".e"));
	free(in);
	return 0;
}
