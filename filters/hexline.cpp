/* hexline: turn standard input into a byte stream.
 *
 * The first input byte picks the mode and is itself dropped.  After "["
 * (hex mode) pairs of upper-case hex digits become bytes; CR, LF and ":"
 * between pairs are ignored.  After any other byte (line mode) the text is
 * copied with every line end turned into "?", except a line end right
 * after a ":", which goes away together with the colon.  The output starts
 * with 0xBB and "m" or "l" for the mode.
 *
 * Input is taken in chunks and output written in chunks; everything
 * decoded from a chunk is written before the next read, and before any
 * message, so the streams interleave exactly as with byte-wise I/O.  A
 * failed read or write ends the run with a message and status 1 (fio.h).
 */
#include <emmintrin.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "fio.h"

enum {
	BUFSZ = 1 << 17,
	/* byte classes in hex mode, after the 16 digit values */
	C_SEP = 16,	/* CR, LF, ":" */
	C_BAD = 17,	/* anything else */
};

static const char digits[] = "0123456789ABCDEF";
static const char msg_invalid[] = "hexline: invalid input\n";
static const char msg_boundary[] = "hexline: boundary error\n";

static int out_fd, err_fd;
static unsigned char cls[256];
static unsigned char ibuf[BUFSZ];
static unsigned char obuf[BUFSZ + 2 + 16];
static size_t olen;

static void
flush(void)
{
	fio_write_all(out_fd, obuf, olen);
	olen = 0;
}

/* a message follows everything written before it */
static void
warn(const char *m, size_t n)
{
	flush();
	fio_write_all(err_fd, m, n);
}

static void
init_classes(void)
{
	int i;

	memset(cls, C_BAD, sizeof cls);
	for (i = 0; i < 16; i++)
		cls[(unsigned char)digits[i]] = (unsigned char)i;
	cls[(unsigned char)'\r'] = C_SEP;
	cls[(unsigned char)'\n'] = C_SEP;
	cls[(unsigned char)':'] = C_SEP;
}

/* 16 digits at p, all upper-case hex: the 8 bytes go to o; else 0 */
static int
hex16(const unsigned char *p, unsigned char *o)
{
	__m128i c = _mm_loadu_si128((const __m128i *)p);
	__m128i num = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
		_mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
	__m128i hi = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('A' - 1)),
		_mm_cmplt_epi8(c, _mm_set1_epi8('F' + 1)));
	__m128i v, w;

	if (_mm_movemask_epi8(_mm_or_si128(num, hi)) != 0xFFFF)
		return 0;
	v = _mm_sub_epi8(_mm_sub_epi8(c, _mm_set1_epi8('0')),
		_mm_and_si128(hi, _mm_set1_epi8(7)));
	/* each 16-bit lane holds a pair, the high digit in its low byte */
	w = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), 4),
		_mm_srli_epi16(v, 8));
	_mm_storel_epi64((__m128i *)o, _mm_packus_epi16(w, w));
	return 1;
}

/* hex mode over p..end; *state and *acc carry a pending high digit */
static void
hex_chunk(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc)
{
	unsigned char *o = obuf + olen;
	unsigned a, b, v;

	for (;;) {
		/* whole pairs of digits, the bulk of any input */
		if (!*state) {
			while (end - p >= 16 && hex16(p, o)) {
				p += 16;
				o += 8;
			}
			while (end - p >= 2) {
				a = cls[p[0]];
				b = cls[p[1]];
				if ((a | b) >= 16)
					break;
				*o++ = (unsigned char)(a << 4 | b);
				p += 2;
			}
		}
		if (p >= end)
			break;
		v = cls[*p++];
		if (v >= 16) {
			if (v == C_SEP) {
				if (*state) {
					olen = o - obuf;
					warn(msg_boundary, sizeof msg_boundary - 1);
					o = obuf;
				}
				continue;
			}
			olen = o - obuf;
			warn(msg_invalid, sizeof msg_invalid - 1);
			o = obuf;
			v = 0;
		}
		if (*state)
			*o++ = (unsigned char)(*acc | v);
		else
			*acc = v << 4;
		*state = !*state;
	}
	olen = o - obuf;
}

/* line mode over p..end; *state: the last byte was a colon.  Blocks of
 * 16 plain bytes are copied whole; the output may be written up to 16
 * bytes past its end (obuf has room for that). */
static void
line_chunk(const unsigned char *p, const unsigned char *end, int *state)
{
	const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
	const __m128i colon_v = _mm_set1_epi8(':');
	unsigned char *o = obuf + olen;
	int colon = *state, k, m;
	__m128i c;

	for (;;) {
		if (end - p >= 16) {
			c = _mm_loadu_si128((const __m128i *)p);
			_mm_storeu_si128((__m128i *)o, c);
			m = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(
				_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)),
				_mm_cmpeq_epi8(c, colon_v)));
			k = m ? __builtin_ctz((unsigned)m) : 16;
			if (k) {
				p += k;
				o += k;
				colon = 0;
			}
			if (k == 16)
				continue;
		} else {
			/* the last few bytes */
			while (p < end && cls[*p] != C_SEP) {
				*o++ = *p++;
				colon = 0;
			}
			if (p == end)
				break;
		}
		if (*p++ == ':') {
			colon = 1;
		} else {
			if (!colon)
				*o++ = '?';
			colon = 0;
		}
	}
	*state = colon;
	olen = o - obuf;
}

int
hexline_run(int argc, char **argv, int in, int out, int err)
{
	unsigned char *p;
	unsigned acc = 0;
	int mode = 0;	/* 0 before the first byte, then 'm' or 'l' */
	int state = 0;	/* hex: high digit pending; line: last byte was ":" */
	size_t n;

	(void)argc;
	(void)argv;
	out_fd = out;
	err_fd = err;
	fio_setup("hexline", err);
	olen = 0;
	init_classes();

	while ((n = fio_read_some(in, ibuf, sizeof ibuf)) > 0) {
		p = ibuf;
		if (!mode) {
			mode = *p++ == '[' ? 'm' : 'l';
			obuf[olen++] = 0xBB;
			obuf[olen++] = (unsigned char)mode;
		}
		if (mode == 'm')
			hex_chunk(p, ibuf + n, &state, &acc);
		else
			line_chunk(p, ibuf + n, &state);
		flush();
	}
	return 0;
}

#ifndef FILTER_NO_MAIN
int
main(int argc, char **argv)
{
	return hexline_run(argc, argv, 0, 1, 2);
}
#endif
