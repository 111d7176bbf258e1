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
 * Each mode has a plain loop that takes one byte at a time (tier 0, the
 * reference every other tier matches byte for byte) and vector tiers
 * beside it (common/simd.h): with SSE2, hex mode decodes 16 digits at a
 * time and line mode copies 16 bytes at a time; with AVX2, hex mode
 * decodes 32 digits at a time, and lines of up to 64 digits like the one
 * before a line at a time; with AVX-512 it takes such a line in one
 * 64-byte vector, its values and digit test from one table lookup (line
 * mode keeps the SSE2 copy on both).  Whatever else comes (a message, a
 * digit pending before a line end) goes through the plain loop byte by
 * byte, so the results are the same.
 */
#include <emmintrin.h>
#include <errno.h>
#include <immintrin.h>
#include <string.h>
#include <unistd.h>

#include "../common/simd.h"
#include "filters.h"
#include "fio.h"

enum {
	BUFSZ = 1 << 18,
	SLACK = 64,	/* the vector stores run up to 32 bytes past the output */
	/* byte classes in hex mode, after the 16 digit values */
	C_SEP = 16,	/* CR, LF, ":" */
	C_BAD = 17,	/* anything else */
};

static constexpr char digits[] = "0123456789ABCDEF";
static const char msg_invalid[] = "hexline: invalid input\n";
static const char msg_boundary[] = "hexline: boundary error\n";

static int out_fd, err_fd;
static unsigned char cls[256];
static unsigned char ibuf[BUFSZ + SLACK] __attribute__((aligned(64)));
static unsigned char obuf[BUFSZ + 2 + SLACK] __attribute__((aligned(64)));
static_assert(SLACK >= 32, "room for the stores past the output");

/* the tier to run (common/simd.h), taken at the start of each run */
int hexline_simd = SIMD_DEFAULT;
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

/* ---- tier 0: one byte at a time ---- */

/* Hex mode over p..end; *state and *acc carry a pending high digit.
 * Reads only p..end; writes at most (end - p + 1) / 2 bytes at obuf +
 * olen (a message writes out what is there first, and they go on at
 * obuf). */
