/*
 * The box file "rand_objs_1-l": the line parser (line_box, the
 * reference every quicker path must match) and the loader, which reads
 * the file through a buffer of its own and gives lines of the commonest
 * shape to a vector parser.  The switch obj_load_simd chooses the tier
 * as common/simd.h says: 0 gives every line to line_box, 1 adds the SSE2
 * parser, 2 the SSSE3 one in front of it, 3 takes two lines at a time
 * with AVX2 in front of that; -1, the default, the best the processor
 * runs.  The sources keep that order: the line parser, the SSE2 parser,
 * the SSSE3 one, the AVX2 one, then each tier's loop over a batch of
 * lines and the table of the tiers.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <emmintrin.h>
#include <tmmintrin.h>
#include <immintrin.h>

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
 * its spaces and newline, one test of all its bytes against bounds kept
 * with the shape tells whether it is quick, and two byte shuffles move
 * its digits into place for conversion.  The shapes seen are kept in a
 * small table, each with a verdict on whether it is quick.
 */
typedef struct QuickShape {
	__m128i pick[2];	/* fields 0-2 and 3-5 into 32-bit lanes */
	__m128i lo, span;	/* byte i passes if byte - lo[i] <= span[i] */
} QuickShape;

/* a key holds the spaces before a line's newline and the newline, at
 * most bit 15, so it is never 0 (the tag of a slot not yet filled) and
 * never has SHAPE_SLOW, as long as the newline is a real one: the
 * callers find it first.  The tags are apart from the shapes, so that a
 * shape is four vectors with nothing between them. */
enum { SHAPE_BITS = 10 };
static const uint32_t SHAPE_SLOW = 1u << 31;
static QuickShape shapes[1 << SHAPE_BITS];
static uint32_t shape_tags[1 << SHAPE_BITS];	/* key; with SHAPE_SLOW: not quick */

/* byte k of a field of n digits goes to byte 4 - n + k of its 32-bit
 * lane, so that the last digit is the lane's highest byte, as maddubs
 * and madd weigh them (1000, 100, 10, 1 from the lowest byte up) */
static_assert(sizeof(((QuickShape *)0)->pick) == 32,
    "shape_of fills the two shuffles from one array of 32 bytes");

/*
 * The shape of key: quick if it makes six fields of one to four bytes
 * from the line's start, one space apart, the sixth ending at a space
 * or the newline.  Its bounds pass the lines of that shape whose fields
 * are decimal digits with no leading zero: a field's first digit 1 to 9
 * if it has more, else 0 to 9; any byte after the sixth field passes.
 */
static void
shape_of(QuickShape *q, uint32_t *tag, uint32_t key)
{
	uint8_t pick[32], lo[16], span[16];
	unsigned i, at = 0, e, n, k;
	uint32_t sep = key;

	memset(pick, 0x80, sizeof pick);	/* 0x80 picks a zero */
	memset(lo, 0, sizeof lo);
	memset(span, 0xff, sizeof span);
	*tag = key | SHAPE_SLOW;
	for (i = 0; i < 6; i++, at = e + 1) {
		if (!sep)
			return;
		e = (unsigned)__builtin_ctz(sep);
		sep &= sep - 1;
		n = e - at;
		if (n < 1 || n > 4)
			return;
		for (k = 0; k < n; k++) {
			pick[16 * (i / 3) + 4 * (i % 3) + 4 - n + k] = (uint8_t)(at + k);
			lo[at + k] = k == 0 && n > 1 ? '1' : '0';
			span[at + k] = k == 0 && n > 1 ? 8 : 9;
		}
		if (i < 5) {
			lo[e] = ' ';
			span[e] = 0;
		}
	}
	memcpy(&q->pick, pick, sizeof pick);
	memcpy(&q->lo, lo, sizeof lo);
	memcpy(&q->span, span, sizeof span);
	*tag = key;
}

