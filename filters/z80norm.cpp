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
 * Where the processor has AVX2, the part of a chunk up to an operand still
 * open at its end goes through one of two kernels that look at 32 bytes at
 * a time and give the same bytes as the plain loop: for text with few
 * operands, blocks are copied whole and each operand is finished from the
 * masks of "(" and ")"; for text with many, the bytes to drop come from
 * carry arithmetic on those masks, in one pass, and a block that drops
 * one run of bytes or none goes out with two stores, any other is packed
 * out with a byte shuffle.  The operands of the chunk before choose
 * between them.
 */
#include <emmintrin.h>
#include <errno.h>
#include <immintrin.h>
#include <string.h>
#include <unistd.h>

#include "duvavev.h"
#include "fio.h"

#define AVX2 __attribute__((target("avx2,popcnt")))

/* the block kernels read up to 64 bytes past the text they are given and
 * write up to 32 past their output */
enum { BUFSZ = 1 << 17, SLACK = 64 };

static const char regs[4][5] = { "(BC)", "(DE)", "(HL)", "(SP)" };

/* which loop: 0 the plain one only; with AVX2, 1 the kernel for few
 * operands, 2 the one for many, 3 either by how many the text before had;
 * -1: 3 or 0 by the processor, decided at the next run (a test may set
 * it, to compare them) */
int z80norm_blocks = -1;

static int out_fd;
static char ibuf[BUFSZ + SLACK];
static char obuf[BUFSZ + 4 + SLACK];
static size_t olen;
static char *op;	/* counted array: the open operand so far */
static size_t held;	/* its length */
static int inside;

/* for a byte of drop bits: the positions of the bytes kept, in order
 * (the second table adds 8, for the upper half of 16 bytes) */
static unsigned char pack_lo[256][8], pack_hi[256][8];

static void
flush(void)
{
	fio_write_all(out_fd, obuf, olen);
	olen = 0;
}

static void
init_pack(void)
{
	int m, i, k;

	for (m = 0; m < 256; m++) {
		for (i = k = 0; i < 8; i++)
			if (!(m >> i & 1)) {
				pack_lo[m][k] = (unsigned char)i;
				pack_hi[m][k++] = (unsigned char)(i + 8);
			}
	}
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

/* The text of p..end, byte by byte in effect: text outside operands is
 * stored in 16-byte blocks while looking for "(", so up to 16 bytes past
 * the output may be written (obuf has room for that). */
static void
plain(char *p, char *end)
{
	const __m128i open = _mm_set1_epi8('('), close = _mm_set1_epi8(')');
	char *o = obuf + olen, *q, *s;
	size_t n, hl = held;	/* locals: the stores to o may alias */
	int in = inside, m;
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
			op = (char *)arrp_(op, p, (int)(end - p), 0);
			hl += end - p;
			break;
		}
		q++;
		s = p;
		n = q - p;
		if (hl) {
			op = (char *)arrp_(op, p, (int)n, 0);
			s = op;
			n += hl;
		}
		if (is_reg(s, n)) {
			memcpy(o, s, 4);
			o += 4;
		} else {
			o[0] = '(';
			o[1] = ')';
			o += 2;
		}
		if (hl) {
			op = (char *)arrp_(op, 0, 0, 1);
			hl = 0;
		}
		in = 0;
		p = q;
	}
	held = hl;
	inside = in;
	olen = o - obuf;
}

/* the four bytes at s spell a register operand (the words are "(BC)",
 * "(DE)", "(HL)" and "(SP)" read as little-endian) */
static inline int
reg4(const char *s)
{
	unsigned w;

	memcpy(&w, s, 4);
	return w == 0x29434228 || w == 0x29454428 || w == 0x294C4828
		|| w == 0x29505328;
}

/* The text p..lim, which begins and ends outside any operand, to obuf,
 * for text with few operands; returns how many it found.  Each block of
 * 32 bytes is stored whole; where the masks of "(" and ")" show an
 * operand, what follows it is stored again over the bytes it drops.  A
 * register operand is text like any other.  The last bytes go through
 * the plain loop. */