static void
hex_plain(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc)
{
	unsigned char *o = obuf + olen;
	unsigned v;

	for (; p < end; p++) {
		v = cls[*p];
		if (v == C_SEP) {
			if (*state) {
				olen = o - obuf;
				warn(msg_boundary, sizeof msg_boundary - 1);
				o = obuf;
			}
			continue;
		}
		if (v == C_BAD) {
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

/* Line mode over p..end; *state: the last byte was a colon.  Reads only
 * p..end; writes at most end - p bytes at obuf + olen. */
static void
line_plain(const unsigned char *p, const unsigned char *end, int *state)
{
	unsigned char *o = obuf + olen;
	int colon = *state;

	for (; p < end; p++) {
		if (*p == ':') {
			colon = 1;
			continue;
		}
		if (*p == '\r' || *p == '\n') {
			if (!colon)
				*o++ = '?';
		} else {
			*o++ = *p;
		}
		colon = 0;
	}
	*state = colon;
	olen = o - obuf;
}

/* ---- tier 1: SSE2 ---- */

/* each 16-bit lane of a vector holds its first byte in its low half */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
	"the kernels take the first byte of a pair as the low one");

/* 16 digits at p, all upper-case hex: the 8 bytes go to o; else 0 with
 * nothing written.  Reads exactly p[0..15], writes exactly o[0..7]. */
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
/* the signed compares above see the digits as positive bytes */
static_assert('0' - 1 > 0 && 'F' + 1 < 0x80, "digits below 0x80");
static_assert('A' - '0' - 7 == 10, "A to F sit 7 above 9 + 1");

/* Hex mode over p..end as hex_plain, whole pairs of digits 16 digits at
 * a time, and then two at a time; any other byte goes through
 * hex_plain.  Reads only p..end; writes what hex_plain would. */
SIMD_TARGET_SSE2 static void
hex_sse2(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc)
{
	unsigned char *o = obuf + olen;
	unsigned a, b;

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
		olen = o - obuf;
		hex_plain(p, p + 1, state, acc);
		p++;
		o = obuf + olen;
	}
	olen = o - obuf;
}

/* Line mode over p..end as line_plain, blocks of 16 plain bytes copied
 * whole.  Reads only p..end; the output may be written up to 16 bytes
 * past its end (obuf has room for that).  The last 15 bytes or fewer go
 * through line_plain. */
SIMD_TARGET_SSE2 static void
line_sse2(const unsigned char *p, const unsigned char *end, int *state)
{
	const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
	const __m128i colon_v = _mm_set1_epi8(':');
	unsigned char *o = obuf + olen;
	int colon = *state, k, m;
	__m128i c;

	while (end - p >= 16) {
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
		/* p is at a line end or a colon */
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
	line_plain(p, end, state);
}

/* ---- tier 3: AVX2 ---- */

/* Hex digits by their two nibbles.  The high nibble's entry is what to
 * add to the byte for the digit's value ("0" - "9" and "A" - "F" to 0 -
 * 15), and the sum of the two entries, modulo 256, has its top bit set
 * exactly where they make a digit, so that a movemask of the sums gives
 * the digits at once.  Bytes from 0x80 have no low entry (the shuffle
 * gives 0) and a high one of 0x60, so they are no digits.  The entries
 * are checked against the digits below. */
#define REP2(...) __VA_ARGS__, __VA_ARGS__
#define NIB_LO(l) ((l) >= 10 ? 0xA0 : (l) >= 1 && (l) <= 6 ? 0xB7 : 0xB0)
#define NIB_HI(h) \
	((h) == 3 ? 0x100 - '0' : (h) == 4 ? 0x100 - 'A' + 10 : 0x60)
static const unsigned char nib_lo[32] __attribute__((aligned(32))) = {
	REP2(NIB_LO(0), NIB_LO(1), NIB_LO(2), NIB_LO(3), NIB_LO(4), NIB_LO(5),
		NIB_LO(6), NIB_LO(7), NIB_LO(8), NIB_LO(9), NIB_LO(10),
		NIB_LO(11), NIB_LO(12), NIB_LO(13), NIB_LO(14), NIB_LO(15))
};
static const unsigned char nib_hi[32] __attribute__((aligned(32))) = {
	REP2(NIB_HI(0), NIB_HI(1), NIB_HI(2), NIB_HI(3), NIB_HI(4), NIB_HI(5),
		NIB_HI(6), NIB_HI(7), NIB_HI(8), NIB_HI(9), NIB_HI(10),
		NIB_HI(11), NIB_HI(12), NIB_HI(13), NIB_HI(14), NIB_HI(15))
};
/* the top bit of the sum for byte c, as digits32 makes it */
static constexpr bool
nib_digit(unsigned c)
{
	return (((c & 0x80 ? 0 : NIB_LO(c & 15)) + NIB_HI(c >> 4)) & 0x80) != 0;
}
static constexpr bool
nib_check(void)
{
	for (unsigned c = 0; c < 256; c++)
		if (nib_digit(c) != ((c >= '0' && c <= '9')
			|| (c >= 'A' && c <= 'F')))
			return false;
	return true;
}
static_assert(nib_check(),
	"the nibble entries mark the digits and no other byte");
static_assert('0' >> 4 == 3 && '9' >> 4 == 3 && 'A' >> 4 == 4
	&& 'F' >> 4 == 4, "the digits' high nibbles index nib_hi");
/* a movemask of 32 bytes, and _tzcnt_u32 of it */
static_assert(sizeof(unsigned) == 4, "32 bits in unsigned");

/* The 32 bytes at x as hex digits: their values (the other bytes
 * anything), and in *cl a byte for each, its top bit set where it is a
 * digit and clear where it is none */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) __m256i
digits32(__m256i x, __m256i *cl)
{
	__m256i h = _mm256_shuffle_epi8(
		_mm256_load_si256((const __m256i *)nib_hi),
		_mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F)));

	*cl = _mm256_add_epi8(h, _mm256_shuffle_epi8(
		_mm256_load_si256((const __m256i *)nib_lo), x));
	return _mm256_add_epi8(x, h);
}

/* a bit for each of the 32 bytes that is a digit */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) unsigned
digit_bits(__m256i cl)
{
	return (unsigned)_mm256_movemask_epi8(cl);
}

/* The 16 bytes at a and the 16 at b as one vector */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) __m256i
load2x16(const unsigned char *a, const unsigned char *b)
{
	return _mm256_inserti128_si256(_mm256_castsi128_si256(
		_mm_loadu_si128((const __m128i *)a)),
		_mm_loadu_si128((const __m128i *)b), 1);
}

/* The digit values of the 64 bytes from p, taken as load2x16(p, p + 32)
 * and load2x16(p + 16, p + 48), to the 32 bytes they make, at o.  The
 * weights 0x10 and 0x01 of each 16-bit lane of k fall on the pair's
 * first and second digit because the first is the low byte. */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) void
pairs64(__m256i v0, __m256i v1, unsigned char *o)
{
	const __m256i k = _mm256_set1_epi16(0x0110);

	_mm256_storeu_si256((__m256i *)o, _mm256_packus_epi16(
		_mm256_maddubs_epi16(v0, k), _mm256_maddubs_epi16(v1, k)));
}

