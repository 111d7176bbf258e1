/* tablook: look a query up in a nested two-column table on standard input.
 *
 *	tablook query [-]
 *
 * Each line is cut at TABs.  A line whose third column begins with "{"
 * opens a level with its key and value, one whose third column begins
 * with "}" closes the innermost level; every other line is a row.  A row
 * translates the query when the keys of the open levels, outermost first,
 * followed by the row's key spell the query; the values of the levels and
 * the row's value are then printed as one line.  With "-" (any second
 * argument beginning with a dash) the columns swap roles.  Keys and values
 * lose their leading spaces and then one leading dash.
 *
 * Lines end with LF, CR or CR LF.  The input is read in chunks and cut
 * into lines in place; what the lines produce is written out before the
 * next read and before any message.  A failed read or write ends the run
 * with a message and status 1 (fio.h); the message for an extra closing
 * line leaves the status 0.
 *
 * The cutting looks at one byte at a time in the plain tier (tier 0, the
 * reference every other tier matches byte for byte; common/simd.h) and
 * at 16 with SSE2.  Most lines of a big table are rows that cannot
 * match: with AVX2 the complete lines of a chunk are skimmed 64 bytes a
 * step for the only lines that can do anything, those with a TAB
 * before "{" or "}" and the rows where the rest of the query begins, and
 * only those are cut.  With AVX-512 the skim takes the same 64 bytes a
 * step from one load of them, its tests into mask registers.
 */
#include <emmintrin.h>
#include <errno.h>
#include <immintrin.h>
#include <string.h>
#include <unistd.h>

#include "../common/simd.h"
#include "duvavev.h"
#include "filters.h"
#include "fio.h"

#define AUTOFREE __attribute__((cleanup(discard_callback)))

/* first size of the input buffer, and the output buffer */
#ifndef TABLOOK_BUFSZ
#define TABLOOK_BUFSZ (1 << 18)
#endif
enum { BUFSZ = TABLOOK_BUFSZ };

/* the tier to run (common/simd.h), taken at the start of each run */
int tablook_simd = SIMD_DEFAULT;

/* a tier: the scan for the end of a line (and its TABs), and the skim of
 * a chunk's complete lines for those that can do anything (null: every
 * line is cut); the table of them follows the kernels */
struct TabTier {
	char *(*scan)(char *p, char *end, int all);
	char *(*skim)(char *p, char *end);
};
static const TabTier *tier;	/* the one this run took */

static const char msg_extra[] = "error: extra closing delim. found\n";

static int out_fd, err_fd;
static const char *query;
static size_t qlen;
static int kcol, vcol;

/* the open levels, outermost first: trimmed key and value, and where the
 * query goes on after the keys of the levels before (qpos[0] is 0), or -1
 * when those keys do not spell the start of the query */
static char **lkeys, **lvals;
static long *qpos;
static int depth;
static int room;	/* levels the three arrays have room for */

/* the line being read: offsets of its first two TABs (ntab of them) and
 * the length of its text, which a zero byte ends early */
static size_t tab[2], tlen;
static int ntab, zero;

static char *ibuf;	/* input, cut into lines in place */
static size_t icap;
static size_t slack;	/* bytes after icap, for skim to read */
/* of which the bytes beyond the length of the query */
enum { SKIM_PAST = 64 };
static char obuf[BUFSZ];
static size_t olen;

static void
flush(void)
{
	fio_write_all(out_fd, obuf, olen);
	olen = 0;
}

static void
emit(const char *s, size_t n)
{
	if (olen + n > sizeof obuf) {
		flush();
		if (n > sizeof obuf) {
			fio_write_all(out_fd, s, n);
			return;
		}
	}
	memcpy(obuf + olen, s, n);
	olen += n;
}

/* Column n (1 or 2) of the line s that the reader has just cut: its
 * start and length, or null when the line has no such column. */
static const char *
column(const char *s, int n, size_t *len)
{
	if (n == 1) {
		*len = ntab ? tab[0] : tlen;
		return s;
	}
	if (!ntab)
		return 0;
	*len = (ntab > 1 ? tab[1] : tlen) - tab[0] - 1;
	return s + tab[0] + 1;
}

