/*
 * The box file "rand_objs_1-l": the line parser (line_box, the
 * reference every quicker path must match) and the loader, which reads
 * the file through a buffer of its own and gives lines of the commonest
 * shape to a vector parser.  The switch obj_load_simd chooses the tier
 * as common/simd.h says: 0 gives every line to line_box, 1 adds the SSE2
 * parser, 2 the SSSE3 one in front of it; -1, the default, the best the
 * processor runs.  The sources keep that order: the line parser, the
 * SSE2 parser, the SSSE3 one, then each tier's loop over a batch of
 * lines and the table of the tiers.
 */
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <emmintrin.h>
#include <tmmintrin.h>

#include "../varok.h"
#include "../../common/simd.h"

int obj_load_simd = SIMD_DEFAULT;

/* the load under way: the size of its file (0 if not known), the offset
 * in it of the read buffer's first byte, and the boxes there were */
static int64_t load_size, load_at;
static const char *load_buf;
static int load_from;

/*
 * One field as strtol(field, NULL, 0) converts it in the C locale, with
 * long of 32 bits: leading white space, a sign, then hexadecimal after
 * 0x or 0X followed by a hex digit, octal after a leading 0, else
 * decimal, up to the first character that does not fit; out of range
 * gives the limit of the sign.  The field ends at a space or a zero
 * byte; *endp is set there.
 */
static int
hexdigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	c |= 0x20;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return 99;
}

static int32_t
field_value(const char *p, const char **endp)
{
	uint32_t base = 10, lim, v = 0;
	uint64_t t;
	bool neg = false, over = false;
	int d;

	while (*p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' ||
	    *p == '\r')
		p++;
	if (*p == '+' || *p == '-')
		neg = *p++ == '-';
	if (*p == '0') {
		base = 8;
		if ((p[1] | 0x20) == 'x' && hexdigit(p[2]) < 16) {
			base = 16;
			p += 2;
		}
	}
	lim = neg ? 0x80000000u : 0x7fffffffu;
	for (; (d = hexdigit(*p)) < (int)base; p++) {
		t = (uint64_t)v * base + d;
		if (t > lim)
			over = true;
		else
			v = (uint32_t)t;
	}
	if (over)
		v = lim;
	while (*p && *p != ' ')
		p++;
	*endp = p;
	return neg ? (int32_t)(0u - v) : (int32_t)v;
}

/* the fields of a line of len bytes whose last byte is a newline: the
 * reference, which every tier of the loader must match */
static bool
line_box(char *line, size_t len)
{
	int32_t v[6];
	const char *p;
	int n = 0;

	if (len > 0 && line[len - 1] == '\n')
		line[len - 1] = ' ';
	p = line;
	while (n < 6) {
		while (*p == ' ')
			p++;
		if (!*p)
			break;
		v[n++] = field_value(p, &p);
	}
	if (n < 6)
		return false;
	obj_add1(v[0], v[1], v[2], v[3], v[4], v[5]);
	return true;
}

/*
 * One line of the box file, ending in its newline.  Fields are runs of
 * anything but spaces; the first six are converted as strtol with base 0
 * converts them.  Six fields make a box; fewer make nothing.  A zero
 * byte ends the line's text.
 */
bool
obj_line(char *line)
{
	return line_box(line, strlen(line));
}

/* ---- tier 1: SSE2 ---- */

/*
 * The loader's quick parser.  It takes the lines of the commonest shape
 * and gives each the box line_box gives it; every other line goes to
 * line_box.  The shape: at most 31 bytes before the newline, and in
 * them six fields with one space between them, each an optional minus
 * sign and decimal digits with no leading zero.  SSE2 classifies all the
 * bytes of a line at once, so that the only branches on the data are
 * whether a line has that shape and whether its numbers are short.
 */
enum {
	QUICK_LINE = 32,	/* bytes a quick line spans, newline included */
	QUICK_BEFORE = 3,	/* bytes read before a line */
	QUICK_AFTER = 40	/* and from its start on */
};

/* the words of digits are read with memcpy and taken apart by shifts
 * and 32-bit lanes: the byte at the lowest address is the lowest */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
    "digits4 and tail_value take a word's first byte as its lowest");
/* the bytes of a quick line get one bit each in a 32-bit mask */
static_assert(QUICK_LINE == 2 * sizeof(__m128i) && QUICK_LINE <= 32,
    "quick_line loads two vectors and masks them into a uint32_t");