/* the newlines among the 32 bytes at w that come before end, one bit
 * each */
static inline uint32_t
newlines(const char *w, const char *end)
{
	__m128i nl = _mm_set1_epi8('\n');
	uint32_t m = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(
	    _mm_loadu_si128((const __m128i *)w), nl)) |
	    (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(
	    _mm_loadu_si128((const __m128i *)(w + 16)), nl)) << 16;

	if (end - w < 32)
		m &= (1u << (end - w)) - 1;
	return m;
}

/*
 * Where the boxes of a batch go: the next record, the next pair of each
 * endpoint list, the next box's number in every lane, and in lanes 1 to
 * 3 the first entries of the next box's pairs (gx, gy, gz).  The store's
 * counts are brought up to date only at the end of a run of quick lines
 * (quick_done), and read again after it (quick_from).
 */
typedef struct QuickTo {
	ObjRec *o;
	GridRec *xs, *ys, *zs;
	__m128i nb, g;
} QuickTo;

static inline QuickTo
quick_from(void)
{
	QuickTo t;

	t.o = &obj_arr[len_obj_arr + 1];
	t.xs = &grid_xs[len_grid_xs + 1];
	t.ys = &grid_ys[len_grid_ys + 1];
	t.zs = &grid_zs[len_grid_zs + 1];
	t.nb = _mm_set1_epi32(len_obj_arr + 1);
	t.g = _mm_set_epi32(len_grid_zs + 1, len_grid_ys + 1, len_grid_xs + 1, 0);
	return t;
}

static inline void
quick_done(const QuickTo *t)
{
	int k = (int)(t->o - &obj_arr[len_obj_arr + 1]);

	len_obj_arr += k;
	len_grid_xs += 2 * k;
	len_grid_ys += 2 * k;
	len_grid_zs += 2 * k;
}

/*
 * quick_add through t: the box with minimum corner lo and maximum corner
 * hi in lanes 0 to 2, whose lanes 3 are 0.  The record takes three
 * stores: lo at x0, hi at x1 (its lane 3 on gx), and z1 with gx, gy, gz
 * over the last of them.
 */
static_assert(offsetof(ObjRec, z1) == 20 && sizeof(ObjRec) == 36,
    "z1, gx, gy, gz are the record's last 16 bytes");
static inline void
quick_put(QuickTo *t, __m128i lo, __m128i hi)
{
	__m128i xy = _mm_unpacklo_epi32(lo, hi), z = _mm_unpackhi_epi32(lo, hi);

	_mm_storeu_si128((__m128i *)&t->o->x0, lo);
	_mm_storeu_si128((__m128i *)&t->o->x1, hi);
	_mm_storeu_si128((__m128i *)&t->o->z1,
	    _mm_or_si128(_mm_srli_si128(hi, 8), t->g));
	_mm_storeu_si128((__m128i *)t->xs, _mm_unpacklo_epi32(xy, t->nb));
	_mm_storeu_si128((__m128i *)t->ys, _mm_unpackhi_epi32(xy, t->nb));
	_mm_storeu_si128((__m128i *)t->zs, _mm_unpacklo_epi32(z, t->nb));
	t->o++;
	t->xs += 2;
	t->ys += 2;
	t->zs += 2;
	t->nb = _mm_add_epi32(t->nb, _mm_set1_epi32(1));
	t->g = _mm_add_epi32(t->g, _mm_set_epi32(2, 2, 2, 0));
}

/* the bits of a line's bytes up to its newline at len, for len < 16 */
static const uint32_t upto[16] = {
	0x1, 0x3, 0x7, 0xf, 0x1f, 0x3f, 0x7f, 0xff,
	0x1ff, 0x3ff, 0x7ff, 0xfff, 0x1fff, 0x3fff, 0x7fff, 0xffff,
};

