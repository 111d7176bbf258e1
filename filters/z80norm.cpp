/* z80norm: copy Z80 assembly text from standard input to standard output
 * with every parenthesised operand other than (BC), (DE), (HL) and (SP)
 * cut down to "()".
 *
 * An operand runs from an opening parenthesis to the next closing one,
 * line ends and further opening parentheses included.  Text after an
 * opening parenthesis that is never closed is written out unchanged when
 * the input ends.
 *
 * Input is taken in chunks.  Text outside operands and finished operands
 * are written before the next read; only the operand still open at the end
 * of a chunk is held back, in a counted array that grows with it.  A
 * failed read or write ends the run with a message and status 1 (fio.h).
 *
 * The rule itself is plain(): byte by byte over a chunk, the reference.
 * The vector tiers after it (common/simd.h) give the same bytes faster.
 * Tier 1 (SSE2) is plain() going 16 bytes at a time.  Tier 3 (AVX2) takes
 * the part of a chunk up to an operand still open at its end 32 bytes at
 * a time: the bytes to drop come from carry arithmetic on the masks of
 * "(" and ")", with the register operands found for the whole block at
 * once, and a block that drops two runs of bytes or fewer goes out with
 * three stores, any other is packed out with a byte shuffle.  That is the
 * kernel for text with many operands.  For text with few, where most
 * blocks hold no "(", a kernel goes from one "(" to the next instead, the
 * places of the "(" found first for a stretch of blocks with no branch.
 * For short operands close together, as in a listing with an operand on
 * every line, a third goes from "(" to "(" too, from a list of every "("
 * and with a shorter copy.  How close the "(" are at the start of the
 * text, and the share of bytes the chunk before dropped, choose between
 * the three.  Tier 4 (AVX-512) takes the same part of a chunk 64 bytes at
 * a time, for text of any density: the same carry arithmetic in the mask
 * registers, and each block written out with one byte compress.  In text
 * where no "(" comes before the first letter of a register word (as in a
 * listing with lower-case registers) it looks for the register words only
 * in the blocks where one can be.  Text with few operands still goes to
 * tier 3's kernel for it.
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

/* the kernels read up to 256 bytes past the text they are given and write
 * up to 256 past their output */
enum { BUFSZ = 1 << 18, SLACK = 256 + 32 };

static const char regs[4][5] = { "(BC)", "(DE)", "(HL)", "(SP)" };

/* the tier to run (common/simd.h), taken at the start of each run */
int z80norm_simd = SIMD_DEFAULT;
/* which AVX2 kernel: 0 by the text, 1 the one for few operands, 2 the
 * one for many, 3 the one for short operands close together; with
 * AVX-512, 1 the one for few operands, 2 the blocks of 64 bytes, 3 those
 * blocks with the register words looked for only where they can be (a
 * test sets it, to check each on every input) */
int z80norm_kernel = 0;

static int out_fd;
/* on cache lines of their own: the reads into ibuf and the loads and
 * stores of the kernels go faster so */
alignas(64) static char ibuf[BUFSZ + SLACK];
/* a chunk's output is at most 3 bytes longer than it: a held "(BC" can
 * come out whole for the ")" that ends it */
alignas(64) static char obuf[BUFSZ + 4 + SLACK];
static size_t olen;
static char *op;	/* counted array: the open operand so far */
static size_t held;	/* its length */
static int inside;
static size_t found, seen;	/* bytes the chunk before dropped, and had */

static void
flush(void)
{
	fio_write_all(out_fd, obuf, olen);
	olen = 0;
}

/* s holds a complete operand of n bytes, ")" included */
static int
is_reg(const char *s, size_t n)
{
	int i;

	if (n != 4)
		return 0;
	for (i = 0; i < 4; i++)
		if (!memcmp(s, regs[i], 4))
			return 1;
	return 0;
}

/* the operand that ends with the ")" at q-1 (what is held before it, then
 * p..q) to o; returns the new end of the output */
static char *
finish(char *o, const char *p, const char *q)
{
	const char *s = p;
	size_t n = q - p;

	if (held) {
		op = (char *)arrp_(op, p, (int)n, 0);
		s = op;
		n += held;
	}
	if (is_reg(s, n)) {
		memcpy(o, s, 4);
		o += 4;
	} else {
		o[0] = '(';
		o[1] = ')';
		o += 2;
	}
	if (held) {
		op = (char *)arrp_(op, 0, 0, 1);
		held = 0;
	}
	return o;
}

/* p..end, which is inside an operand that does not close in it, to the
 * held operand */
static void
hold(const char *p, const char *end)
{
	op = (char *)arrp_(op, p, (int)(end - p), 0);
	held += end - p;
}

/* ---- tier 0: one byte at a time ---- */

/* Tier 0, the reference: the text of p..end, one byte at a time.  A byte
 * outside an operand goes out; "(" opens one; the bytes of an operand are
 * taken up to its ")", and then it goes out whole or as "()". */