/* quick_line loads 32 bytes at p; digits8 reads 8 bytes from the first
 * digit of a field, at most QUICK_LINE - 2 bytes in */
static_assert(QUICK_AFTER >= QUICK_LINE && QUICK_AFTER >= QUICK_LINE - 2 + 8,
    "the quick parser reads at most QUICK_AFTER bytes from a line start");
/* words3 reads the four bytes that end with a field's last digit, and
 * the first field ends a byte after the line's start at the earliest */
static_assert(QUICK_BEFORE >= 4 - 1,
    "the quick parser reads at most QUICK_BEFORE bytes before a line");

/* 0xff in the bytes that are decimal digits */
static inline __m128i
is_digit(__m128i v)
{
	__m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));

	return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
}

static inline __m128i
word(const char *p)
{
	int32_t w;

	memcpy(&w, p, 4);
	return _mm_cvtsi32_si128(w);
}

/* the three four-byte words that end at p + e[0], e[1], e[2] */
static inline __m128i
words3(const char *p, const unsigned *e)
{
	return _mm_unpacklo_epi64(
	    _mm_unpacklo_epi32(word(p + e[0] - 4), word(p + e[1] - 4)),
	    word(p + e[2] - 4));
}

/*
 * In each 32-bit lane of w, four bytes ending with a number's last
 * digit: the value of the digits after the last byte that is not one.
 * Each byte that is not a digit must be below '0', or come before one
 * that is.
 */
static inline __m128i
tail_value(__m128i w)
{
	__m128i d = _mm_sub_epi8(w, _mm_set1_epi8('0'));
	__m128i nd = _mm_cmplt_epi8(d, _mm_setzero_si128());

	/* a byte that is not a digit clears itself and all before it */
	nd = _mm_or_si128(nd, _mm_srli_epi32(nd, 8));
	nd = _mm_or_si128(nd, _mm_srli_epi32(nd, 16));
	d = _mm_andnot_si128(nd, d);
	/* pairs of digits, then the pairs */
	d = _mm_add_epi16(_mm_mullo_epi16(d, _mm_set1_epi16(10)),
	    _mm_srli_epi16(d, 8));
	d = _mm_and_si128(d, _mm_set1_epi16(0xff));
	return _mm_madd_epi16(d, _mm_set1_epi32(100 | 1 << 16));
}

/* lane i of v negated where bit at[i] of mi is set */
static inline __m128i
signs3(__m128i v, uint32_t mi, const unsigned *at)
{
	__m128i m = _mm_set_epi32(0, -(int)((mi >> at[2]) & 1),
	    -(int)((mi >> at[1]) & 1), -(int)((mi >> at[0]) & 1));

	return _mm_sub_epi32(_mm_xor_si128(v, m), m);
}

/*
 * obj_add1 of the box with minimum corner lo and maximum corner hi
 * (lanes 0 to 2; lane 3 is not used), with room already made for it.
 * Writes the record of the new box and the two new entries of each
 * endpoint list, nothing outside them.
 */
static_assert(offsetof(ObjRec, y0) == offsetof(ObjRec, x0) + 4 &&
    offsetof(ObjRec, z0) == offsetof(ObjRec, x0) + 8 &&
    offsetof(ObjRec, x1) == offsetof(ObjRec, x0) + 12,
    "a store of lo at x0 fills x0 y0 z0 and puts its lane 3 on x1");
static_assert(offsetof(ObjRec, y1) == offsetof(ObjRec, x1) + 4 &&
    offsetof(ObjRec, z1) == offsetof(ObjRec, x1) + 8 &&
    offsetof(ObjRec, gx) == offsetof(ObjRec, x1) + 12 &&
    offsetof(ObjRec, x1) + sizeof(__m128i) <= sizeof(ObjRec),
    "the second store puts x1 y1 z1 over lane 3 of the first and its own "
    "lane 3 on gx, inside the record");
static_assert(offsetof(GridRec, v) == 0 && offsetof(GridRec, obj) == 4 &&
    sizeof(GridRec) == 8 && 2 * sizeof(GridRec) == sizeof(__m128i),
    "one store of (value, box, value, box) fills a pair of entries");