AVX2 static size_t
sparse(const char *p, const char *lim)
{
	const __m256i open = _mm256_set1_epi8('('), close = _mm256_set1_epi8(')');
	char *o = obuf + olen;
	unsigned mo, mc, s, t, c, in = 0;
	size_t found = 0;
	__m256i x;

	for (; lim - p >= 64; p += 32) {
		x = _mm256_loadu_si256((const __m256i *)p);
		_mm256_storeu_si256((__m256i *)o, x);
		mo = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, open));
		if (!(mo | in)) {
			o += 32;
			continue;
		}
		mc = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, close));
		/* t: the next byte to go out; s: where the search goes on */
		for (s = t = 0;;) {
			if (in) {
				c = mc >> s;
				if (!c)
					break;
				t = s + __builtin_ctz(c);
				s = t + 1;
				in = 0;
				_mm256_storeu_si256((__m256i *)o,
					_mm256_loadu_si256((const __m256i *)(p + t)));
			}
			c = s < 32 ? mo >> s : 0;
			if (!c) {
				o += 32 - t;
				break;
			}
			c = s + __builtin_ctz(c);
			s = c + 1;
			found++;
			if (reg4(p + c))
				continue;
			o += s - t;
			t = s;
			in = 1;
			if (s == 32)
				break;
		}
	}
	if (in)
		p = (const char *)memchr(p, ')', lim - p);
	olen = o - obuf;
	plain((char *)p, (char *)lim);
	return found;
}

/* the state carried from one block of 32 bytes to the next */
struct carry {
	unsigned in;	/* the last byte of the block before is inside */
	unsigned reg;	/* bytes of a register operand that spill into this one */
};

/* The drop bits of the block of 32 bytes at p, whose bytes are x, whose
 * "(" are a (as a mask and as bits in opn); counts in *found the
 * operands that begin in it.
 *
 * With bit i for byte i: after any parenthesis the state is "inside" for
 * "(" and "outside" for ")", so a byte is inside when the last parenthesis
 * at or before it is "(".  Adding the "(" bits, moved up by one, to the
 * bits of the bytes that are neither carries each "(" through the bytes
 * after it up to the next parenthesis; the bits that changed are those
 * bytes.  A "(" opens an operand when the byte before it is outside; the
 * bytes inside after it are dropped, unless the four bytes from it spell
 * a register operand (looked at through 3 bytes past the block). */
AVX2 static inline __attribute__((always_inline)) unsigned
block_drops(const char *p, __m256i x, __m256i a, unsigned opn,
	struct carry *c, size_t *found)
{
	const __m256i close = _mm256_set1_epi8(')');
	/* by the low four bits of the first letter (B 2, S 3, D 4, H 8): that
	 * letter and the one after it; 0xFF where there is none, which no
	 * byte with those low bits equals */
	const __m256i first = _mm256_setr_epi8(
		-1, -1, 'B', 'S', 'D', -1, -1, -1, 'H', -1, -1, -1, -1, -1, -1, -1,
		-1, -1, 'B', 'S', 'D', -1, -1, -1, 'H', -1, -1, -1, -1, -1, -1, -1);
	const __m256i second = _mm256_setr_epi8(
		0, 0, 'C', 'P', 'E', 0, 0, 0, 'L', 0, 0, 0, 0, 0, 0, 0,
		0, 0, 'C', 'P', 'E', 0, 0, 0, 'L', 0, 0, 0, 0, 0, 0, 0);
	unsigned none, in, start, reg, drop;

	none = ~(unsigned)_mm256_movemask_epi8(_mm256_or_si256(a,
		_mm256_cmpeq_epi8(x, close)));
	a = _mm256_loadu_si256((const __m256i *)(p + 1));
	x = _mm256_and_si256(
		_mm256_cmpeq_epi8(a, _mm256_shuffle_epi8(first, a)),
		_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(p + 2)),
			_mm256_shuffle_epi8(second, a)));
	x = _mm256_and_si256(x, _mm256_cmpeq_epi8(close,
		_mm256_loadu_si256((const __m256i *)(p + 3))));
	in = (((none + (opn << 1) + c->in) ^ none) & none) | opn;
	start = opn & ~(in << 1 | c->in);
	*found += _mm_popcnt_u32(start);
	reg = start & (unsigned)_mm256_movemask_epi8(x);
	drop = in & ~start & ~(reg << 1 | reg << 2 | c->reg);
	c->reg = reg >> 30 | reg >> 31;
	c->in = in >> 31;
	return drop;
}

/* The block of 32 bytes at p to o without the bytes marked in d; returns
 * the new end of the output.  Writes up to 32 bytes past it. */
