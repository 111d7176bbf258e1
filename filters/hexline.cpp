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
 *
 * Where the processor has AVX2, hex mode decodes 32 digits at a time,
 * and lines of up to 64 digits like the one before a line at a time;
 * whatever else comes (a message, a digit pending before a line end) goes
 * through the plain loop byte by byte, so the results are the same.
 */
#include <emmintrin.h>
#include <errno.h>
#include <immintrin.h>
#include <string.h>
#include <unistd.h>

#include "fio.h"

#define AVX2 __attribute__((target("avx2,bmi")))

enum {
	BUFSZ = 1 << 17,
	SLACK = 64,	/* the AVX2 loops read this far past the input */
	/* byte classes in hex mode, after the 16 digit values */
	C_SEP = 16,	/* CR, LF, ":" */
	C_BAD = 17,	/* anything else */
};

static const char digits[] = "0123456789ABCDEF";
static const char msg_invalid[] = "hexline: invalid input\n";
static const char msg_boundary[] = "hexline: boundary error\n";

static int out_fd, err_fd;
static unsigned char cls[256];
static unsigned char ibuf[BUFSZ + SLACK] __attribute__((aligned(64)));
static unsigned char obuf[BUFSZ + 2 + SLACK] __attribute__((aligned(64)));

/* 1: the AVX2 loops, 0: the plain ones only, -1: decide by the processor
 * at the next run (a test may set it, to compare the two) */
int hexline_wide = -1;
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

/* Hex digits by their two nibbles.  The high nibble's entry is what to
 * add to the byte for the digit's value ("0" - "9" and "A" - "F" to 0 -
 * 15), and it shares a bit with the low nibble's entry where the two make
 * a digit: bit 4 for "0" to "9", bit 0 for "A" to "F".  Bytes from 0x80
 * have no low entry (the shuffle gives 0), so they are no digits. */
#define REP2(...) __VA_ARGS__, __VA_ARGS__
static const unsigned char nib_lo[32] __attribute__((aligned(32))) = {
	REP2(0x10, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x10,
		0x10, 0x10, 0, 0, 0, 0, 0, 0)
};
static const unsigned char nib_hi[32] __attribute__((aligned(32))) = {
	REP2(0, 0, 0, 0x100 - '0', 0x100 - 'A' + 10, 0, 0, 0,
		0, 0, 0, 0, 0, 0, 0, 0)
};

/* The 32 bytes at x as hex digits: their values (the other bytes
 * anything), and in *cl a byte for each, zero where it is no digit */
AVX2 static inline __attribute__((always_inline)) __m256i
digits32(__m256i x, __m256i *cl)
{
	__m256i h = _mm256_shuffle_epi8(
		_mm256_load_si256((const __m256i *)nib_hi),
		_mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F)));

	*cl = _mm256_and_si256(h, _mm256_shuffle_epi8(
		_mm256_load_si256((const __m256i *)nib_lo), x));
	return _mm256_add_epi8(x, h);
}

/* a bit for each of the 32 bytes that is a digit */
AVX2 static inline __attribute__((always_inline)) unsigned
digit_bits(__m256i cl)
{
	return ~(unsigned)_mm256_movemask_epi8(
		_mm256_cmpeq_epi8(cl, _mm256_setzero_si256()));
}

/* The 16 bytes at a and the 16 at b as one vector */
AVX2 static inline __attribute__((always_inline)) __m256i
load2x16(const unsigned char *a, const unsigned char *b)
{
	return _mm256_inserti128_si256(_mm256_castsi128_si256(
		_mm_loadu_si128((const __m128i *)a)),
		_mm_loadu_si128((const __m128i *)b), 1);
}

/* The digit values of the 64 bytes from p, taken as load2x16(p, p + 32)
 * and load2x16(p + 16, p + 48), to the 32 bytes they make, at o */
AVX2 static inline __attribute__((always_inline)) void
pairs64(__m256i v0, __m256i v1, unsigned char *o)
{
	const __m256i k = _mm256_set1_epi16(0x0110);

	_mm256_storeu_si256((__m256i *)o, _mm256_packus_epi16(
		_mm256_maddubs_epi16(v0, k), _mm256_maddubs_epi16(v1, k)));
}

/* 32 digit values to the 16 bytes they make, at o */
AVX2 static inline __attribute__((always_inline)) void
pairs32(__m256i v, unsigned char *o)
{
	__m256i w = _mm256_maddubs_epi16(v, _mm256_set1_epi16(0x0110));

	w = _mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0xD8);
	_mm_storeu_si128((__m128i *)o, _mm256_castsi256_si128(w));
}