static inline void
quick_add(__m128i lo, __m128i hi)
{
	int b = len_obj_arr + 1;
	int gx = len_grid_xs + 1, gy = len_grid_ys + 1, gz = len_grid_zs + 1;
	ObjRec *o = &obj_arr[b];
	GridRec *xs = grid_xs, *ys = grid_ys, *zs = grid_zs;
	__m128i nb = _mm_set1_epi32(b), xy = _mm_unpacklo_epi32(lo, hi);
	__m128i z = _mm_unpackhi_epi32(lo, hi);

	/* the second store puts x1 y1 z1 over lane 3 of the first */
	_mm_storeu_si128((__m128i *)&o->x0, lo);
	_mm_storeu_si128((__m128i *)&o->x1, hi);
	o->gx = gx;
	o->gy = gy;
	o->gz = gz;
	_mm_storeu_si128((__m128i *)&xs[gx], _mm_unpacklo_epi32(xy, nb));
	_mm_storeu_si128((__m128i *)&ys[gy], _mm_unpackhi_epi32(xy, nb));
	_mm_storeu_si128((__m128i *)&zs[gz], _mm_unpacklo_epi32(z, nb));
	len_obj_arr = b;
	len_grid_xs = gx + 1;
	len_grid_ys = gy + 1;
	len_grid_zs = gz + 1;
}

/* signed minimum and maximum of 32-bit lanes whose values fit 16 bits */
static_assert(9999 <= INT16_MAX,
    "a number of four digits or fewer, with its sign, fits 16 bits");
static inline void
order3(__m128i a, __m128i b, __m128i *lo, __m128i *hi)
{
	/* a value that fits in 16 bits has its high half all copies of its
	 * sign, so the halves compare alike */
	*lo = _mm_min_epi16(a, b);
	*hi = _mm_max_epi16(a, b);
}

static inline void
order3_32(__m128i a, __m128i b, __m128i *lo, __m128i *hi)
{
	__m128i gt = _mm_cmpgt_epi32(a, b);

	*lo = _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
	*hi = _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}

static const uint32_t pow10_4[5] = { 1, 10, 100, 1000, 10000 };

/* the value of the n decimal digits at p, 1 <= n <= 4; reads 4 bytes */
static inline uint32_t
digits4(const char *p, unsigned n)
{
	uint32_t w;

	memcpy(&w, p, 4);
	/* bytes after the digits may borrow, but only from bytes above
	 * them, which the shift drops */
	w = (w - 0x30303030u) << (8 * (4 - n));
	w = (w * 10 + (w >> 8)) & 0x00ff00ffu;
	return (w * 100 + (w >> 16)) & 0xffffu;
}

/* the value of the n decimal digits at p, 0 <= n <= 8; reads 8 bytes */
static_assert(99999999 <= INT32_MAX,
    "a number of eight digits or fewer, negated, fits 32 bits");
static inline uint32_t
digits8(const char *p, unsigned n)
{
	if (n == 0)
		return 0;
	if (n <= 4)
		return digits4(p, n);
	return digits4(p, 4) * pow10_4[n - 4] + digits4(p + 4, n - 4);
}

/* bit i: byte i equals c, of the 16 bytes in lo or with wide of the 32
 * in lo, hi */
static inline uint32_t
mask_of(__m128i lo, __m128i hi, bool wide, char c)
{
	__m128i v = _mm_set1_epi8(c);
	uint32_t m = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(lo, v));

	if (wide)
		m |= (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(hi, v)) << 16;
	return m;
}

static inline uint32_t
digits_of(__m128i lo, __m128i hi, bool wide)
{
	uint32_t m = (uint32_t)_mm_movemask_epi8(is_digit(lo));

	if (wide)
		m |= (uint32_t)_mm_movemask_epi8(is_digit(hi)) << 16;
	return m;
}

/*
 * The box of the line at p, whose first bytes are in lo (and with wide
 * the next 16 in hi) and nl the mask of their newlines, not 0: see
 * quick_line.
 */