static void
plain(char *p, char *end)
{
	char *o = obuf + olen, *q;

	for (;;) {
		if (!inside) {
			while (p < end && *p != '(')
				*o++ = *p++;
			if (p == end)
				break;
			inside = 1;
		}
		for (q = p; q < end && *q != ')'; q++)
			;
		if (q == end) {
			hold(p, end);
			break;
		}
		o = finish(o, p, ++q);
		inside = 0;
		p = q;
	}
	olen = o - obuf;
}

/* ---- tier 1: SSE2 ---- */

/* Tier 1: the text of p..end as plain() gives it.  Text outside operands
 * is stored in 16-byte blocks while looking for "(": it reads nothing past
 * end, and writes up to 16 bytes past the output (obuf has room). */
SIMD_TARGET_SSE2 static void
plain_sse2(char *p, char *end)
{
	const __m128i open = _mm_set1_epi8('('), close = _mm_set1_epi8(')');
	char *o = obuf + olen, *q;
	int in = inside, m;	/* a local: the stores to o may alias */
	__m128i c;

	for (;;) {
		if (!in) {
			for (;;) {
				if (end - p < 16) {
					while (p < end && *p != '(')
						*o++ = *p++;
					break;
				}
				c = _mm_loadu_si128((const __m128i *)p);
				_mm_storeu_si128((__m128i *)o, c);
				m = _mm_movemask_epi8(_mm_cmpeq_epi8(c, open));
				if (m) {
					m = __builtin_ctz((unsigned)m);
					p += m;
					o += m;
					break;
				}
				p += 16;
				o += 16;
			}
			if (p == end)
				break;
			in = 1;
		}
		/* p is at the "(" or inside an operand held from before */
		if (end - p >= 16) {
			c = _mm_loadu_si128((const __m128i *)p);
			m = _mm_movemask_epi8(_mm_cmpeq_epi8(c, close));
			if (m)
				q = p + __builtin_ctz((unsigned)m);
			else
				q = (char *)memchr(p + 16, ')', end - p - 16);
		} else {
			q = (char *)memchr(p, ')', end - p);
		}
		if (!q) {
			hold(p, end);
			break;
		}
		o = finish(o, p, ++q);
		in = 0;
		p = q;
	}
	inside = in;
	olen = o - obuf;
}

/* ---- tier 3: AVX2 ---- */

/* bit i of a movemask is byte i, and the register words below are read
 * from memory as little-endian */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
	"the kernels read words of text as little-endian");
static_assert(sizeof(unsigned) == 4, "a block's mask is one unsigned");
static_assert(SLACK >= 64, "ibuf and obuf must take a kernel's overrun");

/* The kernel for many operands works on blocks of 32 bytes, bit i of a
 * mask for byte i.  For each block it finds the bytes to drop, with no
 * branch, and then writes the block out without them.
 *
 * A byte is inside when the last parenthesis at or before it is "(".  A
 * "(" that begins one of the four register operands can be taken for text
 * like any other: where it opens an operand, the operand is kept whole and
 * what follows it is outside either way; where it is inside one already,
 * it changes nothing.  With those "(" taken out, the bytes dropped are
 * those inside whose byte before is inside too: all of an operand but its
 * "(", and the ")" is outside. */

/* by the low four bits of a register's first letter: the table of
 * block_drops below gives each letter a lane of its own */
static_assert(('B' & 15) == 2 && ('S' & 15) == 3 && ('D' & 15) == 4
	&& ('H' & 15) == 8, "one shuffle lane per first letter");

/* The drop bits of the block of 32 bytes at p, which are x; *in is all
 * ones when the byte before the block is inside, else 0, and is set so
 * for its last byte.  Reads 3 bytes past the block (for an operand that
 * begins in it).
 *
 * Adding the "(" bits, moved up by one, to the bits of the bytes that are
 * no parenthesis carries each "(" through the bytes after it up to the
 * next parenthesis: the bits that it clears are those bytes.  That is the
 * block as if its first byte came after an outside one; with an operand
 * open before it, the bytes before its first parenthesis are inside as
 * well.  Only that last step waits for the block before, so that the
 * chain from block to block is three operations long. */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) unsigned
block_drops(const char *p, __m256i x, unsigned *in)
{
	const __m256i open = _mm256_set1_epi8('('), close = _mm256_set1_epi8(')');
	/* by the low four bits of the first letter (B 2, S 3, D 4, H 8): that
	 * letter and the one after it; 0xFF where there is none, which no
	 * byte with those low bits equals */
	const __m256i first = _mm256_setr_epi8(
		-1, -1, 'B', 'S', 'D', -1, -1, -1, 'H', -1, -1, -1, -1, -1, -1, -1,
		-1, -1, 'B', 'S', 'D', -1, -1, -1, 'H', -1, -1, -1, -1, -1, -1, -1);
	const __m256i second = _mm256_setr_epi8(
		0, 0, 'C', 'P', 'E', 0, 0, 0, 'L', 0, 0, 0, 0, 0, 0, 0,
		0, 0, 'C', 'P', 'E', 0, 0, 0, 'L', 0, 0, 0, 0, 0, 0, 0);
	__m256i y, reg, opn;
	unsigned o, par, all, c = *in;

	y = _mm256_loadu_si256((const __m256i *)(p + 1));
	reg = _mm256_and_si256(
		_mm256_cmpeq_epi8(y, _mm256_shuffle_epi8(first, y)),
		_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(p + 2)),
			_mm256_shuffle_epi8(second, y)));
	reg = _mm256_and_si256(reg, _mm256_cmpeq_epi8(close,
		_mm256_loadu_si256((const __m256i *)(p + 3))));
	opn = _mm256_andnot_si256(reg, _mm256_cmpeq_epi8(x, open));
	o = (unsigned)_mm256_movemask_epi8(opn);
	par = (unsigned)_mm256_movemask_epi8(_mm256_or_si256(opn,
		_mm256_cmpeq_epi8(x, close)));
	/* inside as if after an outside byte, and then with the bytes before
	 * the first parenthesis */
	all = ~((~par + (o << 1)) | par) | o;
	all |= _andn_u32(par, par - 1) & c;
	*in = (unsigned)((int)all >> 31);
	return all & ((all << 1) - c);
}

