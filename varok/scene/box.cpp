/*
 * The scene: a store of boxes loaded once from "rand_objs_1-l", and
 * actionf3, which composes one frame of the 3D view.
 *
 * Boxes and endpoint entries are numbered from 1; slot 0 of every block
 * is reserved.  The blocks grow by doubling their room; the counts are
 * what the rest of the program sees.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "../varok.h"

ObjRec *obj_arr;
int len_obj_arr;
GridRec *grid_xs, *grid_ys, *grid_zs;
int len_grid_xs, len_grid_ys, len_grid_zs;
bool never = true;

static int cap_obj;		/* records obj_arr has room for */
static int cap_xs, cap_ys, cap_zs;

/*
 * A large block fills from the front as the scene loads.  Asking for
 * huge pages over it saves most of the page faults that filling takes;
 * where the system has none to give, nothing changes.
 */
enum { HUGE_FROM = 4 << 20 };

static void
hint_huge(void *blk, size_t n)
{
#ifdef MADV_HUGEPAGE
	const uintptr_t h = (uintptr_t)2 << 20;
	uintptr_t a = ((uintptr_t)blk + h - 1) & ~(h - 1);
	uintptr_t e = ((uintptr_t)blk + n) & ~(h - 1);

	if (e > a)
		(void)madvise((void *)a, e - a, MADV_HUGEPAGE);
#else
	(void)blk;
	(void)n;
#endif
}

/* room for n records of size sz in *blk, which has room for *cap */
static void
room(void **blk, int *cap, int n, size_t sz)
{
	int c = *cap;
	uint64_t bytes;

	if (n <= c && *blk)
		return;
	if (c < 16)
		c = 16;
	while (c < n)
		c = c > (1 << 29) ? n : c * 2;
	bytes = (uint64_t)c * sz;
	if (bytes > SIZE_MAX)
		bytes = SIZE_MAX;	/* which realloc refuses */
	*blk = v_realloc(*blk, (size_t)bytes);
	*cap = c;
	if (bytes >= HUGE_FROM)
		hint_huge(*blk, (size_t)bytes);
}

/*
 * Room for n records at once, for a load whose size is known ahead.
 * Only the pages that are filled take memory.  Where the room cannot be
 * had the block stays as it was, to grow as the records come.
 */
static void
reserve(void **blk, int *cap, int n, size_t sz)
{
	void *p;

	if (n <= *cap || (uint64_t)n * sz > SIZE_MAX / 2)
		return;
	p = realloc(*blk, (size_t)n * sz);
	if (!p)
		return;
	*blk = p;
	*cap = n;
	if ((size_t)n * sz >= HUGE_FROM)
		hint_huge(p, (size_t)n * sz);
}

static int *
grid_cap(GridRec **blk)
{
	if (blk == &grid_xs)
		return &cap_xs;
	if (blk == &grid_ys)
		return &cap_ys;
	return &cap_zs;
}

void
grid_init(void)
{
	free(grid_xs);
	free(grid_ys);
	free(grid_zs);
	grid_xs = grid_ys = grid_zs = NULL;
	len_grid_xs = len_grid_ys = len_grid_zs = 0;
	cap_xs = cap_ys = cap_zs = 0;
}

/* two new entries; the index of the first */
int
grid_new_pair(GridRec **blk, int *len)
{
	*len += 2;
	room((void **)blk, grid_cap(blk), *len + 1, sizeof **blk);
	return *len - 1;
}

void
grid_insert(GridRec **, int *, int)
{
}

void
obj_init(void)
{
	free(obj_arr);
	obj_arr = NULL;
	cap_obj = 0;
	room((void **)&obj_arr, &cap_obj, 1, sizeof *obj_arr);
	memset(obj_arr, 0, sizeof *obj_arr);
	len_obj_arr = 0;
}

int
obj_new(void)
{
	len_obj_arr++;
	room((void **)&obj_arr, &cap_obj, len_obj_arr + 1, sizeof *obj_arr);
	return len_obj_arr;
}

static void
order(int32_t *a, int32_t *b)
{
	int32_t t;

	if (*b < *a) {
		t = *a;
		*a = *b;
		*b = t;
	}
}

static void
fill_pair(GridRec *g, int i, int32_t lo, int32_t hi, int n)
{
	g[i].v = lo;
	g[i].obj = n;
	g[i + 1].v = hi;
	g[i + 1].obj = n;
}