static inline bool
quick_box(const char *p, __m128i lo, __m128i hi, bool wide, uint32_t nl,
    unsigned *len)
{
	uint32_t in, sp, mi, ze, dg, nsep, st, ds, s1, s2, s3, s4, bad, d5;
	unsigned end, e[6], at[6], i, n, neg;
	__m128i a, b, l, h;
	uint32_t v[6];

	end = (unsigned)__builtin_ctz(nl);
	in = (1u << end) - 1;
	sp = mask_of(lo, hi, wide, ' ') & in;
	/* exactly five spaces */
	s1 = sp & (sp - 1);
	s2 = s1 & (s1 - 1);
	s3 = s2 & (s2 - 1);
	s4 = s3 & (s3 - 1);
	if (!s4 || (s4 & (s4 - 1)))
		return false;
	mi = mask_of(lo, hi, wide, '-') & in;
	ze = mask_of(lo, hi, wide, '0') & in;
	dg = digits_of(lo, hi, wide) & in;
	nsep = in & ~sp;
	st = (sp << 1) | 1;		/* where the fields start */
	ds = (st & ~mi) | (mi << 1);	/* where their digits start */
	d5 = dg & dg >> 1 & dg >> 2 & dg >> 3;
	bad = ((dg | sp | mi) ^ in)	/* nothing but digits, spaces, signs */
	    | (st & ~nsep)		/* no empty field */
	    | (mi & ~st)		/* a sign only in front */
	    | (ds & ze & (nsep >> 1));	/* no octal */
	if (bad)
		return false;
	e[0] = (unsigned)__builtin_ctz(sp);
	e[1] = (unsigned)__builtin_ctz(s1);
	e[2] = (unsigned)__builtin_ctz(s2);
	e[3] = (unsigned)__builtin_ctz(s3);
	e[4] = (unsigned)__builtin_ctz(s4);
	e[5] = end;
	if (!(d5 & d5 >> 1)) {
		/* no number of more than four digits */
		a = tail_value(words3(p, e));
		b = tail_value(words3(p, e + 3));
		if (mi) {
			at[0] = 0;
			for (i = 1; i < 6; i++)
				at[i] = e[i - 1] + 1;
			a = signs3(a, mi, at);
			b = signs3(b, mi, at + 3);
		}
		order3(a, b, &l, &h);
		quick_add(l, h);
		*len = end;
		return true;
	}
	/* numbers of up to eight digits, one at a time */
	for (i = 0; i < 6; i++) {
		at[i] = i ? e[i - 1] + 1 : 0;
		neg = (mi >> at[i]) & 1;
		n = e[i] - at[i] - neg;
		if (n > 8)
			return false;
		v[i] = digits8(p + at[i] + neg, n);
		if (neg)
			v[i] = 0u - v[i];
	}
	a = _mm_set_epi32(0, (int)v[2], (int)v[1], (int)v[0]);
	b = _mm_set_epi32(0, (int)v[5], (int)v[4], (int)v[3]);
	order3_32(a, b, &l, &h);
	quick_add(l, h);
	*len = end;
	return true;
}

/*
 * The box of the line at p if it has the quick shape; then its length
 * before the newline in *len.
 *
 * Before: the QUICK_BEFORE bytes before p and the QUICK_AFTER bytes from
 * p on are readable (none is written), the byte before p is not a digit,
 * and the store has room for one more box.  The first newline among the
 * QUICK_LINE bytes at p ends the line; nothing after it counts.
 * After: true, and the box is in the store (quick_add); or false, and
 * nothing has changed: the line, of another shape or longer than
 * QUICK_LINE bytes, is left to line_box.
 */
static inline bool
quick_line(const char *p, unsigned *len)
{
	__m128i lo = _mm_loadu_si128((const __m128i *)p), hi;
	uint32_t nl = mask_of(lo, lo, false, '\n');

	if (nl)
		return quick_box(p, lo, lo, false, nl, len);
	hi = _mm_loadu_si128((const __m128i *)(p + 16));
	nl = mask_of(hi, hi, false, '\n') << 16;
	if (nl)
		return quick_box(p, lo, hi, true, nl, len);
	return false;
}

/* ---- tier 2: SSSE3 ---- */

/*
 * With SSSE3 a line of at most 15 bytes of digits and spaces goes
 * quicker still: where its fields lie is looked up by the positions of
 * its spaces and newline, and two byte shuffles move its digits into
 * place for conversion.  The shapes seen are kept in a small table,
 * which holds each with a verdict on whether it is quick.
 */
typedef struct QuickShape {
	__m128i pick[2];	/* fields 0-2 and 3-5 into 32-bit lanes */
	uint32_t key;		/* the spaces and the newline; 0: none yet */
	uint32_t lead;		/* starts of fields of more than one digit */
	bool quick;		/* six fields of one to four digits first */
} QuickShape;

enum { SHAPE_BITS = 10 };
static QuickShape shapes[1 << SHAPE_BITS];

/* byte k of a field of n digits goes to byte 4 - n + k of its 32-bit
 * lane, so that the last digit is the lane's highest byte, as maddubs
 * and madd weigh them (1000, 100, 10, 1 from the lowest byte up) */
static_assert(sizeof(((QuickShape *)0)->pick) == 32,
    "shape_of fills the two shuffles from one array of 32 bytes");

