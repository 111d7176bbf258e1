/* hexline in-process on the input, checked against a byte-by-byte model
 * of its rule.  Standard output and error share one memory file, so the
 * order of messages against output is checked too.  Each input goes
 * through the plain loops and, where the processor has AVX2, the wide
 * ones. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "filter_feed.h"

int hexline_run(int argc, char **argv, int in, int out, int err);
extern int hexline_wide;

static char *want;
static size_t wlen;

static void
add(const char *s, size_t n)
{
	memcpy(want + wlen, s, n);
	wlen += n;
}

/* what hexline must write, messages in their places */
static void
model(const uint8_t *d, size_t n)
{
	static const char inv[] = "hexline: invalid input\n";
	static const char bnd[] = "hexline: boundary error\n";
	static const char hexd[] = "0123456789ABCDEF";
	int pending = 0, colon = 0;
	unsigned acc = 0, v;
	size_t i;
	const char *p;
	char c;

	wlen = 0;
	if (!n)
		return;
	if (d[0] == '[') {
		add("\xbbm", 2);
		for (i = 1; i < n; i++) {
			if (d[i] == '\r' || d[i] == '\n' || d[i] == ':') {
				if (pending)
					add(bnd, sizeof bnd - 1);
				continue;
			}
			p = d[i] ? strchr(hexd, d[i]) : 0;
			if (!p)
				add(inv, sizeof inv - 1);
			v = p ? (unsigned)(p - hexd) : 0;
			if (pending) {
				c = (char)(acc | v);
				add(&c, 1);
			} else {
				acc = v << 4;
			}
			pending = !pending;
		}
	} else {
		add("\xbbl", 2);
		for (i = 1; i < n; i++) {
			if (d[i] == '\r' || d[i] == '\n') {
				if (!colon)
					add("?", 1);
				colon = 0;
			} else if (d[i] == ':') {
				colon = 1;
			} else {
				add((const char *)d + i, 1);
				colon = 0;
			}
		}
	}
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *argv[] = { (char *)"hexline", 0 };
	int wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
	char *got;
	size_t glen;
	int in_fd, k;

	want = (char *)malloc(2 + size * 24 + 1);
	model(data, size);
	for (k = 0; k <= wide; k++) {
		hexline_wide = k;
		out_reset();
		in_fd = feed(data, size, size ? data[size - 1] : 0);
		hexline_run(1, argv, in_fd, out_fd, out_fd);
		close(in_fd);
		got = out_take(&glen);
		if (glen != wlen || memcmp(got, want, wlen))
			abort();
		free(got);
	}
	free(want);
	return 0;
}