void
obj_add1(int x0, int y0, int z0, int x1, int y1, int z1)
{
	int n = obj_new();
	ObjRec *o = &obj_arr[n];

	o->x0 = x0;
	o->y0 = y0;
	o->z0 = z0;
	o->x1 = x1;
	o->y1 = y1;
	o->z1 = z1;
	o->gx = grid_new_pair(&grid_xs, &len_grid_xs);
	o->gy = grid_new_pair(&grid_ys, &len_grid_ys);
	o->gz = grid_new_pair(&grid_zs, &len_grid_zs);
	order(&o->x0, &o->x1);
	order(&o->y0, &o->y1);
	order(&o->z0, &o->z1);
	fill_pair(grid_xs, o->gx, o->x0, o->x1, n);
	grid_insert(&grid_xs, &len_grid_xs, o->gx);
	fill_pair(grid_ys, o->gy, o->y0, o->y1, n);
	grid_insert(&grid_ys, &len_grid_ys, o->gy);
	fill_pair(grid_zs, o->gz, o->z0, o->z1, n);
	grid_insert(&grid_zs, &len_grid_zs, o->gz);
}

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

/* the fields of a line of len bytes whose last byte is a newline */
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

/*
 * The loader's quick parser.  It takes the lines of the commonest shape
 * and gives each the box line_box gives it; every other line goes to
 * line_box.  The shape: at most 31 bytes before the newline, and in
 * them six fields with one space between them, each an optional minus
 * sign and decimal digits with no leading zero.  SSE2 classifies all the
 * bytes of a line at once, so that the only branches on the data are
 * whether a line has that shape and whether its numbers are short.
 */
#ifdef __SSE2__
enum {
	QUICK_BEFORE = 3,	/* bytes read before a line */
	QUICK_AFTER = 40	/* and from its start on */
};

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
 * (lanes 0 to 2), with room already made for it.
 */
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
 * before the newline in *len.  The QUICK_BEFORE bytes before p and the
 * QUICK_AFTER bytes from p on must be readable, and the byte before p
 * must not be a digit.  The first newline among the 32 bytes at p ends
 * the line; nothing after it counts.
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

__attribute__((target("ssse3"))) static inline bool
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
#endif

/* -1: the loader looks at the processor on its first use; 0: SSE2; 1:
 * SSSE3 as well */
int obj_load_isa = -1;

/*
 * The complete lines from p to end, where end[-1] is a newline.  The
 * QUICK_BEFORE bytes before p and the QUICK_AFTER bytes after each line
 * start must be readable, and the byte before p must not be a digit.
 * The byte after a line that goes to line_box is a zero byte during the
 * call.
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

#ifdef __SSE2__
/* room for the boxes of the lines from p to end */
static void
room_for(const char *p, const char *end)
{
	/* a line that makes a box is at least 12 bytes long */
	int most = (int)((end - p) / 12) + 1;

	room((void **)&obj_arr, &cap_obj, len_obj_arr + most + 1, sizeof *obj_arr);
	room((void **)&grid_xs, &cap_xs, len_grid_xs + 2 * most + 1, sizeof *grid_xs);
	room((void **)&grid_ys, &cap_ys, len_grid_ys + 2 * most + 1, sizeof *grid_ys);
	room((void **)&grid_zs, &cap_zs, len_grid_zs + 2 * most + 1, sizeof *grid_zs);
}

__attribute__((target("ssse3"))) static void
load_lines_ssse3(char *p, char *end)
{
	unsigned len;

	room_for(p, end);
	while (p < end) {
		if (shaped_line(p, &len) || quick_line(p, &len))
			p += len + 1;
		else
			to_line_box(&p, end);
	}
}
#endif

static void
load_lines(char *p, char *end)
{
#ifdef __SSE2__
	unsigned len;

	if (obj_load_isa < 0)
		obj_load_isa = __builtin_cpu_supports("ssse3") ? 1 : 0;
	if (obj_load_isa > 0) {
		load_lines_ssse3(p, end);
		return;
	}
	room_for(p, end);
	while (p < end) {
		if (quick_line(p, &len))
			p += len + 1;
		else
			to_line_box(&p, end);
	}
#else
	while (p < end)
		to_line_box(&p, end);
#endif
}