static void
shape_of(QuickShape *q, uint32_t key)
{
	uint8_t pick[32];
	unsigned i, at = 0, e, n, k;
	uint32_t sep = key;

	memset(pick, 0x80, sizeof pick);	/* 0x80 picks a zero */
	q->key = key;
	q->lead = 0;
	q->quick = false;
	for (i = 0; i < 6; i++, at = e + 1) {
		if (!sep)
			return;
		e = (unsigned)__builtin_ctz(sep);
		sep &= sep - 1;
		n = e - at;
		if (n < 1 || n > 4)
			return;
		if (n > 1)
			q->lead |= 1u << at;
		for (k = 0; k < n; k++)
			pick[16 * (i / 3) + 4 * (i % 3) + 4 - n + k] = (uint8_t)(at + k);
	}
	memcpy(&q->pick, pick, sizeof pick);
	q->quick = true;
}

/*
 * The box of the line at p if it has the quick shape and at most 15
 * bytes before its newline; then its length before the newline in *len.
 * Before: the 16 bytes from p on are readable (none is written) and the
 * store has room for one more box.  After: true, and the box is in the
 * store; or false, and nothing but the table of shapes has changed: the
 * line is left to quick_line.
 */
SIMD_TARGET_SSSE3 static inline bool
shaped_line(const char *p, unsigned *len)
{
	__m128i lo = _mm_loadu_si128((const __m128i *)p);
	__m128i d = _mm_sub_epi8(lo, _mm_set1_epi8('0'));
	uint32_t nl = mask_of(lo, lo, false, '\n');
	uint32_t in, sp, dg, ze, key;
	unsigned end;
	QuickShape *q;
	__m128i a, b;

	if (!nl)
		return false;
	end = (unsigned)__builtin_ctz(nl);
	in = (1u << end) - 1;
	sp = mask_of(lo, lo, false, ' ') & in;
	key = sp | 1u << end;
	q = &shapes[(key * 0x9e3779b1u) >> (32 - SHAPE_BITS)];
	if (q->key != key)
		shape_of(q, key);
	dg = (uint32_t)_mm_movemask_epi8(
	    _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
	ze = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128()));
	/* digits wherever there is no space, and no octal */
	if (!q->quick || ((dg | sp) & in) != in || (ze & q->lead))
		return false;
	a = _mm_shuffle_epi8(d, q->pick[0]);
	b = _mm_shuffle_epi8(d, q->pick[1]);
	a = _mm_madd_epi16(_mm_maddubs_epi16(a, _mm_set1_epi16(10 | 1 << 8)),
	    _mm_set1_epi32(100 | 1 << 16));
	b = _mm_madd_epi16(_mm_maddubs_epi16(b, _mm_set1_epi16(10 | 1 << 8)),
	    _mm_set1_epi32(100 | 1 << 16));
	quick_add(_mm_min_epi16(a, b), _mm_max_epi16(a, b));
	*len = end;
	return true;
}
/* ---- the tiers ---- */

/*
 * The complete line at *p, through line_box; *p moves to the next line.
 * Before: end[-1] is a newline, and the byte after the line is writable
 * (it holds a zero byte during the call and is then put back).
 */
static inline void
to_line_box(char **p, char *end)
{
	char *nl = (char *)memchr(*p, '\n', (size_t)(end - *p)), keep;

	keep = nl[1];
	nl[1] = 0;
	line_box(*p, (size_t)(nl + 1 - *p));
	nl[1] = keep;
	*p = nl + 1;
}

/*
 * The tiers: at most n of the complete lines from p to end, for the
 * store's room for n more boxes; the start of the first line left.
 * Before: end[-1] is a newline; the QUICK_BEFORE bytes before p are
 * readable and the byte before p is not a digit; QUICK_AFTER bytes from
 * each line's start are readable and the byte after each line is
 * writable (to_line_box); n >= 1.  After: every line before the result
 * has added its box, if it makes one.
 */
SIMD_TARGET_SSE2 static char *
lines_sse2(char *p, char *end, int n)
{
	unsigned len;

	for (; p < end && n > 0; n--) {
		if (quick_line(p, &len))
			p += len + 1;
		else
			to_line_box(&p, end);
	}
	return p;
}

SIMD_TARGET_SSSE3 static char *
lines_ssse3(char *p, char *end, int n)
{
	unsigned len;

	for (; p < end && n > 0; n--) {
		if (shaped_line(p, &len) || quick_line(p, &len))
			p += len + 1;
		else
			to_line_box(&p, end);
	}
	return p;
}

