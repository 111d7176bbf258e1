/* Number text: 64-bit integers to and from text in a chosen base.
 *
 * A negative base -b is ordinary positional notation in base b (digits
 * 0 to b-1).  A positive base b is bijective notation (digits 1 to b, no
 * zero digit; ten is written X, eleven to sixteen A to F).  Bases larger
 * than 16 in size give an empty text and read as 0.
 *
 * All arithmetic on the number is done in uint64_t, so sums and products
 * wrap modulo 2^64 without overflowing a signed type. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "varok.h"

#define MAXBASE 16

static const char ord_up[] = "0123456789ABCDEF";
static const char ord_lo[] = "0123456789abcdef";
static const char bij_up[] = "0123456789XABCDEF";
static const char bij_lo[] = "0123456789xabcdef";

/* magnitude m in unary: m ones.  A length that no allocation can hold gives
 * null. */
static char *
unary(uint64_t m, int neg)
{
	size_t n;
	char *p;

	if (m > (uint64_t)(PTRDIFF_MAX - 2))
		return NULL;
	n = (size_t)m + (neg ? 1 : 0);
	p = (char *)mem_malloc(n + 1);
	if (neg)
		p[0] = '-';
	memset(p + (neg ? 1 : 0), '1', (size_t)m);
	p[n] = '\0';
	return p;
}

KEEP char *
tostrdup_(int64_t value, int base)
{
	/* 64 binary digits, the sign and the terminator */
	char buf[2 + 64];
	char *e = buf + sizeof buf, *s = e;
	int ord = base < 0;
	unsigned ub = ord ? 0u - (unsigned)base : (unsigned)base;
	uint64_t m;

	if (ub == 0 || ub > MAXBASE || (ord && ub == 1))
		return mem_strdup("");
	if (value == 0)
		return mem_strdup("0");
	m = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
	if (ub == 1)
		return unary(m, value < 0);
	while (m != 0) {
		unsigned r = ord ? (unsigned)(m % ub) : (unsigned)((m - 1) % ub) + 1;

		*--s = ord ? ord_up[r] : bij_up[r];
		m = (m - r) / ub;
	}
	if (value < 0)
		*--s = '-';
	return mem_strndup(s, (size_t)(e - s));
}

/* value of c among the first n digits of either table, or -1 */
static int
digitval(const char *up, const char *lo, size_t n, char c)
{
	const char *d;

	if ((d = (const char *)memchr(up, c, n)))
		return (int)(d - up);
	if ((d = (const char *)memchr(lo, c, n)))
		return (int)(d - lo);
	return -1;
}

KEEP int
fromstr_base(const char **text)
{
	const char *s = *text;

	if (s[0] != '0' || s[1] == '\0')
		return 10;
	switch (s[1]) {
	case 'b': *text = s + 2; return 2;
	case 'c': *text = s + 2; return 8;
	case 'x': *text = s + 2; return -16;
	case 'h': *text = s + 2; return 16;
	}
	return 10;
}

KEEP int64_t
fromstr_(const char *text, int base)
{
	const char *up, *lo, *p;
	uint64_t sum = 0, weight = 1;
	size_t n;
	unsigned b;

	if (base == 0)
		base = fromstr_base(&text);
	if (base < 0) {
		b = 0u - (unsigned)base;
		up = ord_up;
		lo = ord_lo;
		n = b;
	} else {
		b = (unsigned)base;
		up = bij_up;
		lo = bij_lo;
		n = b + 1;
	}
	if (b > MAXBASE)
		return 0;
	for (p = text + strlen(text); p > text;) {
		int d = digitval(up, lo, n, *--p);

		if (d < 0)
			continue;
		sum += (uint64_t)d * weight;
		weight *= b;
	}
	if (strchr(text, '-'))
		sum = 0 - sum;
	return (int64_t)sum;
}