/* the leading spaces, then one dash, are not part of a cell */
static size_t
trim_off(const char *s, size_t len)
{
	size_t i = 0;

	while (i < len && s[i] == ' ')
		i++;
	if (i < len && s[i] == '-')
		i++;
	return i;
}

/* column col of the line s, trimmed, as a new string ("" when missing) */
static char *
cell(const char *s, int col)
{
	char *c = cut(s, col, '\t');
	size_t n, t;

	if (!c) {
		c = (char *)dv_malloc(1);
		*c = 0;
	}
	n = strlen(c);
	t = trim_off(c, n);
	memmove(c, c + t, n - t + 1);
	return c;
}

static void
open_level(const char *s)
{
	char *k = cell(s, kcol);
	long at = qpos[depth];
	size_t n = strlen(k);

	depth++;
	/* grown by half again, so deep nesting costs linear copying */
	if (depth > room) {
		room += room / 2 + 8;
		lkeys = (char **)dv_realloc(lkeys, room * sizeof *lkeys);
		lvals = (char **)dv_realloc(lvals, room * sizeof *lvals);
		qpos = (long *)dv_realloc(qpos, (room + 1) * sizeof *qpos);
	}
	lkeys[depth - 1] = k;
	lvals[depth - 1] = cell(s, vcol);
	if (at >= 0 && n <= qlen - at && !memcmp(query + at, k, n))
		qpos[depth] = at + (long)n;
	else
		qpos[depth] = -1;
}

static void
close_level(void)
{
	if (!depth) {
		flush();
		fio_write_all(err_fd, msg_extra, sizeof msg_extra - 1);
		return;
	}
	depth--;
	free(lkeys[depth]);
	free(lvals[depth]);
}

static void
row(const char *s)
{
	long at = qpos[depth];
	const char *k;
	size_t n, t;
	int i;

	if (at < 0)
		return;
	k = column(s, kcol, &n);
	if (!k) {
		k = "";
		n = 0;
	}
	t = trim_off(k, n);
	if (n - t != qlen - at || memcmp(k + t, query + at, n - t))
		return;

	char *v AUTOFREE = cell(s, vcol);
	for (i = 0; i < depth; i++)
		emit(lvals[i], strlen(lvals[i]));
	emit(v, strlen(v));
	emit("\n", 1);
}

/* one line, ended by a zero byte; a zero byte inside ends it early */
static void
line(const char *s)
{
	/* column 3 decides; it begins after the second TAB */
	char c3 = ntab > 1 ? s[tab[1] + 1] : 0;

	if (c3 == '{')
		open_level(s);
	else if (c3 == '}')
		close_level();
	else
		row(s);
}

/* Looks for the end of the line that starts at s, going on at *at, and
 * notes its TABs and zero byte on the way; returns the line end, or end
 * with *at set to where to go on when more input comes. */
static char *
find_end(char *s, size_t *at, char *end)
{
	char *q = s + *at;

	for (;;) {
		q = tier->scan(q, end, ntab < 2 && !zero);
		if (q == end) {
			*at = q - s;
			return q;
		}
		if (*q == '\r' || *q == '\n')
			break;
		if (*q == '\t') {
			tab[ntab++] = q - s;
		} else {
			zero = 1;
			tlen = q - s;
		}
		q++;
	}
	if (!zero)
		tlen = q - s;
	*at = 0;
	return q;
}

/* The line at s, which ends before end: cut, looked at; returns where the
 * next line begins (past the LF of a CR LF pair before end) */
static char *
one_line(char *s, char *end)
{
	size_t at = 0;
	char *e = find_end(s, &at, end);
	int cr = *e == '\r';

	*e = 0;
	line(s);
	ntab = zero = 0;
	e++;
	if (cr && e < end && *e == '\n')
		e++;
	return e;
}

/* ---- tier 0: one byte at a time ---- */

/* Tier 0: the first CR or LF in p..end, or end; with all set, the first
 * TAB or zero byte too.  Reads only p..end. */