/* for a byte of drop bits: the positions of the bytes kept, in order
 * (the second table adds 8, for the upper half of 16 bytes) */
struct pack_table {
	unsigned char at[256][8];
};

static constexpr pack_table
make_pack(int add)
{
	pack_table t = {};
	int m, i, k;

	for (m = 0; m < 256; m++)
		for (i = k = 0; i < 8; i++)
			if (!(m >> i & 1))
				t.at[m][k++] = (unsigned char)(i + add);
	return t;
}

static constexpr pack_table pack_lo = make_pack(0), pack_hi = make_pack(8);
static_assert(sizeof pack_lo.at[0] == 8, "one 8-byte load per entry");

/* The block of 32 bytes at p to o without the bytes marked in d; returns
 * the new end of the output.  Reads the 32 bytes only; writes up to 8
 * bytes past the new end. */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) char *
pack_block(const char *p, unsigned d, char *o)
{
	__m128i lo, hi;

	lo = _mm_loadu_si128((const __m128i *)p);
	hi = _mm_loadu_si128((const __m128i *)(p + 16));
	lo = _mm_shuffle_epi8(lo, _mm_unpacklo_epi64(
		_mm_loadl_epi64((const __m128i *)pack_lo.at[d & 255]),
		_mm_loadl_epi64((const __m128i *)pack_hi.at[d >> 8 & 255])));
	hi = _mm_shuffle_epi8(hi, _mm_unpacklo_epi64(
		_mm_loadl_epi64((const __m128i *)pack_lo.at[d >> 16 & 255]),
		_mm_loadl_epi64((const __m128i *)pack_hi.at[d >> 24])));
	_mm_storel_epi64((__m128i *)o, lo);
	o += 8 - _mm_popcnt_u32(d & 255);
	_mm_storel_epi64((__m128i *)o, _mm_unpackhi_epi64(lo, lo));
	o += 8 - _mm_popcnt_u32(d & 0xFF00);
	_mm_storel_epi64((__m128i *)o, hi);
	o += 8 - _mm_popcnt_u32(d & 0xFF0000);
	_mm_storel_epi64((__m128i *)o, _mm_unpackhi_epi64(hi, hi));
	o += 8 - _mm_popcnt_u32(d >> 24);
	return o;
}

/* The block of 32 bytes at p, which are x, to o without the bytes marked
 * in d; returns the new end of the output.  A block that drops two runs
 * of bytes or fewer (nearly all) goes out with three stores and no
 * branch: the block, then what follows the first run over its start, then
 * what follows the second over its start.  A run that is not there starts
 * at 32 (the count of trailing zeros of 0), and its store goes past the
 * new end.  Reads up to 64 bytes from p; writes up to 32 past the new
 * end. */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) char *
put_block(const char *p, __m256i x, unsigned d, char *o)
{
	unsigned d2 = d & (d + (d & -d));	/* d without its first run */
	unsigned a1, n1, a2, n2;

	if (d2 & (d2 + (d2 & -d2)))
		return pack_block(p, d, o);
	a1 = _tzcnt_u32(d);
	n1 = _mm_popcnt_u32(d ^ d2);
	a2 = _tzcnt_u32(d2);
	n2 = _mm_popcnt_u32(d2);
	_mm256_storeu_si256((__m256i *)o, x);
	_mm256_storeu_si256((__m256i *)(o + a1),
		_mm256_loadu_si256((const __m256i *)(p + a1 + n1)));
	_mm256_storeu_si256((__m256i *)(o + a2 - n1),
		_mm256_loadu_si256((const __m256i *)(p + a2 + n2)));
	return o + 32 - n1 - n2;
}

/* The blocks of p..lim, every one of 32 bytes, to o; returns the new end
 * of the output, and the state after the last block in *in.  Reads up to
 * 64 bytes past lim (block_drops looks 3 bytes ahead, put_block 32 past a
 * run) and writes up to 32 past the output.  (A function of its own, so
 * that its loop keeps its values in registers.) */
