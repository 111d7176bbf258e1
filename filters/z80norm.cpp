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
 */
#include <emmintrin.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "duvavev.h"
#include "fio.h"

enum { BUFSZ = 1 << 17 };

static const char regs[4][5] = { "(BC)", "(DE)", "(HL)", "(SP)" };

static int out_fd;
static char ibuf[BUFSZ];
static char obuf[BUFSZ + 4 + 16];
static size_t olen;
static char *op;	/* counted array: the open operand so far */
static size_t held;	/* its length */
static int inside;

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

/* The text of p..end: text outside operands is stored in 16-byte blocks
 * while looking for "(", so up to 16 bytes past the output may be
 * written (obuf has room for that). */
static void
chunk(char *p, char *end)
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
	op = (char *)arrp_(0, 0, 0, 1);

	while ((n = fio_read_some(in, ibuf, sizeof ibuf)) > 0) {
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