static char *
scan_plain(char *p, char *end, int all)
{
	for (; p < end; p++)
		if (*p == '\r' || *p == '\n' || (all && (*p == '\t' || !*p)))
			break;
	return p;
}

/* ---- tier 1: SSE2 ---- */

static int
mask(__m128i c, char a, char b)
{
	return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(a)),
		_mm_cmpeq_epi8(c, _mm_set1_epi8(b))));
}

/* Tier 1: scan_plain 16 bytes at a time, the last 15 or fewer through
 * scan_plain.  Reads only p..end. */
SIMD_TARGET_SSE2 static char *
scan_sse2(char *p, char *end, int all)
{
	__m128i c;
	int m;

	for (; end - p >= 16; p += 16) {
		c = _mm_loadu_si128((const __m128i *)p);
		m = mask(c, '\r', '\n');
		if (all)
			m |= mask(c, '\t', 0);
		if (m)
			return p + __builtin_ctz((unsigned)m);
	}
	return scan_plain(p, end, all);
}

/* ---- tier 3: AVX2 ---- */

/* Bit i set where byte i of the 32 at p can make a line do something: a
 * TAB before "{" or "}", or, with rows, the first byte of the rest of the
 * query (rl bytes, r0 its first and rz its last) where its last byte
 * follows and then a TAB, a line end or a zero byte.  Reads from p to p +
 * rl + 32 (and to p + 33). */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) unsigned
marks(const char *p, __m256i r0, __m256i rz, size_t rl, bool rows)
{
	/* by the low four bits of a byte below 0x80: that byte where it ends
	 * a cell (zero, TAB, LF, CR), else a byte with bit 7 set, which no
	 * byte with those low bits equals; a byte from 0x80 on shuffles to 0,
	 * which it does not equal either */
	const __m256i ends = _mm256_setr_epi8(
		0, -127, -126, -125, -124, -123, -122, -121,
		-120, 9, 10, -117, -116, 13, -114, -113,
		0, -127, -126, -125, -124, -123, -122, -121,
		-120, 9, 10, -117, -116, 13, -114, -113);
	static_assert('\0' == 0 && '\t' == 9 && '\n' == 10 && '\r' == 13,
		"the cell ends at their places in ends");
	__m256i x = _mm256_loadu_si256((const __m256i *)p);
	__m256i y = _mm256_loadu_si256((const __m256i *)(p + 1));
	__m256i m = _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t')),
		_mm256_or_si256(_mm256_cmpeq_epi8(y, _mm256_set1_epi8('{')),
		_mm256_cmpeq_epi8(y, _mm256_set1_epi8('}'))));

	if (rows) {
		y = _mm256_loadu_si256((const __m256i *)(p + rl));
		m = _mm256_or_si256(m, _mm256_and_si256(_mm256_and_si256(
			_mm256_cmpeq_epi8(x, r0), _mm256_cmpeq_epi8(rz,
			_mm256_loadu_si256((const __m256i *)(p + rl - 1)))),
			_mm256_cmpeq_epi8(_mm256_shuffle_epi8(ends, y), y)));
	}
	return (unsigned)_mm256_movemask_epi8(m);
}

/* Where a row can match, the first byte of the rest of the query is
 * often rare in a table: a first look for it and for braces alone, 64
 * bytes a step, passes over most of the text at under half the cost of
 * marks().  Where that byte is common the first look seldom passes a
 * step over and only adds to its cost, so the skim keeps count: the
 * first look is left for a while (SKIM_FULL steps) as soon as more than
 * one step in four that it lets through turns out to have no mark.  The
 * counts only choose the way; either finds the same marks. */
enum { SKIM_FULL = 4096 };
static unsigned skim_steps, skim_waste;	/* of the first look, lately */
static unsigned skim_full;	/* steps left without the first look */

/* The counts, kept in the skim's registers while it runs: the first look
 * went n steps, the last of which it let through */
static inline __attribute__((always_inline)) void
looked(size_t n, unsigned *steps, unsigned *waste)
{
	*steps += (unsigned)n;
	if (*steps >= 2048) {
		*steps >>= 1;
		*waste >>= 1;
	}
}

