/* Every decoder of the separator codecs on hostile text: byte 0 picks the
 * separator of char_sep_unescape, the rest is the text (up to a zero
 * byte for the list decoders, counted for chars_unescape).  No decoded
 * string may be longer than the text. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"

static const char seps[] = ";\t <>'a";

static void
check_charplist(charplist l, size_t len, int at_least)
{
	if (l.len < at_least)
		abort();
	for (int i = 1; i <= l.len; i++) {
		char *s = ((char **)l.items)[i];
		if (!s || strlen(s) > len)
			abort();
	}
	charplist_free(&l);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 4096)
		return 0;
	char sep = seps[data[0] % (sizeof seps - 1)];
	size_t n = size - 1;
	char *text = (char *)malloc(n + 1);
	memcpy(text, data + 1, n);
	text[n] = 0;
	size_t len = strlen(text);

	check_charplist(char_sep_unescape(text, sep), len, 1);
	check_charplist(sp_sep_unescape(text), len, 0);

	plist p = carrot_sep_unescape(text);
	if (p.len < 1 || p.hdr != 0)
		abort();
	for (int i = 0; i < p.len; i++) {
		if (!p.items[i] || strlen((char *)p.items[i]) > len)
			abort();
		free(p.items[i]);
	}
	free(p.items);

	for (char mode = 0; mode <= 1; mode++) {
		int l = (int)n;
		char *d = chars_unescape(text, &l, "\n\t ", "nt_", mode);
		if (l < 0 || l > (int)(n ? n : len))
			abort();
		free(d);
		d = chars_unescape(text, NULL, "\n", NULL, mode);
		free(d);
	}
	free(text);
	return 0;
}