/*
 * The box of the line at p, of len bytes before its newline, if it has
 * a quick shape and len is at most 15, through t.  Before: p[len] is the
 * first newline from p on (so the key has its bit), the 16 bytes from p
 * on are readable (none is written) and the store has room for one more
 * box.  After: true, and the box is in the store; or false, and nothing
 * but the table of shapes has changed: the line is left to quick_line.
 */
SIMD_TARGET_SSSE3 static inline __attribute__((always_inline)) bool
shaped_line(const char *p, unsigned len, QuickTo *t)
{
	__m128i v, d, x, a, b;
	uint32_t key, h;
	QuickShape *q;

	if (len > 15)
		return false;
	v = _mm_loadu_si128((const __m128i *)p);
	/* the newline at len is the only one before it */
	key = (uint32_t)_mm_movemask_epi8(_mm_or_si128(
	    _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
	    _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))) & upto[len];
	h = (key * 0x9e3779b1u) >> (32 - SHAPE_BITS);
	q = &shapes[h];
	if (shape_tags[h] != key) {
		if ((shape_tags[h] & ~SHAPE_SLOW) == key)
			return false;
		shape_of(q, &shape_tags[h], key);
		if (shape_tags[h] != key)
			return false;
	}
	x = _mm_sub_epi8(v, q->lo);
	if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, q->span), x)) !=
	    0xffff)
		return false;
	d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
	a = _mm_shuffle_epi8(d, q->pick[0]);
	b = _mm_shuffle_epi8(d, q->pick[1]);
	a = _mm_madd_epi16(_mm_maddubs_epi16(a, _mm_set1_epi16(10 | 1 << 8)),
	    _mm_set1_epi32(100 | 1 << 16));
	b = _mm_madd_epi16(_mm_maddubs_epi16(b, _mm_set1_epi16(10 | 1 << 8)),
	    _mm_set1_epi32(100 | 1 << 16));
	quick_put(t, _mm_min_epi16(a, b), _mm_max_epi16(a, b));
	return true;
}

/* ---- tier 3: AVX2 ---- */

/*
 * With AVX2 two quick lines go at once, one in each 128-bit half: both
 * shapes are looked up as on the SSSE3 tier and must be in the table,
 * both lines' bytes are tested against their bounds in one go, and the
 * two boxes, which follow each other in the store, fill each endpoint
 * list with one store.
 */

/* a in the low half, b in the high one */
SIMD_TARGET_AVX2 static inline __m256i
halves(__m128i a, __m128i b)
{
	return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

/*
 * The boxes of the line at p, of len bytes before its newline, and of
 * the line after it at p2, of len2, if both have quick shapes already in
 * the table and at most 15 bytes, through t.  Before: p[len] and p2[len2]
 * are the first newlines from p and p2 on, the 16 bytes from p and from
 * p2 on are readable (none is written) and the store has room for two
 * more boxes.  After: true, and both boxes are in the store, in
 * their order; or false, and nothing has changed: the lines are left to
 * shaped_line.
 */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) bool