/* From *p, lines of n digits (n even, 2 to 64) each followed by the same
 * m line ends or colons (1 or 2) as the line before *p, to *o; stops at
 * the first line that is not like that, at 66 bytes from end.  Each line
 * is decoded first (64 bytes, whatever its length; the store runs past
 * the output) and checked after, so where the next one begins does not
 * wait for the check.  Made for each line end of 64-digit lines and for
 * the rest. */
AVX2 static inline __attribute__((always_inline)) void
lines_of(const unsigned char **pp, const unsigned char *end, unsigned n,
	unsigned m, unsigned char **op)
{
	const unsigned char *p = *pp;
	unsigned char *o = *op;
	unsigned short sep, sm = m > 1 ? 0xFFFF : 0xFF, t;
	unsigned bad, i;
	unsigned char dc[64];
	__m256i c0, c1, v0, v1, x0, x1, d0, d1;

	memcpy(&sep, p - m, 2);
	sep &= sm;
	/* the bytes past the line count as digits */
	for (i = 0; i < 64; i++)
		dc[i] = i < n ? 0 : 0xFF;
	d0 = load2x16(dc, dc + 32);
	d1 = load2x16(dc + 16, dc + 48);
	while (end - p >= 66) {
		x0 = load2x16(p, p + 32);
		x1 = load2x16(p + 16, p + 48);
		v0 = digits32(x0, &c0);
		v1 = digits32(x1, &c1);
		pairs64(v0, v1, o);
		if (n < 64) {
			c0 = _mm256_or_si256(c0, d0);
			c1 = _mm256_or_si256(c1, d1);
		}
		bad = ~digit_bits(_mm256_min_epu8(c0, c1));
		memcpy(&t, p + n, 2);
		bad |= (t & sm) ^ sep;
		if (bad)
			break;
		o += n / 2;
		p += n + m;
	}
	*pp = p;
	*op = o;
}

AVX2 static void
lines(const unsigned char **pp, const unsigned char *end, unsigned n,
	unsigned m, unsigned char **op)
{
	if (n == 64 && m == 1)
		lines_of(pp, end, 64, 1, op);
	else if (n == 64)
		lines_of(pp, end, 64, 2, op);
	else if (m == 1)
		lines_of(pp, end, n, 1, op);
	else
		lines_of(pp, end, n, 2, op);
}

/* Hex mode over p..end with AVX2: runs of digit pairs 32 digits at a
 * time (the part of a run short of 32 too, its store running past the
 * output), a line end or colon between pairs passed over; every other
 * byte goes through the plain loop.  Once a line of up to 64 digits has
 * been seen, the lines after it are taken to be like it (lines()). */
AVX2 static void
hex_wide(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc)
{
	const unsigned char *line = 0;	/* where the line began */
	unsigned char *o;
	unsigned ok, k, n = 0, m = 0;
	__m256i v, cl;

	/* a digit pending from the chunk before */
	for (; p < end && *state; p++)
		hex_chunk(p, p + 1, state, acc);
	o = obuf + olen;
	while (end - p >= 32) {
		if (n) {
			lines(&p, end, n, m, &o);
			line = p;
			n = 0;
			continue;
		}
		v = digits32(_mm256_loadu_si256((const __m256i *)p), &cl);
		pairs32(v, o);
		ok = digit_bits(cl);
		if (ok == ~0u) {
			o += 16;
			p += 32;
			continue;
		}
		k = _tzcnt_u32(~ok);	/* the first byte that is no digit */
		if (!(k & 1) && cls[p[k]] == C_SEP) {
			o += k / 2;
			p += k;
			m = p + 1 < end && cls[p[1]] == C_SEP ? 2 : 1;
			if (line && p > line && p - line <= 64
				&& ((p - line) & 1) == 0)
				n = p - line;
			p += m;
			line = p;
			continue;
		}
		/* a message or a digit pending: byte by byte up to a pair */
		k &= ~1u;
		o += k / 2;
		p += k;
		olen = o - obuf;
		do
			hex_chunk(p, p + 1, state, acc);
		while (++p < end && *state);
		o = obuf + olen;
		line = 0;
	}
	olen = o - obuf;
	hex_chunk(p, end, state, acc);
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
	if (hexline_wide < 0)
		hexline_wide = __builtin_cpu_supports("avx2")
			&& __builtin_cpu_supports("bmi");

	while ((n = fio_read_some(in, ibuf, BUFSZ)) > 0) {
		p = ibuf;
		if (!mode) {
			mode = *p++ == '[' ? 'm' : 'l';
			obuf[olen++] = 0xBB;
			obuf[olen++] = (unsigned char)mode;
		}
		if (mode == 'm' && hexline_wide)
			hex_wide(p, ibuf + n, &state, &acc);
		else if (mode == 'm')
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