/* the step it let through held no mark: one in four too many, and the
 * first look is left for SKIM_FULL steps */
static inline __attribute__((always_inline)) void
wasted(unsigned *steps, unsigned *waste, size_t *full)
{
	if (++*waste * 4 > *steps + 64) {
		*full = SKIM_FULL;
		*steps = *waste = 0;
	}
}

/* The braces and the first byte of the rest of the query in the 64 bytes
 * at p (a brace counted in the byte after, where it can follow a TAB of
 * these 64): whether there is none (then marks() finds none either) */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) bool
no_first(const char *p, __m256i r0)
{
	const __m256i lb = _mm256_set1_epi8('{'), rb = _mm256_set1_epi8('}');
	__m256i y0 = _mm256_loadu_si256((const __m256i *)(p + 1));
	__m256i y1 = _mm256_loadu_si256((const __m256i *)(p + 33));
	__m256i u = _mm256_or_si256(_mm256_or_si256(
		_mm256_or_si256(_mm256_cmpeq_epi8(y0, lb), _mm256_cmpeq_epi8(y0, rb)),
		_mm256_or_si256(_mm256_cmpeq_epi8(y1, lb), _mm256_cmpeq_epi8(y1, rb))),
		_mm256_or_si256(
		_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)p), r0),
		_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(p + 32)), r0)));

	return _mm256_testz_si256(u, u);
}

/* The first block of p..end with a mark, going 64 bytes at a time (with
 * rows, after the first look where it pays) and then 32, the last block
 * of fewer than 32 masked to end: returns where it begins, with its marks
 * in *mp, or end when there is none.  Reads up to rl + 33 bytes past
 * end. */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) char *
next_mark(char *p, char *end, __m256i r0, __m256i rz, size_t rl, bool rows,
	unsigned *mp)
{
	/* the counts in registers while the loops run */
	unsigned m = 0, m2 = 0, steps = skim_steps, waste = skim_waste;
	size_t full = skim_full;
	char *stop, *from;
	bool found = false;

	while (end - p >= 64 && !found) {
		if (rows && !full) {
			/* the first look, up to a step it lets through, two
			 * steps at a time while it lets none through */
			for (from = p; end - p >= 128; p += 128)
				if (!no_first(p, r0) || !no_first(p + 64, r0))
					break;
			for (; end - p >= 64; p += 64)
				if (!no_first(p, r0))
					break;
			looked((size_t)(p - from) / 64 + 1, &steps, &waste);
			if (end - p < 64)
				break;
			m = marks(p, r0, rz, rl, rows);
			m2 = marks(p + 32, r0, rz, rl, rows);
			if (m | m2) {
				found = true;
				break;
			}
			wasted(&steps, &waste, &full);
			p += 64;
			continue;
		}
		/* without the first look: full steps of it with rows */
		stop = end - 63;
		if (rows && (size_t)(stop - p) > full * 64)
			stop = p + full * 64;
		for (from = p; p < stop; p += 64) {
			m = marks(p, r0, rz, rl, rows);
			m2 = marks(p + 32, r0, rz, rl, rows);
			if (m | m2) {
				found = true;
				break;
			}
		}
		if (rows)
			full -= (size_t)(p - from) / 64 + found;
	}
	if (rows) {
		skim_steps = steps;
		skim_waste = waste;
		skim_full = (unsigned)full;
	}
	if (found) {
		*mp = m ? m : m2;
		return m ? p : p + 32;
	}
	for (; end - p >= 32; p += 32)
		if ((m = marks(p, r0, rz, rl, rows))) {
			*mp = m;
			return p;
		}
	if (p == end)
		return end;
	m = marks(p, r0, rz, rl, rows) & ((1u << (end - p)) - 1);
	*mp = m;
	return m ? p : end;
}

/* For the skims: what is left of the query for a row at this depth, rl
 * bytes, or null where the level keys already miss it */
static inline __attribute__((always_inline)) const char *
rest_of_query(size_t *rl)
{
	long at = qpos[depth];

	if (at < 0)
		return 0;
	*rl = qlen - at;
	return query + at;
}

/* For the skims: the line of the byte marked at s (no line begins before
 * from) cut; returns where the next line begins */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) char *