SIMD_TARGET_AVX2 static __attribute__((noinline)) char *
put_blocks(const char *p, const char *lim, char *o, unsigned *in)
{
	unsigned c = *in;
	__m256i x;

	for (; p < lim; p += 32) {
		x = _mm256_loadu_si256((const __m256i *)p);
		o = put_block(p, x, block_drops(p, x, &c), o);
	}
	*in = c;
	return o;
}

/* Tier 3, many operands: the text p..lim, which begins and ends outside
 * any operand, to obuf; returns how many bytes it dropped.  Every block
 * goes through block_drops and put_block, with no branch on the text.
 * The last bytes, fewer than 32, go through a block like the others, read
 * from ibuf past lim, with the bytes from lim on kept (a byte goes out by
 * the bytes before it only) and then taken off the output again.
 *
 * Reads up to 64 bytes past lim (ibuf has room; what is there does not
 * change the output) and writes up to 32 past the output. */
SIMD_TARGET_AVX2 static size_t
dense(const char *p, const char *lim)
{
	char *o = obuf + olen, *o0 = o;
	const char *q = p + ((lim - p) & ~(size_t)31);
	unsigned in = 0, d, n;	/* all ones while inside */
	__m256i x;

	o = put_blocks(p, q, o, &in);
	if (q < lim) {
		n = lim - q;
		x = _mm256_loadu_si256((const __m256i *)q);
		d = block_drops(q, x, &in) & ((1u << n) - 1);
		o = put_block(q, x, d, o) - (32 - n);
	}
	olen = o - obuf;
	return (lim - p) - (o - o0);
}

/* The kernel for few operands goes by operand, not by block, over a
 * stretch of SPAN bytes at a time: a first pass notes the blocks that hold
 * a "(", with no branch on the text (each block is written to the list,
 * which goes on only past one with a "("), and a second takes their "("
 * in order.  A branch per block on whether it holds a "(" would go wrong
 * for about one block in four of real disassembler output.  Text up to
 * and with a "(" that opens an operand is copied in COPY bytes with no
 * branch, longer text with a loop; the operand's ")" is looked for in the
 * 32 bytes after it; the operand is kept whole when its four bytes are a
 * register word, else the copy goes on from the ")". */
enum { SPAN = 4096, COPY = 256 };
static_assert(SLACK >= COPY + 32, "the copy runs COPY bytes past its text");

/* the blocks of a stretch that hold a "(": where, and the mask */
static struct busy_block {
	const char *at;
	unsigned m;
} busy[SPAN / 32 + 1];

/* The blocks of p..end that hold a "(", to busy; returns how many.  Reads
 * up to 31 bytes past end; a last block of fewer than 32 bytes is masked
 * to them (and left out if no "(" is left).  (This loop and the next are
 * functions of their own, so that each keeps its values in registers.) */
SIMD_TARGET_AVX2 static __attribute__((noinline)) size_t
find_busy(const char *p, const char *end)
{
	const __m256i open = _mm256_set1_epi8('(');
	struct busy_block *b = busy;
	unsigned m;

	for (; p < end; p += 32) {
		m = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(
			_mm256_loadu_si256((const __m256i *)p), open));
		b->at = p;
		b->m = m;
		b += m != 0;
	}
	if (b > busy && b[-1].at + 32 > end
	    && !(b[-1].m &= (1u << (end - b[-1].at)) - 1))
		b--;
	return b - busy;
}

/* The text from *r up to the "(" at s, and the operand it opens, to w;
 * returns the new end of the output, and the next byte to go out in *r.
 * A "(" before *r is inside the operand before and changes nothing.  The
 * operand ends before lim.  Text up to and with the "(" is copied in N
 * bytes, longer text with a loop.  Reads up to N bytes past the text and
 * writes up to N past the output. */
template <size_t N>
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) char *
take_open(const char *s, const char **rp, char *w, const char *lim)
{
	const __m256i close = _mm256_set1_epi8(')');
	/* "(BC)", "(DE)", "(HL)" and "(SP)" as little-endian words */
	const __m128i regw = _mm_setr_epi32(0x29434228, 0x29454428,
		0x294C4828, 0x29505328);
	const char *r = *rp;
	size_t k, len;
	unsigned t, word;

	if (__builtin_expect(s < r, 0))
		return w;	/* inside the operand before */
	len = s + 1 - r;
#pragma GCC unroll 16
	for (k = 0; k < N; k += 32)
		_mm256_storeu_si256((__m256i *)(w + k),
			_mm256_loadu_si256((const __m256i *)(r + k)));
	if (__builtin_expect(len > N, 0))
		for (; k < len; k += 32)
			_mm256_storeu_si256((__m256i *)(w + k),
				_mm256_loadu_si256((const __m256i *)(r + k)));
	w += len;
	t = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(
		_mm256_loadu_si256((const __m256i *)(s + 1)), close));
	if (__builtin_expect(t != 0, 1))
		t = _tzcnt_u32(t);
	else
		t = (const char *)memchr(s + 1, ')', lim - s - 1) - (s + 1);
	memcpy(&word, s, 4);
	r = s + 1;
	if (!_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_set1_epi32(word), regw)))
		r += t;
	*rp = r;
	return w;
}

