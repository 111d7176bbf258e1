/* pairview's field readers on any byte stream, checked against a model:
 * the first input byte is a pattern of reads (bit set: a string, clear:
 * an int, one bit per read, round and round); for every read the model
 * says the value, how far the stream has been consumed, or that the input
 * ends inside the field (the reader must then end the process, here a
 * jump back).  A string's text is what lies between its last 512-byte
 * wrap and its first terminator, cut at a zero byte. */
#include "pairview_run.h"

static int in_fd = -1;
static const uint8_t *in;
static size_t inn, at, step;
static int expect_end;

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	in_fd = memfd_create("pairview-fields", 0);
	return 0;
}

/* the string at the model's position: returns its size on the wire, or 0
 * when the input ends inside it; the expected text goes to want */
static size_t
model_str(char *want)
{
	size_t t, size, from, n;

	for (t = at; t < inn && in[t] != '\r' && in[t] != '\n'; t++)
		;
	if (t == inn)
		return 0;
	size = ((t - at) / 8 + 1) * 8;
	if (at + size > inn)
		return 0;
	from = at + (t - at) / 512 * 512;
	n = t - from;
	memcpy(want, in + from, n);
	want[n] = 0;
	return size;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char want[513];
	static unsigned pattern;
	size_t k;
	int v;

	if (size == 0)
		return 0;
	pattern = data[0];
	in = data + 1;
	inn = size - 1;
	if (ftruncate(in_fd, 0) < 0 || pwrite(in_fd, in, inn, 0) != (ssize_t)inn ||
	    lseek(in_fd, 0, SEEK_SET) != 0)
		abort();
	fdin = in_fd;
	at = 0;

	for (step = 0;; step++) {
		if (setjmp(run_end) != 0) {
			if (!expect_end)
				abort();	/* ended where the model reads on */
			break;
		}
		if (pattern >> (step % 8) & 1) {
			k = model_str(want);
			expect_end = k == 0;
			const char *got = read_str();
			if (expect_end || strcmp(got, want) != 0)
				abort();
			at += k;
		} else {
			expect_end = inn - at < 4;
			v = read_int();
			if (expect_end || (unsigned)v != ((unsigned)in[at] |
			    (unsigned)in[at + 1] << 8 | (unsigned)in[at + 2] << 16 |
			    (unsigned)in[at + 3] << 24))
				abort();
			at += 4;
		}
		if (lseek(in_fd, 0, SEEK_CUR) != (off_t)at)
			abort();	/* read past the field */
	}
	return 0;
}