cut_marked(char *s, char *from, char *end)
{
	for (; s > from && s[-1] != '\n' && s[-1] != '\r'; s--)
		;
	/* the plain code is not AVX code */
	_mm256_zeroupper();
	return one_line(s, end);
}

/* The complete lines of p..end (the byte before end ends a line) with
 * AVX2.  A line can open or close a level only with a TAB before "{" or
 * "}", and a row can match only where the rest of the query stands in it
 * followed by a TAB, a line end or a zero byte; so only lines with
 * either are cut: marks() finds such bytes, and the line around the first
 * one is found by looking back for the line end before.  Every other line
 * is passed over.  The marks to look for change with the depth and the
 * level keys: with none of the query left for a row the plain loop goes
 * on (returns where it stopped), and where the level keys already miss
 * the query only the level lines are looked for.
 *
 * Before: p begins a line, end - 1 ends one, and slack bytes of the
 * buffer follow end (their values do not matter).  Reads up to the
 * length of the query and 33 bytes past end, writes only where it cuts a
 * line (one_line).  After: every line before the returned place has been
 * looked at; the returned place is end or begins a line. */
SIMD_TARGET_AVX2 static char *
skim(char *p, char *end)
{
	/* bit i of a movemask is byte i; a mask of 32 bits */
	static_assert(sizeof(unsigned) == 4, "32 bits in unsigned");
	static_assert(33 <= SKIM_PAST, "the reads past end in the slack");
	char *from = p;		/* a line begins here */
	const char *rest;
	size_t rl;
	unsigned m = 0;

	while (p < end) {
		if ((rest = rest_of_query(&rl))) {
			if (!rl)
				return p;
			p = next_mark(p, end, _mm256_set1_epi8(rest[0]),
				_mm256_set1_epi8(rest[rl - 1]), rl, true, &m);
		} else {
			p = next_mark(p, end, _mm256_setzero_si256(),
				_mm256_setzero_si256(), 1, false, &m);
		}
		if (p == end)
			break;
		p = from = cut_marked(p + __builtin_ctz(m), from, end);
	}
	return end;
}

/* ---- tier 4: AVX-512 ---- */

/* marks() for the 64 bytes at p, bit i of the mask for byte i, from one
 * load of them and one of the bytes after each (with rows, the loads at
 * rl - 1 and rl too): each test a compare into a mask register, under
 * the mask of the tests of its mark before it, the two kinds of mark
 * or'ed.  A byte is a brace where it less "{" is 0 or 2 (one subtract,
 * one test against ~2).  Reads from p to p + rl + 64 (and to p + 65). */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) __mmask64
marks64(const char *p, __m512i r0, __m512i rz, size_t rl, bool rows)
{
	/* ends of marks(), in each 16-byte lane (the broadcast in its
	 * zero-masking form with every lane kept, the same instruction: the
	 * plain form draws a false warning of use before set from g++ 12) */
	const __m512i ends = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(
		0, -127, -126, -125, -124, -123, -122, -121,
		-120, 9, 10, -117, -116, 13, -114, -113));
	static_assert('}' - '{' == 2, "a brace is \"{\" or \"{\" + 2");
	__m512i x = _mm512_loadu_si512(p);
	__m512i y = _mm512_loadu_si512(p + 1);
	__mmask64 m = _mm512_mask_testn_epi8_mask(
		_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\t')),
		_mm512_sub_epi8(y, _mm512_set1_epi8('{')), _mm512_set1_epi8(~2));

	if (rows) {
		y = _mm512_loadu_si512(p + rl);
		m = _kor_mask64(m, _mm512_mask_cmpeq_epi8_mask(
			_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(x, r0),
			_mm512_loadu_si512(p + rl - 1), rz),
			_mm512_shuffle_epi8(ends, y), y));
	}
	return m;
}

/* no_first() for the 64 bytes at p, as a mask: where they hold the first
 * byte of the rest of the query, or a brace follows (none set: marks64()
 * finds none either) */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) __mmask64