shaped_pair(const char *p, unsigned len, const char *p2, unsigned len2,
    QuickTo *t)
{
	__m256i v, x, d, a, b, l, h, nb, xy, z, g;
	uint32_t sp, k1, k2, h1, h2;
	const QuickShape *q1, *q2;

	if ((len | len2) > 15)
		return false;
	v = halves(_mm_loadu_si128((const __m128i *)p),
	    _mm_loadu_si128((const __m128i *)p2));
	sp = (uint32_t)_mm256_movemask_epi8(_mm256_or_si256(
	    _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
	    _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
	k1 = sp & upto[len];
	k2 = (sp >> 16) & upto[len2];
	h1 = (k1 * 0x9e3779b1u) >> (32 - SHAPE_BITS);
	h2 = (k2 * 0x9e3779b1u) >> (32 - SHAPE_BITS);
	if (shape_tags[h1] != k1 || shape_tags[h2] != k2)
		return false;
	q1 = &shapes[h1];
	q2 = &shapes[h2];
	x = _mm256_sub_epi8(v, halves(q1->lo, q2->lo));
	if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x,
	    halves(q1->span, q2->span)), x)) != -1)
		return false;
	d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
	a = _mm256_shuffle_epi8(d, halves(q1->pick[0], q2->pick[0]));
	b = _mm256_shuffle_epi8(d, halves(q1->pick[1], q2->pick[1]));
	a = _mm256_madd_epi16(_mm256_maddubs_epi16(a,
	    _mm256_set1_epi16(10 | 1 << 8)), _mm256_set1_epi32(100 | 1 << 16));
	b = _mm256_madd_epi16(_mm256_maddubs_epi16(b,
	    _mm256_set1_epi16(10 | 1 << 8)), _mm256_set1_epi32(100 | 1 << 16));
	l = _mm256_min_epi16(a, b);
	h = _mm256_max_epi16(a, b);
	/* the second box's number and pairs are the first's and 1 or 2 */
	nb = _mm256_add_epi32(_mm256_broadcastsi128_si256(t->nb),
	    _mm256_set_epi32(1, 1, 1, 1, 0, 0, 0, 0));
	g = _mm256_add_epi32(_mm256_broadcastsi128_si256(t->g),
	    _mm256_set_epi32(2, 2, 2, 0, 0, 0, 0, 0));
	g = _mm256_or_si256(_mm256_srli_si256(h, 8), g);
	_mm_storeu_si128((__m128i *)&t->o[0].x0, _mm256_castsi256_si128(l));
	_mm_storeu_si128((__m128i *)&t->o[0].x1, _mm256_castsi256_si128(h));
	_mm_storeu_si128((__m128i *)&t->o[0].z1, _mm256_castsi256_si128(g));
	_mm_storeu_si128((__m128i *)&t->o[1].x0, _mm256_extracti128_si256(l, 1));
	_mm_storeu_si128((__m128i *)&t->o[1].x1, _mm256_extracti128_si256(h, 1));
	_mm_storeu_si128((__m128i *)&t->o[1].z1, _mm256_extracti128_si256(g, 1));
	xy = _mm256_unpacklo_epi32(l, h);
	z = _mm256_unpackhi_epi32(l, h);
	_mm256_storeu_si256((__m256i *)t->xs, _mm256_unpacklo_epi32(xy, nb));
	_mm256_storeu_si256((__m256i *)t->ys, _mm256_unpackhi_epi32(xy, nb));
	_mm256_storeu_si256((__m256i *)t->zs, _mm256_unpacklo_epi32(z, nb));
	t->o += 2;
	t->xs += 4;
	t->ys += 4;
	t->zs += 4;
	t->nb = _mm_add_epi32(t->nb, _mm_set1_epi32(2));
	t->g = _mm_add_epi32(t->g, _mm_set_epi32(4, 4, 4, 0));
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

/*
 * The SSSE3 tier finds the lines' ends 32 bytes at a time ahead of the
 * lines, so that where a line starts does not wait on the one before,
 * and fills the store through a QuickTo between the lines it must give
 * to another parser.
 */
SIMD_TARGET_SSSE3 static char *
lines_ssse3(char *p, char *end, int n)
{
	const char *w = p;
	uint32_t m = newlines(w, end);
	QuickTo t = quick_from();
	unsigned len;
	char *e;

	for (; p < end && n > 0; n--) {
		while (!m) {
			w += 32;
			m = newlines(w, end);
		}
		e = (char *)w + __builtin_ctz(m);
		m &= m - 1;
		if (!shaped_line(p, (unsigned)(e - p), &t)) {
			quick_done(&t);
			if (!quick_line(p, &len))
				to_line_box(&p, end);
			t = quick_from();
		}
		p = e + 1;
	}
	quick_done(&t);
	return p;
}