AVX2 static inline __attribute__((always_inline)) char *
pack_block(const char *p, unsigned d, char *o)
{
	__m128i lo, hi;

	lo = _mm_loadu_si128((const __m128i *)p);
	hi = _mm_loadu_si128((const __m128i *)(p + 16));
	lo = _mm_shuffle_epi8(lo, _mm_unpacklo_epi64(
		_mm_loadl_epi64((const __m128i *)pack_lo[d & 255]),
		_mm_loadl_epi64((const __m128i *)pack_hi[d >> 8 & 255])));
	hi = _mm_shuffle_epi8(hi, _mm_unpacklo_epi64(
		_mm_loadl_epi64((const __m128i *)pack_lo[d >> 16 & 255]),
		_mm_loadl_epi64((const __m128i *)pack_hi[d >> 24])));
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
 * in d; returns the new end of the output.  Most blocks of text with many
 * operands drop one run of bytes or none: the block is stored, and then
 * what follows the run over its start (with no run, byte 31 over itself).
 * Reads up to 64 bytes from p and writes up to 64 from o. */
AVX2 static inline __attribute__((always_inline)) char *
drop_run(const char *p, __m256i x, unsigned d, char *o)
{
	unsigned a, b;

	/* more than one run, or all 32 bytes */
	if ((d & (d + (d & -d))) || d == ~0u)
		return pack_block(p, d, o);
	a = __builtin_ctz(d | 1u << 31);
	b = a + __builtin_ctz(~(d >> a));
	_mm256_storeu_si256((__m256i *)o, x);
	_mm256_storeu_si256((__m256i *)(o + a),
		_mm256_loadu_si256((const __m256i *)(p + b)));
	return o + 32 - (b - a);
}

/* The text p..lim, which begins and ends outside any operand, to obuf,
 * for text with many operands; returns how many it found.  Each block of
 * 32 bytes gets its drop bits and goes out without those bytes.  The last
 * bytes go through a block of their own, filled up with spaces, which are
 * outside and kept, and then taken off the output again. */
AVX2 static size_t
dense(const char *p, const char *lim)
{
	const __m256i open = _mm256_set1_epi8('(');
	struct carry c = { 0, 0 };
	size_t found = 0, n;
	char last[64 + 8], *o = obuf + olen;
	__m256i x, a;
	unsigned d;

	for (; lim - p >= 32; p += 32) {
		x = _mm256_loadu_si256((const __m256i *)p);
		a = _mm256_cmpeq_epi8(x, open);
		d = block_drops(p, x, a, (unsigned)_mm256_movemask_epi8(a),
			&c, &found);
		o = drop_run(p, x, d, o);
	}
	if (p < lim) {
		n = lim - p;
		memset(last, ' ', sizeof last);
		memcpy(last, p, n);
		x = _mm256_loadu_si256((const __m256i *)last);
		a = _mm256_cmpeq_epi8(x, open);
		d = block_drops(last, x, a, (unsigned)_mm256_movemask_epi8(a),
			&c, &found);
		o = drop_run(last, x, d, o) - (32 - n);
	}
	olen = o - obuf;
	return found;
}

/* The text of p..end.  With the kernels: an operand held from before is
 * finished by the plain loop, a kernel takes the text up to the operand
 * that is still open at the end, and the plain loop holds that.  Which
 * kernel goes by how many operands the chunk before had. */
static size_t found, seen;	/* operands in the text before, its length */

static void
chunk(char *p, char *end)
{
	char *q, *lim;
	int k = z80norm_blocks;

	if (!k) {
		plain(p, end);
		return;
	}
	if (inside) {
		q = (char *)memchr(p, ')', end - p);
		if (!q) {
			plain(p, end);
			return;
		}
		plain(p, ++q);
		p = q;
	}
	q = (char *)memrchr(p, ')', end - p);
	q = q ? q + 1 : p;
	lim = (char *)memchr(q, '(', end - q);
	if (!lim)
		lim = end;
	if (k == 3)
		k = found * 128 > seen ? 2 : 1;
	found = k == 2 ? dense(p, lim) : sparse(p, lim);
	seen = lim - p + 1;
	if (lim < end)
		plain(lim, end);
}

int
z80norm_run(int argc, char **argv, int in, int out)
{
	size_t n;

	(void)argc;
	(void)argv;
	out_fd = out;
	fio_setup("z80norm", 2);
	olen = 0;
	inside = 0;
	held = 0;
	found = 0;
	seen = 1;
	op = (char *)arrp_(0, 0, 0, 1);
	if (z80norm_blocks < 0)
		z80norm_blocks = __builtin_cpu_supports("avx2")
			&& __builtin_cpu_supports("popcnt") ? 3 : 0;
	if (z80norm_blocks)
		init_pack();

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
	return z80norm_run(argc, argv, 0, 1);
}
#endif