/* The "(" of the n blocks in busy through take_open, the first of each
 * block apart (most have one, so the loop over the rest is seldom taken);
 * returns the new end of the output. */
SIMD_TARGET_AVX2 static __attribute__((noinline)) char *
take_opens(size_t n, const char **rp, char *w, const char *lim)
{
	const struct busy_block *b;
	const char *r = *rp;
	unsigned m;

	for (b = busy; b < busy + n; b++) {
		m = b->m;
		w = take_open<COPY>(b->at + _tzcnt_u32(m), &r, w, lim);
		if (__builtin_expect(m & (m - 1), 0))
			for (m &= m - 1; m; m &= m - 1)
				w = take_open<COPY>(b->at + _tzcnt_u32(m), &r, w, lim);
	}
	*rp = r;
	return w;
}

/* The kernel for short operands close together (an operand on nearly
 * every line) goes by operand as well, but notes every "(" of a stretch
 * in a list first, the first two of each block with no branch, and then
 * takes them in order with a copy of only COPY_NEAR bytes: in such text
 * the text between two operands is shorter than that, and there are no
 * busy blocks to skip.  Long operands or long text between them send the
 * copy or the look for ")" into their loops, so the text before must
 * show operands close together and short. */
enum { COPY_NEAR = 64 };
static_assert(SLACK >= COPY_NEAR + 32, "the copy runs past its text");

/* the "(" of a stretch, in order (4 more for the stores past the last) */
static const char *opens[SPAN + 4];

/* the "(" of the block at p, whose mask is m, to l; returns the new end
 * of the list.  Writes up to two entries past it. */
SIMD_TARGET_AVX2 static inline __attribute__((always_inline)) const char **
note_opens(const char *p, unsigned m, const char **l)
{
	unsigned n = _mm_popcnt_u32(m);

	l[0] = p + _tzcnt_u32(m);
	m &= m - 1;
	l[1] = p + _tzcnt_u32(m);
	if (__builtin_expect(n > 2, 0))
		for (m &= m - 1, l += 2; m; m &= m - 1)
			*l++ = p + _tzcnt_u32(m);
	else
		l += n;
	return l;
}

/* The "(" of p..end, at most SPAN bytes, to opens; returns how many.
 * Reads up to 31 bytes past end.  (This loop and the next are functions
 * of their own, so that each keeps its values in registers.) */
SIMD_TARGET_AVX2 static __attribute__((noinline)) size_t
find_opens(const char *p, const char *end)
{
	const __m256i open = _mm256_set1_epi8('(');
	const char **l = opens;
	size_t n;

	for (n = (end - p) / 32; n; n--, p += 32)
		l = note_opens(p, (unsigned)_mm256_movemask_epi8(
			_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)p),
				open)), l);
	if (p < end)
		l = note_opens(p, (unsigned)_mm256_movemask_epi8(
			_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)p),
				open)) & ((1u << (end - p)) - 1), l);
	return l - opens;
}

/* The n "(" of opens through take_open; returns the new end of the
 * output. */
SIMD_TARGET_AVX2 static __attribute__((noinline)) char *
take_list(size_t n, const char **rp, char *w, const char *lim)
{
	const char *r = *rp, **l, **e = opens + n;

	for (l = opens; l < e; l++)
		w = take_open<COPY_NEAR>(*l, &r, w, lim);
	*rp = r;
	return w;
}

/* Tier 3, by operand: the text p..lim, which begins and ends outside any
 * operand, to obuf, through the kernel for few operands or, if near, the
 * one for short operands close together; returns how many bytes it
 * dropped.  Reads up to COPY bytes past lim and writes up to COPY past
 * the output. */
SIMD_TARGET_AVX2 static size_t
by_operand(const char *p, const char *lim, int near)
{
	const char *r = p, *q, *end;
	char *w = obuf + olen, *w0 = w;
	size_t k, len;

	for (q = p; q < lim; q = end) {
		end = lim - q > SPAN ? q + SPAN : lim;
		if (near)
			w = take_list(find_opens(q, end), &r, w, lim);
		else
			w = take_opens(find_busy(q, end), &r, w, lim);
	}
	for (len = lim - r, k = 0; k < len; k += 32)
		_mm256_storeu_si256((__m256i *)(w + k),
			_mm256_loadu_si256((const __m256i *)(r + k)));
	w += len;
	olen = w - obuf;
	return (lim - p) - (w - w0);
}

/* the kernels of tier 3, as z80norm_kernel names them */
enum { K_FEW = 1, K_MANY, K_NEAR };

/* Which kernel for the text p..lim: the one for short operands close
 * together where the first SAMPLE bytes hold a "(" every 48 bytes or
 * closer and the chunk before dropped 8 bytes or fewer per "(" (as the
 * count at the start gives them for it), else by the share of bytes that
 * the chunk before dropped, one in 16. */
enum { SAMPLE = 4096 };