/*
 * The AVX2 tier takes the lines two at a time where both are quick, and
 * one at a time as the SSSE3 tier does where they are not.  The ends of
 * a pair are the first two newlines among the 32 bytes at its start.
 */
SIMD_TARGET_AVX2 static char *
lines_avx2(char *p, char *end, int n)
{
	QuickTo t = quick_from();
	uint32_t m, m2;
	unsigned len, e1, e2;

	while (p < end && n > 0) {
		m = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(
		    _mm256_loadu_si256((const __m256i *)p), _mm256_set1_epi8('\n')));
		m2 = m & (m - 1);
		/* 31 stands for no newline: too far for a quick line */
		e1 = (unsigned)__builtin_ctz(m | 1u << 31);
		e2 = (unsigned)__builtin_ctz(m2 | 1u << 31);
		if (n >= 2 && m2 && e2 < (size_t)(end - p) &&
		    shaped_pair(p, e1, p + e1 + 1, e2 - e1 - 1, &t)) {
			p += e2 + 1;
			n -= 2;
			continue;
		}
		if (!shaped_line(p, e1, &t)) {
			quick_done(&t);
			if (!quick_line(p, &len))
				to_line_box(&p, end);
			else
				p += len + 1;
			t = quick_from();
		} else {
			p += e1 + 1;
		}
		n--;
	}
	quick_done(&t);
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

static void
load_avx2(char *p, char *end)
{
	while (p < end)
		p = lines_avx2(p, end, obj_room(room_ahead(p)));
}

typedef struct LoadTier {
	void (*load)(char *p, char *end);
} LoadTier;

static constexpr LoadTier load_tiers[SIMD_TIERS] = {
	{ load_plain },		/* the reference */
	{ load_sse2 },
	{ load_ssse3 },
	{ load_avx2 },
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
 * The reading of the box file never keeps a quit waiting, whatever the
 * file is: a pipe that nobody writes to yet, a writer that pauses, a
 * device that never ends, or a very large file.  Before each read, and
 * every LOAD_POLL_MS while the descriptor has nothing to give, the shell
 * is asked whether a quit waits (quit_waiting, which looks at the queue
 * every few milliseconds and takes nothing out of it); a read waits only
 * once poll has said that it will not block, and takes at most
 * LOAD_READ_MOST bytes.  Once a quit waits the file is read no further:
 * load_read gives 0, as at the end of the file, and sets load_cut, so
 * that the line it was in the middle of is not taken for a last line.
 */
enum {
	LOAD_POLL_MS = 5,
	LOAD_READ_MOST = 1 << 20
};
static bool load_cut;

static ssize_t
load_read(int fd, char *p, size_t n)
{
	struct pollfd pf;
	ssize_t r;

	if (n > LOAD_READ_MOST)
		n = LOAD_READ_MOST;
	for (;;) {
		if (quit_waiting()) {
			load_cut = true;
			return 0;
		}
		pf.fd = fd;
		pf.events = POLLIN;
		pf.revents = 0;
		r = poll(&pf, 1, LOAD_POLL_MS);
		if (r == 0 || (r < 0 && errno == EINTR))
			continue;
		/* ready, at its end, or a fault the read reports */
		r = read(fd, p, n);
		if (r >= 0 || (errno != EINTR && errno != EAGAIN &&
		    errno != EWOULDBLOCK))
			return r;
	}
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
	load_cut = false;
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
		r = load_read(fd, buf + have, cap - have);
		if (r <= 0)
			break;
		have += (size_t)r;
	}
	if (have > 0 && !load_cut) {
		buf[have] = '\n';
		buf[have + 1] = 0;
		obj_line(buf);
	}
}

void
obj_init1(void)
{
	/* a pipe with no writer yet would block the open */
	int fd = open("rand_objs_1-l", O_RDONLY | O_NONBLOCK);

	if (fd < 0)
		return;
	obj_load(fd);
	close(fd);
}