/*
 * Every line of fd through a buffer of its own.  The lines are the ones
 * readline would return: each with its newline, a last line without one
 * given one.  A zero byte ends the text of its line.
 */
enum {
	LOAD_FRONT = 16,	/* bytes before the data, all newlines */
	LOAD_PAD = 64,		/* readable bytes after the data */
	RESERVE_MOST = 1 << 22	/* boxes reserved for at most */
};

void
obj_load(int fd)
{
	static char *blk, *buf;
	static size_t cap;
	size_t have = 0, start = 0, scan = 0;
	ssize_t r;
	char *nl;
	struct stat st;
	off_t most;

	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
		/* a box takes a line of 12 bytes at least */
		most = st.st_size / 12 + 1;
		if (most > RESERVE_MOST)
			most = RESERVE_MOST;
		reserve((void **)&obj_arr, &cap_obj, len_obj_arr + (int)most + 1,
		    sizeof *obj_arr);
		reserve((void **)&grid_xs, &cap_xs, len_grid_xs + 2 * (int)most + 1,
		    sizeof *grid_xs);
		reserve((void **)&grid_ys, &cap_ys, len_grid_ys + 2 * (int)most + 1,
		    sizeof *grid_ys);
		reserve((void **)&grid_zs, &cap_zs, len_grid_zs + 2 * (int)most + 1,
		    sizeof *grid_zs);
	}
	if (!blk) {
		cap = 1 << 16;
		blk = (char *)v_malloc(LOAD_FRONT + cap + LOAD_PAD);
		memset(blk, '\n', LOAD_FRONT);
		memset(blk + LOAD_FRONT, 0, cap + LOAD_PAD);
		buf = blk + LOAD_FRONT;
	}
	for (;;) {
		nl = (char *)memrchr(buf + scan, '\n', have - scan);
		if (nl) {
			load_lines(buf + start, nl + 1);
			start = (size_t)(nl + 1 - buf);
		}
		/* the unfinished line moves to the front, with room to read */
		if (start > 0) {
			memmove(buf, buf + start, have - start);
			have -= start;
			start = 0;
		}
		if (have == cap) {
			blk = (char *)v_realloc(blk, LOAD_FRONT + 2 * cap + LOAD_PAD);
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

/*
 * One frame of the 3D view: every box, the ring of dots, the ray, the
 * axes and the band.  The first call loads the scene; a call with the
 * event flag set does nothing else.  The boxes, which are what grows
 * with the scene, stop where a quit request is seen waiting (every
 * QUIT_EVERY boxes the shell is asked): the frame is then left
 * unfinished, for the loop to end the program.
 */
#define QUIT_EVERY 16
#define AHEAD 4		/* boxes whose corners are fetched ahead */

void
actionf3(int, int, uint8_t, uint8_t ev)
{
	Point3 p = { 2.5, 6.0, 0.0 }, o = { 0, 0, 0 }, ya = { 0, 1, 0 }, s;
	static Axis ring;	/* the ring's step, set up once */
	static bool ring_set;
	ObjRec *b;
	double t;
	int i;

	if (never) {
		never = false;
		init1();
		grid_init();
		obj_init();
		obj_init1();
	}
	if (ev)
		return;
	for (i = 1; i <= len_obj_arr; i++) {
		if (i % QUIT_EVERY == 0 && quit_waiting())
			return;
		if (i + AHEAD <= len_obj_arr) {
			b = &obj_arr[i + AHEAD];
			flat_box_ahead(scalar_mult(get_p2(b->x0, b->y0, b->z0),
			    zoom2), scalar_mult(get_p2(b->x1, b->y1, b->z1),
			    zoom2));
		}
		b = &obj_arr[i];
		draw_rp(b->x0, b->y0, b->z0, b->x1, b->y1, b->z1);
	}
	if (!ring_set) {
		axis_setup(&ring, 0.1, o, ya);
		ring_set = true;
	}
	for (t = 0.0; t < 3.6; t += 0.1) {
		s = flat_p(p);
		adot(pix(s.x), pix(s.y), 4);
		p = axis_turn(&ring, p);	/* rotate(p, 0.1, o, ya) */
	}
	draw_ray();
	draw_xy();
	draw_c();
	dirty = true;
}
