/* The vector tiers of z80norm, included by z80norm.cpp after its state and
 * plain(), the reference they must match byte for byte.
 *
 * Tier 1 (SSE2) is plain() going 16 bytes at a time.  Tier 3 (AVX2) takes
 * the part of a chunk up to an operand still open at its end through one
 * of two kernels that look at 32 bytes at a time: for text with few
 * operands, blocks are copied whole and each operand is finished from the
 * masks of "(" and ")"; for text with many, the bytes to drop come from
 * carry arithmetic on those masks, in one pass, and a block that drops
 * one run of bytes or none goes out with two stores, any other is packed
 * out with a byte shuffle.  The operands of the chunk before choose
 * between them. */
#include <emmintrin.h>
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2,bmi,popcnt")))

/* bit i of a movemask is byte i, and the register words below are read
 * from memory as little-endian */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
	"the kernels read words of text as little-endian");
static_assert(sizeof(unsigned) == 4, "a block's mask is one unsigned");
static_assert(SLACK >= 64, "ibuf and obuf must take a kernel's overrun");

/* Tier 1: the text of p..end as plain() gives it.  Text outside operands
 * is stored in 16-byte blocks while looking for "(": it reads nothing past
 * end, and writes up to 16 bytes past the output (obuf has room). */
static void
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

/* Tier 3, few operands: the text p..lim, which begins and ends outside
 * any operand, to obuf; returns how many operands it found.  Each block of
 * 32 bytes is stored whole; where the masks of "(" and ")" show an
 * operand, what follows it is stored again over the bytes it drops.  A
 * register operand is text like any other.
 *
 * Blocks are taken while 64 bytes are left, so it reads nothing past lim;
 * a store goes up to 32 bytes past the output.  The last bytes (fewer than
 * 64, and from the end of an operand still open there) go through
 * plain_sse2. */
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
	plain_sse2((char *)p, (char *)lim);
	return found;
}

/* the state carried from one block of 32 bytes to the next */
struct carry {
	unsigned in;	/* the last byte of the block before is inside */
	unsigned reg;	/* bytes of a register operand that spill into this one */
};

/* by the low four bits of a register's first letter: the table of
 * block_drops below gives each letter a lane of its own */
static_assert(('B' & 15) == 2 && ('S' & 15) == 3 && ('D' & 15) == 4
	&& ('H' & 15) == 8, "one shuffle lane per first letter");

/* The drop bits of the block of 32 bytes at p, whose bytes are x, whose
 * "(" are a (as a mask and as bits in opn); counts in *found the
 * operands that begin in it.  Reads 3 bytes past the block.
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
AVX2 static inline __attribute__((always_inline)) char *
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
 * in d; returns the new end of the output.  Most blocks of text with many
 * operands drop one run of bytes or none: the block is stored, and then
 * what follows the run over its start (with no run, byte 31 over itself).
 * Reads up to 64 bytes from p; writes up to 32 past the new end. */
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

/* Tier 3, many operands: the text p..lim, which begins and ends outside
 * any operand, to obuf; returns how many operands it found.  Each block of
 * 32 bytes gets its drop bits and goes out without those bytes.  The last
 * bytes go through a block of their own, filled up with spaces, which are
 * outside and kept, and then taken off the output again.
 *
 * Reads up to 32 bytes past lim (ibuf has room; what is there does not
 * change the output) and writes up to 32 past the output. */
AVX2 static size_t
dense(const char *p, const char *lim)
{
	const __m256i open = _mm256_set1_epi8('(');
	struct carry c = { 0, 0 };
	size_t found = 0, n;
	char last[64 + 8], *o = obuf + olen;
	__m256i x, a;
	unsigned d;

	static_assert(sizeof last >= 64, "drop_run reads 64 bytes of a block");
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

/* Tier 3: the text of p..end.  An operand held from before is finished by
 * plain_sse2, a kernel takes the text up to the operand that is still
 * open at the end, and plain_sse2 holds that.  Which kernel goes by how
 * many operands the chunk before had. */
AVX2 static void
chunk_avx2(char *p, char *end)
{
	char *q, *lim;
	int k = z80norm_kernel;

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
	if (k != 1 && k != 2)
		k = found * 128 > seen ? 2 : 1;
	found = k == 2 ? dense(p, lim) : sparse(p, lim);
	seen = lim - p + 1;
	if (lim < end)
		plain_sse2(lim, end);
}
