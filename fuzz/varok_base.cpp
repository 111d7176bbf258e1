/* Number text: any text in any base reads without fault, the prefix
 * reader stays inside the text, and every value written in a base with a
 * notation reads back as itself.
 *
 * Input: byte 0 picks the base (a signed byte, so bases past 16 in size
 * come up too), the rest is the text; when at least eight bytes follow,
 * they are also a value for the write/read round trip. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "varok.h"

static bool
valid_digits(const char *s, int base)
{
	const char *digits = base < 0 ? "0123456789ABCDEF" : "123456789XABCDEF";
	size_t n = base < 0 ? (size_t)-base : (size_t)base;

	if (strcmp(s, "0") == 0)
		return true;
	if (*s == '-')
		s++;
	if (!*s)
		return false;
	for (; *s; s++)
		if (!memchr(digits, *s, n))
			return false;
	return true;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *text, *s;
	const char *p;
	int base, b;
	int64_t v;

	if (size < 1)
		return 0;
	base = (int8_t)data[0];
	text = (char *)malloc(size);
	memcpy(text, data + 1, size - 1);
	text[size - 1] = '\0';

	p = text;
	b = fromstr_base(&p);
	if (p == text) {
		if (b != 10)
			abort();
	} else if (p != text + 2 || text[0] != '0' || !strchr("bcxh", text[1]) ||
	    text[1] == '\0') {
		abort();
	}
	v = fromstr_(text, base);
	if ((base > 16 || base < -16) && v != 0)
		abort();
	(void)fromstr_(text, 0);

	if (size >= 9) {
		memcpy(&v, data + 1, sizeof v);
		b = base % 17;		/* -16 .. 16 */
		if (b == 1 && (v > 1000 || v < -1000))
			v %= 1000;
		s = tostrdup_(v, b);
		if (!s)
			abort();
		if (b == 0 || b == -1) {
			if (*s)
				abort();
		} else if (!valid_digits(s, b) || fromstr_(s, b) != v) {
			abort();
		}
		free(s);
	}
	free(text);
	return 0;
}