SIMD_TARGET_AVX2 static int
choose(const char *p, const char *lim)
{
	const __m256i open = _mm256_set1_epi8('(');
	size_t n = (size_t)(lim - p) < (size_t)SAMPLE
	    ? (lim - p) & ~(size_t)31 : (size_t)SAMPLE;
	unsigned long long count = 0;
	size_t i;

	for (i = 0; i < n; i += 32)
		count += _mm_popcnt_u32((unsigned)_mm256_movemask_epi8(
			_mm256_cmpeq_epi8(_mm256_loadu_si256(
				(const __m256i *)(p + i)), open)));
	if (n && count * 48 >= n && found * n <= 8 * count * seen)
		return K_NEAR;
	return found * 16 > seen ? K_MANY : K_FEW;
}

/* The text of p..end through a tier's kernel: an operand held from before
 * is finished by plain_sse2, take() gets the text up to the operand that
 * is still open at the end (it begins and ends outside any operand) and
 * returns how many bytes it dropped, and plain_sse2 holds that operand.
 * The kernels choose by the text and by how many bytes of the chunk
 * before were dropped (found of seen). */
static void
chunk_by(char *p, char *end, size_t (*take)(const char *p, const char *lim))
{
	char *q, *lim;

	if (inside) {
		q = (char *)memchr(p, ')', end - p);
		if (!q) {
			plain_sse2(p, end);
			return;
		}
		plain_sse2(p, ++q);
		p = q;
	}
	q = (char *)memrchr(p, ')', end - p);
	q = q ? q + 1 : p;
	lim = (char *)memchr(q, '(', end - q);
	if (!lim)
		lim = end;
	found = take(p, lim);
	seen = lim - p + 1;
	if (lim < end)
		plain_sse2(lim, end);
}

/* Tier 3's kernel for p..lim: by the text at the start and the bytes the
 * chunk before dropped (choose), unless z80norm_kernel names one */
SIMD_TARGET_AVX2 static size_t
take_avx2(const char *p, const char *lim)
{
	int k = z80norm_kernel;

	if (k != K_FEW && k != K_MANY && k != K_NEAR)
		k = choose(p, lim);
	return k == K_MANY ? dense(p, lim) : by_operand(p, lim, k == K_NEAR);
}

/* Tier 3: the text of p..end */
static void
chunk_avx2(char *p, char *end)
{
	chunk_by(p, end, take_avx2);
}

/* ---- tier 4: AVX-512 ---- */

/* Tier 4 goes by blocks of 64 bytes, for all text, with no branch on it,
 * bit i of a 64-bit mask for byte i: the carry arithmetic of block_drops
 * in the mask registers, and the block written out with the byte
 * compress, in one store of 64 bytes however many runs it drops.  There
 * are no runs, tables or copies per operand.
 *
 * Where it was measured, a mask operation went at half the rate of a
 * vector one, and a value that went from a general register to a mask
 * register and back waited some 9 cycles: so the state from block to
 * block stays in a mask register, and the kernel is made of as few mask
 * operations as it can be (a state kept in a general register, or two
 * outcomes worked out ahead and one chosen, each came out slower). */
static_assert(sizeof(__mmask64) == 8, "a block's mask is one __mmask64");

/* the tables of block_drops, in each lane of 16 bytes */
struct reg_lanes {
	alignas(64) signed char first[64];
	alignas(64) signed char second[64];
};

static constexpr reg_lanes
make_lanes(void)
{
	reg_lanes t = {};
	int i;

	for (i = 0; i < 64; i++) {
		t.first[i] = -1;
		t.second[i] = 0;
	}
	for (i = 0; i < 64; i += 16) {
		t.first[i + 2] = 'B', t.second[i + 2] = 'C';
		t.first[i + 3] = 'S', t.second[i + 3] = 'P';
		t.first[i + 4] = 'D', t.second[i + 4] = 'E';
		t.first[i + 8] = 'H', t.second[i + 8] = 'L';
	}
	return t;
}

static constexpr reg_lanes lanes = make_lanes();

/* The bytes to keep of a block of 64 bytes whose "(" that open an operand
 * (all but those of register words) are o, whose ")" are c, and whose
 * other bytes are np; *t has bit 0 set when the byte before the block is
 * inside, and is set so for its last byte.
 *
 * The sum s = np + (o << 1) + t is block_drops' with the state before the
 * block taken for a "(" just before bit 0: its carry runs through the
 * bytes before the first parenthesis as that of any "(" runs through the
 * bytes after it.  A bit of s says whether the byte before is inside: at
 * a parenthesis it is 1 when the byte before is inside (the carry or the
 * "(" reaches it), elsewhere it is 0 then (the carry went through it).  A
 * byte goes when the byte before it is inside and it is no ")", so the
 * bytes kept are ~(s ^ np) | c.  The state after the block is bit 63 of
 * the bytes inside, (~s & np) | o. */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) __mmask64
keep_of(__mmask64 o, __mmask64 c, __mmask64 np, __mmask64 *t)
{
	__mmask64 s = _kadd_mask64(_kadd_mask64(np, _kshiftli_mask64(o, 1)), *t);

	*t = _kshiftri_mask64(_kor_mask64(_kandn_mask64(s, np), o), 63);
	return _kor_mask64(_kxnor_mask64(s, np), c);
}