first64(const char *p, __m512i r0)
{
	return _kor_mask64(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), r0),
		_mm512_testn_epi8_mask(_mm512_sub_epi8(_mm512_loadu_si512(p + 1),
		_mm512_set1_epi8('{')), _mm512_set1_epi8(~2)));
}

/* the bytes of a block of n (below 64) */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) __mmask64
first_n(size_t n)
{
	return _cvtu64_mask64((1ull << n) - 1);
}

/* the lowest bit set of m (one is set), from its two halves: 32-bit code
 * moves a mask register to a register of 32 bits at most */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) unsigned
first_bit(__mmask64 m)
{
	unsigned lo = _cvtmask32_u32((__mmask32)m);

	return lo ? __builtin_ctz(lo)
		: 32 + __builtin_ctz(_cvtmask32_u32((__mmask32)_kshiftri_mask64(m, 32)));
}

/* next_mark() with a block of 64 bytes a step (marks64), two steps at a
 * time where it can, the last block of fewer than 64 masked to end: the
 * first look as there (first64), switched off and on by the same counts.
 * Returns the block with its marks in *mp, or end.  Reads up to rl + 63
 * bytes past end. */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) char *
next_mark64(char *p, char *end, __m512i r0, __m512i rz, size_t rl,
	bool rows, __mmask64 *mp)
{
	unsigned steps = skim_steps, waste = skim_waste;
	size_t full = skim_full;
	__mmask64 m = 0, m2;
	char *stop, *from;
	bool found = false;

	while (end - p >= 64 && !found) {
		if (rows && !full) {
			for (from = p; end - p >= 128; p += 128)
				if (!_kortestz_mask64_u8(first64(p, r0),
				    first64(p + 64, r0)))
					break;
			for (; end - p >= 64; p += 64) {
				m = first64(p, r0);
				if (!_kortestz_mask64_u8(m, m))
					break;
			}
			looked((size_t)(p - from) / 64 + 1, &steps, &waste);
			if (end - p < 64)
				break;
			m = marks64(p, r0, rz, rl, rows);
			if (!_kortestz_mask64_u8(m, m)) {
				found = true;
				break;
			}
			wasted(&steps, &waste, &full);
			p += 64;
			continue;
		}
		/* without the first look (full steps of it with rows), two
		 * steps at a time, then one */
		stop = end - 63;
		if (rows && (size_t)(stop - p) > full * 64)
			stop = p + full * 64;
		for (from = p; stop - p > 64; p += 128) {
			m = marks64(p, r0, rz, rl, rows);
			m2 = marks64(p + 64, r0, rz, rl, rows);
			if (!_kortestz_mask64_u8(m, m2)) {
				found = true;
				break;
			}
		}
		if (found) {
			if (_kortestz_mask64_u8(m, m)) {
				p += 64;
				m = m2;
			}
		} else if (p < stop) {
			m = marks64(p, r0, rz, rl, rows);
			if (!_kortestz_mask64_u8(m, m))
				found = true;
			else
				p += 64;
		}
		if (rows)
			full -= (size_t)(p - from) / 64 + found;
	}
	if (rows) {
		skim_steps = steps;
		skim_waste = waste;
		skim_full = (unsigned)full;
	}
	if (found) {
		*mp = m;
		return p;
	}
	if (p == end)
		return end;
	m = _kand_mask64(marks64(p, r0, rz, rl, rows), first_n(end - p));
	*mp = m;
	return _kortestz_mask64_u8(m, m) ? end : p;
}

/* skim() with AVX-512, next_mark64 for next_mark: the same rule, before
 * and after; reads up to the length of the query and 63 bytes past end,
 * or 64 without rows. */
SIMD_TARGET_AVX512 static char *
skim64(char *p, char *end)
{
	/* bit i of a mask register is byte i; masks of 64 bits */
	static_assert(sizeof(__mmask64) == 8, "64 bits in __mmask64");
	static_assert(63 <= SKIM_PAST, "the reads past end in the slack");
	char *from = p;		/* a line begins here */
	const char *rest;
	size_t rl;
	__mmask64 m = 0;

	while (p < end) {
		if ((rest = rest_of_query(&rl))) {
			if (!rl)
				return p;
			p = next_mark64(p, end, _mm512_set1_epi8(rest[0]),
				_mm512_set1_epi8(rest[rl - 1]), rl, true, &m);
		} else {
			p = next_mark64(p, end, _mm512_setzero_si512(),
				_mm512_setzero_si512(), 1, false, &m);
		}
		if (p == end)
			break;
		p = from = cut_marked(p + first_bit(m), from, end);
	}
	return end;
}

