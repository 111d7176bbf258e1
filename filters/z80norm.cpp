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
 * The vector tiers beside it (z80norm_vec.h) give the same bytes faster:
 * with SSE2 the same loop goes 16 bytes at a time; with AVX2 the part of a
 * chunk up to an operand still open at its end goes through one of two
 * block kernels, one for text with few operands and one for text with
 * many, chosen by the operands of the chunk before.
 */
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "../common/simd.h"
#include "duvavev.h"
#include "fio.h"

/* the kernels read up to 256 bytes past the text they are given and write
 * up to 256 past their output */
enum { BUFSZ = 1 << 17, SLACK = 256 + 32 };

static const char regs[4][5] = { "(BC)", "(DE)", "(HL)", "(SP)" };

/* the vector path (common/simd.h); the tiers there are */
int z80norm_simd = SIMD_DEFAULT;
extern const unsigned z80norm_tiers;
const unsigned z80norm_tiers = SIMD_HAS(SIMD_SCALAR) | SIMD_HAS(SIMD_SSE2)
	| SIMD_HAS(SIMD_AVX2);
/* which AVX2 kernel: 0 by the text before, 1 the one for few operands,
 * 2 the one for many (a test sets it, to check each on every input) */
int z80norm_kernel = 0;

static int out_fd;
static char ibuf[BUFSZ + SLACK];
/* a chunk's output is at most 3 bytes longer than it: a held "(BC" can
 * come out whole for the ")" that ends it */
static char obuf[BUFSZ + 4 + SLACK];
static size_t olen;
static char *op;	/* counted array: the open operand so far */
static size_t held;	/* its length */
static int inside;
static size_t found, seen;	/* bytes the chunk before dropped, and had */
static void (*chunk)(char *p, char *end);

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

#include "z80norm_vec.h"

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
	switch (simd_pick(z80norm_simd, z80norm_tiers)) {
	case SIMD_AVX2:
		chunk = chunk_avx2;
		break;
	case SIMD_SSE2:
		chunk = plain_sse2;
		break;
	default:
		chunk = plain;
	}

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