/* 32 digit values to the 16 bytes they make, at o (the weights as in
 * pairs64) */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) void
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
 * the rest.
 *
 * Before: the m bytes before *p are the line ends of the line before,
 * and end - *p >= 66 or nothing is done.  Reads from *p - m to at most
 * 66 bytes short of end; writes up to 32 bytes at each line's output, so
 * up to 32 - n / 2 past the output.  After: *p is at the first line not
 * decoded (all of its bytes left for the caller), *o past the output of
 * the lines before it.
 *
 * The line end is read as 2 bytes into an unsigned short and the second
 * masked off when m is 1: that mask keeps the first byte as the low one. */
static_assert(sizeof(unsigned short) == 2, "a line end of 2 bytes");
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) void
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

SIMD_TARGET_AVX2 static void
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
 * been seen, the lines after it are taken to be like it (take_lines, the
 * kernel of lines() of the tier).  The last 31 bytes or fewer go through
 * hex_sse2.  Reads only p..end; writes what hex_plain would, and up to 32
 * bytes past it. */
typedef void LinesFn(const unsigned char **pp, const unsigned char *end,
	unsigned n, unsigned m, unsigned char **op);
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) void
hex_runs(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc, LinesFn *take_lines)
{
	const unsigned char *line = 0;	/* where the line began */
	unsigned char *o;
	unsigned ok, k, n = 0, m = 0;
	__m256i v, cl;

	/* a digit pending from the chunk before */
	for (; p < end && *state; p++)
		hex_plain(p, p + 1, state, acc);
	o = obuf + olen;
	while (end - p >= 32) {
		if (n) {
			take_lines(&p, end, n, m, &o);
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
			hex_plain(p, p + 1, state, acc);
		while (++p < end && *state);
		o = obuf + olen;
		line = 0;
	}
	olen = o - obuf;
	hex_sse2(p, end, state, acc);
}

SIMD_TARGET_AVX2 static void
hex_avx2(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc)
{
	hex_runs(p, end, state, acc, lines);
}

/* ---- tier 4: AVX-512 ---- */

/* Hex digits by one lookup in a table of 128 bytes, two vectors of 64
 * that vpermt2b indexes by the low 7 bits of each byte: a digit's entry
 * is its value, 0 - 15, every other entry is 0x80.  A byte from 0x80
 * takes the entry of the byte 0x80 below it, so the byte is or'ed into
 * its entry: the top bit of the two together is set exactly where the
 * byte is no digit, and one test of that bit gives the digits of 64 bytes
 * in a mask register (where it is set, the entry is no value, and the
 * line is left to the caller).  Checked over all 256 bytes below. */
struct HexTable {
	unsigned char b[128];
};
static constexpr HexTable
hex_table_make(void)
{
	HexTable t{};
	unsigned i;

	for (i = 0; i < 128; i++)
		t.b[i] = 0x80;
	for (i = 0; i < 16; i++)
		t.b[(unsigned char)digits[i]] = (unsigned char)i;
	return t;
}
alignas(64) static constexpr HexTable hex_table = hex_table_make();
/* what lines64_of makes of byte c: its value, or -1 for no digit */
static constexpr int
hex_table_value(unsigned c)
{
	return (hex_table.b[c & 0x7F] | c) & 0x80 ? -1 : hex_table.b[c & 0x7F];
}
static constexpr bool
hex_table_check(void)
{
	for (unsigned c = 0; c < 256; c++) {
		int want = c >= '0' && c <= '9' ? int(c - '0')
			: c >= 'A' && c <= 'F' ? int(c - 'A' + 10) : -1;
		if (hex_table_value(c) != want)
			return false;
	}
	return true;
}
static_assert(hex_table_check(),
	"the table gives each digit its value and marks every other byte");

/* From *p, lines of n digits (n even, 2 to 64) each followed by the same
 * m line ends or colons (1 or 2) as the line before *p, as lines_of does
 * it, a line a step: one load of 64 bytes, their values and the bytes
 * that are no digits from one lookup in hex_table, the digit test under
 * the mask of the line's n places in one mask register; the pairs weighted
 * as in pairs64, the low bytes of their 16-bit sums gathered (vpermb by
 * evens) and the low half of that stored, 32 bytes.  Each line is decoded
 * and stored before it is checked, as in lines_of; the lines that fit
 * are counted first, so that the loop ends on one count.
 *
 * The bounds are lines_of's: end - *p >= 66 or nothing is done; reads
 * from *p - m to at most 66 bytes short of end (the load p[0..63], the
 * line end p[n], p[n + 1]); writes up to 32 bytes at each line's output,
 * so up to 32 - n / 2 past the output.  After: *p is at the first line
 * not decoded, *o past the output of the lines before it.
 *
 * (vpermb is taken in its zero-masking form with every lane kept, the
 * same instruction: the plain form's undefined source draws a false
 * warning of use before set from g++ 12.) */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) void