/* The bytes to keep of the block of 64 bytes at p, which are x, and its
 * state *t, as keep_of takes them.  Reads 3 bytes past the block.
 *
 * A "(" that begins a register word is taken for text, as in
 * block_drops: the bytes after each byte are matched against the tables
 * by a difference that is 0 only for a register word, and the "(" kept
 * for keep_of are those where it is not. */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) __mmask64
block_keep64(const char *p, __m512i x, __mmask64 *t)
{
	const __m512i open = _mm512_set1_epi8('('), close = _mm512_set1_epi8(')');
	const __m512i first = _mm512_load_si512((const void *)lanes.first);
	const __m512i second = _mm512_load_si512((const void *)lanes.second);
	__m512i y = _mm512_loadu_si512((const void *)(p + 1)), d;
	__mmask64 o, c;

	/* (a ^ b) | c, bit by bit, for the register word's difference */
	enum { XOR_OR = 0xF6 };
	d = _mm512_xor_si512(y, _mm512_shuffle_epi8(first, y));
	d = _mm512_ternarylogic_epi64(d, _mm512_loadu_si512((const void *)(p + 2)),
		_mm512_shuffle_epi8(second, y), XOR_OR);
	d = _mm512_ternarylogic_epi64(d, _mm512_loadu_si512((const void *)(p + 3)),
		close, XOR_OR);
	o = _mm512_mask_test_epi8_mask(_mm512_cmpeq_epi8_mask(x, open), d, d);
	c = _mm512_cmpeq_epi8_mask(x, close);
	return keep_of(o, c, _knot_mask64(_kor_mask64(o, c)), t);
}

/* the bits set in m, by halves: a mask register moves to a general one 32
 * bits at a time, and through memory it would wait on the store */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) unsigned
bits64(__mmask64 m)
{
	return _mm_popcnt_u32((unsigned)_cvtmask64_u64(m))
	    + _mm_popcnt_u32((unsigned)_cvtmask64_u64(_kshiftri_mask64(m, 32)));
}

/* The block x to o, with only the bytes of keep; returns the new end of
 * the output.  Writes up to 64 bytes past the new end. */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) char *
put_block64(__m512i x, __mmask64 keep, char *o)
{
	_mm512_storeu_si512((void *)o, _mm512_maskz_compress_epi8(keep, x));
	return o + bits64(keep);
}

/* The blocks of p..lim, every one of 64 bytes, to o; returns the new end
 * of the output, and the state after the last block in *t.  Reads up to
 * 3 bytes past lim and writes up to 64 past the output. */
SIMD_TARGET_AVX512 static __attribute__((noinline)) char *
put_blocks64(const char *p, const char *lim, char *o, __mmask64 *t)
{
	__mmask64 in = *t;
	__m512i x;

	for (; p < lim; p += 64) {
		x = _mm512_loadu_si512((const void *)p);
		o = put_block64(x, block_keep64(p, x, &in), o);
	}
	*t = in;
	return o;
}

/* the kernels of tier 4, as z80norm_kernel names them: tier 3's for few
 * operands, and blocks64 with put_blocks64 or put_lean64 */
enum { K64_FEW = 1, K64_BLOCKS, K64_LEAN };

/* Where register words may be about, tier 4 takes the kernel for few
 * operands when the chunk before dropped fewer than one byte in FEW64: in
 * such text (an operand every 300 bytes or more) its copies go faster
 * than the blocks. */
enum { FEW64 = 80 };

/* of the "(" of the block at p, opens, those followed by a first letter */
SIMD_TARGET_AVX512 static inline __attribute__((always_inline)) __mmask64
before_reg(__mmask64 opens, const char *p)
{
	const __m512i first = _mm512_load_si512((const void *)lanes.first);
	__m512i y = _mm512_loadu_si512((const void *)(p + 1));

	return _mm512_mask_cmpeq_epi8_mask(opens, y,
		_mm512_shuffle_epi8(first, y));
}

/* A block needs the register-word check of block_keep64 only where a "("
 * is followed by B, D, H or S, the first letter of a register word, and
 * in a listing with lower-case registers none is; the check takes about a
 * quarter of the time of a block.  put_lean64 is put_blocks64 that looks
 * for such a pair first: a block without one goes through keep_of with
 * every "(" for one that opens an operand, a block with one through
 * block_keep64.  Where register words are common that branch goes either
 * way, and blocks64 takes put_blocks64 instead (choose64).  Reads up to
 * 3 bytes past lim and writes up to 64 past the output. */
