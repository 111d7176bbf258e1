/* tablook in-process on the input, checked against the lookup done the
 * plain way: readline_dup a byte at a time, cut for every column, the
 * level keys compared anew for every row.
 *
 * Input: one byte choosing the arguments (low two bits: query alone,
 * query and "-", query and "x", no arguments), the query up to the first
 * LF, then the table.  Built with tiny buffers, so that lines and CR LF
 * pairs fall across reads and the buffers have to grow.  Each input goes
 * through the plain loop and, where the processor has AVX2, the skimming
 * of complete lines. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "duvavev.h"

int tablook_run(int argc, char **argv, int in, int out, int err);
extern int tablook_wide;

static int in_fd = -1, out_a = -1, out_b = -1;

/* column col of line, trimmed, as a new string */
static char *
cell(const char *line, int col)
{
	char *c = cut(line, col, '\t');
	char *s;

	if (!c)
		return strdup("");
	for (s = c; *s == ' '; s++)
		;
	if (*s == '-')
		s++;
	memmove(c, s, strlen(s) + 1);
	return c;
}

static void
reference(int argc, char **argv, int in, int out)
{
	char state[2] = { 0, 0 };
	char **keys = 0, **vals = 0, *line, *c3, *k, *v;
	int depth = 0, kc = 1, vc = 2, ok, i;
	const char *q;
	size_t pos, l;

	if (argc < 2)
		return;
	q = argv[1];
	if (argc > 2 && argv[2][0] == '-') {
		kc = 2;
		vc = 1;
	}
	while ((line = readline_dup(in, state))) {
		c3 = cut(line, 3, '\t');
		if (c3 && c3[0] == '{') {
			keys = (char **)realloc(keys, (depth + 1) * sizeof *keys);
			vals = (char **)realloc(vals, (depth + 1) * sizeof *vals);
			keys[depth] = cell(line, kc);
			vals[depth] = cell(line, vc);
			depth++;
		} else if (c3 && c3[0] == '}') {
			if (depth) {
				depth--;
				free(keys[depth]);
				free(vals[depth]);
			} else {
				dprintf(out, "error: extra closing delim. found\n");
			}
		} else {
			ok = 1;
			pos = 0;
			for (i = 0; i < depth && ok; i++) {
				l = strlen(keys[i]);
				ok = !strncmp(q + pos, keys[i], l);
				pos += l;
			}
			k = cell(line, kc);
			if (ok && !strcmp(k, q + pos)) {
				v = cell(line, vc);
				for (i = 0; i < depth; i++)
					dprintf(out, "%s", vals[i]);
				dprintf(out, "%s\n", v);
				free(v);
			}
			free(k);
		}
		free(c3);
		free(line);
	}
	while (depth--) {
		free(keys[depth]);
		free(vals[depth]);
	}
	free(keys);
	free(vals);
}

static char *
contents(int fd, off_t *len)
{
	char *s;

	*len = lseek(fd, 0, SEEK_END);
	s = (char *)malloc(*len + 1);
	if (*len < 0 || pread(fd, s, *len, 0) != *len)
		abort();
	return s;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char dash[] = "-", other[] = "x", name[] = "tablook";
	const uint8_t *nl;
	char *query, *argv[4], *a, *b;
	size_t qlen;
	off_t alen, blen;
	int argc, k;
	int wide = __builtin_cpu_supports("avx2") != 0;

	if (size < 1)
		return 0;
	nl = (const uint8_t *)memchr(data + 1, '\n', size - 1);
	qlen = nl ? (size_t)(nl - data - 1) : size - 1;
	query = strndup((const char *)data + 1, qlen);
	argv[0] = name;
	argv[1] = query;
	argv[2] = (data[0] & 3) == 1 ? dash : other;
	argv[3] = 0;
	argc = (data[0] & 3) == 3 ? 1 : (data[0] & 3) == 0 ? 2 : 3;
	if (argc < 3)
		argv[argc] = 0;
	data += 1 + qlen + (nl != 0);
	size -= 1 + qlen + (nl != 0);

	if (in_fd < 0) {
		in_fd = memfd_create("in", 0);
		out_a = memfd_create("a", 0);
		out_b = memfd_create("b", 0);
	}
	if (ftruncate(in_fd, 0) || ftruncate(out_b, 0) ||
	    pwrite(in_fd, data, size, 0) != (ssize_t)size)
		abort();
	lseek(in_fd, 0, SEEK_SET);
	lseek(out_b, 0, SEEK_SET);
	reference(argc, argv, in_fd, out_b);
	b = contents(out_b, &blen);

	for (k = 0; k <= wide; k++) {
		tablook_wide = k;
		if (ftruncate(out_a, 0))
			abort();
		lseek(in_fd, 0, SEEK_SET);
		lseek(out_a, 0, SEEK_SET);
		tablook_run(argc, argv, in_fd, out_a, out_a);
		a = contents(out_a, &alen);
		if (alen != blen || memcmp(a, b, alen))
			abort();
		free(a);
	}
	free(b);
	free(query);
	return 0;
}