/*
 * The room to ask for where the store must grow, made in one piece so
 * that its pages fill without copying: the boxes the rest of a file of
 * known size holds at the density of the lines before p, an eighth more,
 * not more than it could hold at 12 bytes a box, nor AHEAD_MOST.  The
 * room follows the boxes read, never the length of the text at hand: a
 * long line holds one box.  0 (the blocks double) for a pipe.
 */
enum { AHEAD_MOST = 1 << 20 };

static int
room_ahead(const char *p)
{
	int64_t done = load_at + (p - load_buf), rest = load_size - done;
	int64_t boxes = len_obj_arr - load_from, n;

	if (load_size <= 0 || done <= 0 || rest <= 0 || boxes <= 0)
		return 0;
	n = rest * boxes / done;
	n += n / 8;
	if (n > rest / 12 + 1)
		n = rest / 12 + 1;
	return n < AHEAD_MOST ? (int)n : AHEAD_MOST;
}

/*
 * Each tier's load of the complete lines from p to end (as the lines
 * before say): the reference takes them one by one, the vector tiers in
 * batches, each the store's room for the batch.
 */
static void
load_plain(char *p, char *end)
{
	while (p < end)
		to_line_box(&p, end);
}

static void
load_sse2(char *p, char *end)
{
	while (p < end)
		p = lines_sse2(p, end, obj_room(room_ahead(p)));
}

static void
load_ssse3(char *p, char *end)
{
	while (p < end)
		p = lines_ssse3(p, end, obj_room(room_ahead(p)));
}

typedef struct LoadTier {
	void (*load)(char *p, char *end);
} LoadTier;

static constexpr LoadTier load_tiers[SIMD_TIERS] = {
	{ load_plain },		/* the reference */
	{ load_sse2 },
	{ load_ssse3 },
	{ 0 },
};
const unsigned obj_load_tiers = SIMD_HAVE(load_tiers, load);

/* the complete lines from p to end, on the tier given */
static void
load_lines(char *p, char *end, const LoadTier *tier)
{
	tier->load(p, end);
}

/*
 * Every line of fd through a buffer of its own.  The lines are the ones
 * readline would return: each with its newline, a last line without one
 * given one.  A zero byte ends the text of its line.  A line is held
 * whole however long it is.
 */
enum {
	LOAD_FRONT = 16,	/* bytes before the data, all newlines */
	LOAD_PAD = 64		/* readable bytes after the data */
};
static_assert((int)LOAD_FRONT >= QUICK_BEFORE && (int)LOAD_PAD >= QUICK_AFTER,
    "the buffer gives every line start the bytes the quick parser reads");

void
obj_load(int fd)
{
	static char *blk, *buf;
	static size_t cap;
	size_t have = 0, start = 0, scan = 0;
	const LoadTier *tier = SIMD_CHOOSE(load_tiers, load, obj_load_simd);
	struct stat st;
	ssize_t r;
	char *nl;

	load_size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
	load_at = 0;
	load_from = len_obj_arr;
	if (!blk) {
		cap = 1 << 16;
		blk = (char *)mem_malloc(LOAD_FRONT + cap + LOAD_PAD);
		memset(blk, '\n', LOAD_FRONT);
		memset(blk + LOAD_FRONT, 0, cap + LOAD_PAD);
		buf = blk + LOAD_FRONT;
	}
	for (;;) {
		load_buf = buf;
		nl = (char *)memrchr(buf + scan, '\n', have - scan);
		if (nl) {
			load_lines(buf + start, nl + 1, tier);
			start = (size_t)(nl + 1 - buf);
		}
		/* the unfinished line moves to the front, with room to read */
		if (start > 0) {
			memmove(buf, buf + start, have - start);
			load_at += (int64_t)start;
			have -= start;
			start = 0;
		}
		if (have == cap) {
			blk = (char *)mem_realloc(blk,
			    LOAD_FRONT + 2 * cap + LOAD_PAD);
			buf = blk + LOAD_FRONT;
			memset(buf + cap + LOAD_PAD, 0, cap);
			cap *= 2;
		}
		scan = have;
		r = read(fd, buf + have, cap - have);
		if (r <= 0)
			break;
		have += (size_t)r;
	}
	if (have > 0) {
		buf[have] = '\n';
		buf[have + 1] = 0;
		obj_line(buf);
	}
}

void
obj_init1(void)
{
	int fd = open("rand_objs_1-l", O_RDONLY);

	if (fd < 0)
		return;
	obj_load(fd);
	close(fd);
}
