/* Both printable codec pairs must give every byte string back, zero
 * bytes included, and write only printable bytes.  The input starts with
 * a count k (0 to 3) and k plain and k code bytes; a code byte of 0 means
 * "no code table".  Tables the codecs cannot serve (code bytes that are
 * x, slash, backslash, repeated, or unprintable and not the plain byte
 * itself) are skipped. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"

static int
usable(const char *plain, const char *code, int k)
{
	for (int i = 0; i < k; i++) {
		char c = code[i];

		if (!plain[i] || !c || c == 'x' || c == '/' || c == '\\')
			return 0;
		if (get_printable(c) && c != plain[i])
			return 0;
		for (int j = 0; j < i; j++)
			if (code[j] == c)
				return 0;
	}
	return 1;
}

static void
same(char *dec, int len, const uint8_t *in, size_t n)
{
	if ((size_t)len != n || memcmp(dec, in, n))
		abort();
	free(dec);
}

static void
printable_only(const char *s)
{
	for (; *s; s++)
		if (get_printable(*s))
			abort();
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char plain[4] = {0}, code[4] = {0};
	const char *codep = code;
	const char *in;
	size_t n;
	int k, len;
	char *e;

	if (size < 1)
		return 0;
	k = data[0] & 3;
	if (size < 1 + 2 * (size_t)k)
		return 0;
	memcpy(plain, data + 1, k);
	memcpy(code, data + 1 + k, k);
	if (k && !code[0])
		codep = NULL;
	if (!usable(plain, codep ? codep : plain, k))
		return 0;
	in = (const char *)data + 1 + 2 * k;
	n = size - 1 - 2 * k;

	for (char mark = 0; mark < 2; mark++) {
		e = printable_escape(in, (int)n, plain, codep, mark);
		printable_only(e);
		same(printable_unescape(e, &len, plain, codep, mark), len,
			(const uint8_t *)in, n);
		free(e);
	}
	e = printable_backsl_escape(in, (int)n, plain, codep);
	printable_only(e);
	same(printable_backsl_unescape(e, &len, plain, codep), len,
		(const uint8_t *)in, n);
	free(e);
	return 0;
}