SIMD_TARGET_AVX512 static __attribute__((noinline)) char *
put_lean64(const char *p, const char *lim, char *o, __mmask64 *t)
{
	const __m512i open = _mm512_set1_epi8('('), close = _mm512_set1_epi8(')');
	const __m512i one = _mm512_set1_epi8(1);
	__mmask64 in = *t, keep, opens, r;
	__m512i x;

	for (; p < lim; p += 64) {
		x = _mm512_loadu_si512((const void *)p);
		opens = _mm512_cmpeq_epi8_mask(x, open);
		r = before_reg(opens, p);
		if (__builtin_expect(_kortestz_mask64_u8(r, r), 1))
			/* every "(" opens, and x | 1 is ")" only at both */
			keep = keep_of(opens, _mm512_cmpeq_epi8_mask(x, close),
				_mm512_cmpneq_epi8_mask(_mm512_or_si512(x, one),
				close), &in);
		else
			keep = block_keep64(p, x, &in);
		o = put_block64(x, keep, o);
	}
	*t = in;
	return o;
}

/* The kernel for the text p..lim by its first SAMPLE bytes (all of them,
 * if fewer): where at most one of their blocks has a "(" before the first
 * letter of a register word, blocks64 through put_lean64, unless they
 * hold fewer "(" than one in FEW_LEAN bytes; then the kernel for few
 * operands, which goes by "(" and is faster for such text. */
enum { FEW_LEAN = 448 };

SIMD_TARGET_AVX512 static int
choose64(const char *p, const char *lim)
{
	const __m512i open = _mm512_set1_epi8('(');
	const char *e = lim - p < SAMPLE ? lim : p + SAMPLE, *s = p;
	size_t opens = 0;
	__mmask64 m, r;
	int n = 0;

	for (; s < e && n < 2; s += 64) {
		m = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512((const void *)s),
			open);
		r = before_reg(m, s);
		n += !_kortestz_mask64_u8(r, r);
		opens += bits64(m);
	}
	if (n < 2)
		return opens * FEW_LEAN < (size_t)(e - p) ? K64_FEW : K64_LEAN;
	return found * FEW64 < seen ? K64_FEW : K64_BLOCKS;
}

/* Tier 4: the text p..lim, which begins and ends outside any operand, to
 * obuf, as dense() does it with blocks of 64 bytes, through put_lean64
 * if lean, else put_blocks64; returns how many bytes it dropped.  The
 * last bytes, fewer than 64, are a block read past lim, of which only the
 * bytes before lim are kept.  Reads up to 67 bytes past lim (ibuf has
 * room) and writes up to 64 past the output. */
SIMD_TARGET_AVX512 static size_t
blocks64(const char *p, const char *lim, int lean)
{
	char *o = obuf + olen, *o0 = o;
	const char *q = p + ((lim - p) & ~(size_t)63);
	__mmask64 t = _cvtu64_mask64(0), keep;
	unsigned n;
	__m512i x;

	o = (lean ? put_lean64 : put_blocks64)(p, q, o, &t);
	if (q < lim) {
		n = lim - q;
		x = _mm512_loadu_si512((const void *)q);
		keep = _kand_mask64(block_keep64(q, x, &t),
			_cvtu64_mask64(~0ull >> (64 - n)));
		o = put_block64(x, keep, o);
	}
	olen = o - obuf;
	return (lim - p) - (o - o0);
}
static_assert(SLACK >= 64 + 3 + 64, "blocks64 reads 67 bytes past lim");

/* Tier 4's kernel for p..lim, by choose64 unless z80norm_kernel names
 * one */
SIMD_TARGET_AVX512 static size_t
take_avx512(const char *p, const char *lim)
{
	int k = z80norm_kernel;

	if (k != K64_FEW && k != K64_BLOCKS && k != K64_LEAN)
		k = choose64(p, lim);
	return k == K64_FEW ? by_operand(p, lim, 0)
	    : blocks64(p, lim, k == K64_LEAN);
}

/* Tier 4: the text of p..end, split as chunk_by splits it */
static void
chunk_avx512(char *p, char *end)
{
	chunk_by(p, end, take_avx512);
}

/* ---- the tiers ---- */

/* a tier: the kernel for a chunk, p..end, its output to obuf */
struct Z80Tier {
	void (*chunk)(char *p, char *end);
};

static constexpr Z80Tier tiers[SIMD_TIERS] = {
	{ plain },	/* the reference */
	{ plain_sse2 },
	{ 0 },
	{ chunk_avx2 },
	{ chunk_avx512 },
};
const unsigned z80norm_tiers = SIMD_HAVE(tiers, chunk);

int
z80norm_run(int argc, char **argv, int in, int out, int err)
{
	void (*chunk)(char *p, char *end) =
	    SIMD_CHOOSE(tiers, chunk, z80norm_simd)->chunk;
	size_t n;

	(void)argc;
	(void)argv;
	out_fd = out;
	fio_setup("z80norm", err);
	olen = 0;
	inside = 0;
	held = 0;
	found = 0;
	seen = 1;
	op = (char *)arrp_(0, 0, 0, 1);

	while ((n = fio_read_some(in, ibuf, BUFSZ)) > 0) {
		chunk(ibuf, ibuf + n);
		flush();
	}
	/* an operand left open is kept as it stands */
	fio_write_all(out_fd, op, held);
	arrfree(op);
	op = 0;
	return 0;
}

#ifndef FILTER_NO_MAIN
int
main(int argc, char **argv)
{
	return z80norm_run(argc, argv, 0, 1, 2);
}
#endif