/* ---- the tiers ---- */

static constexpr TabTier tiers[SIMD_TIERS] = {
	{ scan_plain, 0 },	/* the reference */
	{ scan_sse2, 0 },
	{ 0, 0 },
	{ scan_sse2, skim },	/* lines are cut with SSE2 */
	{ scan_sse2, skim64 },	/* and here too */
};
const unsigned tablook_tiers = SIMD_HAVE(tiers, scan);

/* Cuts the input into lines as readline_dup does: LF, CR and CR LF end a
 * line, the LF of a CR LF pair also when a read falls between the two,
 * and bytes after the last line end make a last line. */
static void
lines(int in)
{
	char *p, *e, *end, *lim;
	size_t have = 0;	/* bytes of an unfinished line at ibuf */
	size_t at = 0;		/* how far its scan got */
	int after_cr = 0;	/* the last line ended with CR */
	int cr;
	size_t n;

	icap = BUFSZ;
	ibuf = (char *)dv_malloc(icap + slack);
	ntab = zero = 0;
	for (;;) {
		flush();
		if (have == icap) {
			icap *= 2;
			ibuf = (char *)dv_realloc(ibuf, icap + slack);
		}
		n = fio_read_some(in, ibuf + have, icap - have);
		if (!n)
			break;
		p = ibuf;
		end = ibuf + have + n;
		/* after_cr means have is 0: a CR ends its line at once */
		if (after_cr && *p == '\n')
			p++;
		after_cr = 0;
		/* the complete lines of the chunk end at lim */
		lim = 0;
		if (tier->skim) {
			for (e = end; e > ibuf + have && e[-1] != '\n'
				&& e[-1] != '\r'; e--)
				;
			if (e > ibuf + have)
				lim = e;
		}
		while ((e = find_end(p, &at, end)) < end) {
			after_cr = *e == '\r';
			*e = 0;
			line(p);
			ntab = zero = 0;
			p = e + 1;
			if (after_cr) {
				if (p == end)
					break;
				if (*p == '\n')
					p++;
				after_cr = 0;
			}
			if (p < lim) {
				cr = lim[-1] == '\r';
				p = tier->skim(p, lim);
				if (p == end) {
					after_cr = cr;
					break;
				}
			}
		}
		have = end - p;
		memmove(ibuf, p, have);
	}
	if (have) {
		if (!zero)
			tlen = have;
		ibuf[have] = 0;
		line(ibuf);
	}
	flush();
	free(ibuf);
	ibuf = 0;
}

int
tablook_run(int argc, char **argv, int in, int out, int err)
{
	if (argc < 2)
		return 0;
	out_fd = out;
	err_fd = err;
	fio_setup("tablook", err);
	olen = 0;
	tier = SIMD_CHOOSE(tiers, scan, tablook_simd);
	query = argv[1];
	qlen = strlen(query);
	slack = qlen + SKIM_PAST;
	kcol = 1;
	vcol = 2;
	if (argc > 2 && argv[2][0] == '-') {
		kcol = 2;
		vcol = 1;
	}
	depth = 0;
	skim_steps = skim_waste = skim_full = 0;
	room = 0;
	lkeys = lvals = 0;
	qpos = (long *)dv_malloc(sizeof *qpos);
	qpos[0] = 0;

	lines(in);

	while (depth > 0) {
		depth--;
		free(lkeys[depth]);
		free(lvals[depth]);
	}
	free(lkeys);
	free(lvals);
	free(qpos);
	lkeys = lvals = 0;
	qpos = 0;
	return 0;
}

#ifndef FILTER_NO_MAIN
int
main(int argc, char **argv)
{
	return tablook_run(argc, argv, 0, 1, 2);
}
#endif