lines64_of(const unsigned char **pp, const unsigned char *end, unsigned n,
	unsigned m, unsigned char **op)
{
	const __m512i tlo = _mm512_load_si512(hex_table.b);
	const __m512i thi = _mm512_load_si512(hex_table.b + 64);
	const __m512i k = _mm512_set1_epi16(0x0110);
	/* the even bytes to the low 32 (the high 32 any) */
	const __m512i evens = _mm512_set_epi8(
		63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48,
		47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32,
		62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32,
		30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
	const unsigned char *p = *pp;
	unsigned char *o = *op;
	unsigned short sep, t;
	unsigned i, left;
	unsigned char dc[64];
	__mmask64 places, bad;
	__m512i x, v, w;

	if (end - p < 66)
		return;
	/* the lines whose bytes all lie 66 short of end */
	left = (unsigned)(end - p - 66) / (n + m) + 1;
	memcpy(&sep, p - m, 2);
	/* the mask of the line's places */
	for (i = 0; i < 64; i++)
		dc[i] = i < n ? 0x80 : 0;
	places = _mm512_movepi8_mask(_mm512_loadu_si512(dc));
	do {
		x = _mm512_loadu_si512(p);
		v = _mm512_permutex2var_epi8(tlo, x, thi);
		w = _mm512_maskz_permutexvar_epi8(~(__mmask64)0, evens,
			_mm512_maddubs_epi16(v, k));
		memcpy(o, &w, 32);
		bad = _mm512_movepi8_mask(_mm512_or_si512(v, x));
		if (n < 64)
			bad = _kand_mask64(bad, places);
		if (m == 1) {
			if (!_kortestz_mask64_u8(bad, bad) || p[n] != (sep & 0xFF))
				break;
		} else {
			memcpy(&t, p + n, 2);
			if (!_kortestz_mask64_u8(bad, bad) || t != sep)
				break;
		}
		o += n / 2;
		p += n + m;
	} while (--left);
	*pp = p;
	*op = o;
}

/* not inlined into hex_runs, so that the loop keeps its tables and
 * constants in the eight vector registers instead of reloading them from
 * the stack */
SIMD_TARGET_AVX512 static __attribute__((noinline)) void
lines64(const unsigned char **pp, const unsigned char *end, unsigned n,
	unsigned m, unsigned char **op)
{
	if (n == 64 && m == 1)
		lines64_of(pp, end, 64, 1, op);
	else if (n == 64)
		lines64_of(pp, end, 64, 2, op);
	else if (m == 1)
		lines64_of(pp, end, n, 1, op);
	else
		lines64_of(pp, end, n, 2, op);
}

/* Hex mode over p..end as hex_avx2, the lines a line a step (lines64);
 * the same bounds */
SIMD_TARGET_AVX512 static void
hex_avx512(const unsigned char *p, const unsigned char *end, int *state,
	unsigned *acc)
{
	hex_runs(p, end, state, acc, lines64);
}

/* ---- the tiers ---- */

/* a tier: the kernel of each mode over p..end, the state carried from
 * chunk to chunk (hex mode: a high digit pending in *acc; line mode: the
 * byte before was ":") */
struct HexTier {
	void (*hex)(const unsigned char *p, const unsigned char *end,
	    int *state, unsigned *acc);
	void (*line)(const unsigned char *p, const unsigned char *end,
	    int *state);
};

static constexpr HexTier tiers[SIMD_TIERS] = {
	{ hex_plain, line_plain },	/* the reference */
	{ hex_sse2, line_sse2 },
	{ 0, 0 },
	{ hex_avx2, line_sse2 },	/* line mode has no AVX2 kernel */
	{ hex_avx512, line_sse2 },	/* nor an AVX-512 one */
};
const unsigned hexline_tiers = SIMD_HAVE(tiers, hex);

int
hexline_run(int argc, char **argv, int in, int out, int err)
{
	const HexTier *t;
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
	t = SIMD_CHOOSE(tiers, hex, hexline_simd);

	while ((n = fio_read_some(in, ibuf, BUFSZ)) > 0) {
		p = ibuf;
		if (!mode) {
			mode = *p++ == '[' ? 'm' : 'l';
			obuf[olen++] = 0xBB;
			obuf[olen++] = (unsigned char)mode;
		}
		if (mode == 'l')
			t->line(p, ibuf + n, &state);
		else
			t->hex(p, ibuf + n, &state, &acc);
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
