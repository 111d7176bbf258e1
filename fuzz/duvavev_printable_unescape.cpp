/* The printable decoders over any text.  The first input byte picks the
 * tables and the drop-slash flag; the rest is the text, which the
 * decoders read up to its first zero byte. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"

static const char *const tabs[][2] = {
	{NULL, NULL}, {"\n\t", "nt"}, {"\001\177", NULL}, {" ", "_"},
	{"/\\", "sb"}, {"\n\t", "n"},
};

static void
check(char *r, int len)
{
	/* the reported length must be the block's, terminator after it */
	if (len < 0 || r[len] != 0)
		abort();
	free(r);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const char *plain, *code;
	char *text, *r;
	int len = -1;

	if (size < 1)
		return 0;
	plain = tabs[data[0] % 6][0];
	code = tabs[data[0] % 6][1];
	text = (char *)malloc(size);
	memcpy(text, data + 1, size - 1);
	text[size - 1] = 0;

	r = printable_unescape(text, &len, plain, code, data[0] & 0x80);
	check(r, len);
	r = printable_backsl_unescape(text, &len, plain, code);
	check(r, len);
	free(text);
	return 0;
}
