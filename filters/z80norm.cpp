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
 * of a chunk is held back, in a counted array that grows with it.
 */
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "duvavev.h"

enum { BUFSZ = 1 << 17 };

static const char regs[4][5] = { "(BC)", "(DE)", "(HL)", "(SP)" };

static int out_fd;
static char ibuf[BUFSZ];
static char obuf[BUFSZ + 4];
static size_t olen;
static char *op;	/* counted array: the open operand so far */
static int inside;

static void
put(int fd, const void *p, size_t n)
{
	const char *s = (const char *)p;
	ssize_t r;

	while (n > 0) {
		r = write(fd, s, n);
		if (r < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		s += r;
		n -= (size_t)r;
	}
}

static void
flush(void)
{
	put(out_fd, obuf, olen);
	olen = 0;
}

static void
emit(const char *p, size_t n)
{
	memcpy(obuf + olen, p, n);
	olen += n;
}

static ssize_t
get(int fd, void *p, size_t n)
{
	ssize_t r;

	do
		r = read(fd, p, n);
	while (r < 0 && errno == EINTR);
	return r;
}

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

/* the operand s[0..n-1] is complete (it ends with its ")") */
static void
operand(const char *s, size_t n)
{
	if (is_reg(s, n))
		emit(s, n);
	else
		emit("()", 2);
}

static void
chunk(char *p, char *end)
{
	char *q;

	while (p < end) {
		if (!inside) {
			q = (char *)memchr(p, '(', end - p);
			if (!q) {
				emit(p, end - p);
				return;
			}
			emit(p, q - p);
			inside = 1;
			p = q;
		}
		q = (char *)memchr(p, ')', end - p);
		if (!q) {
			op = (char *)arrp_(op, p, (int)(end - p), 0);
			return;
		}
		q++;
		if (arrlen(op) == 0) {
			operand(p, q - p);
		} else {
			op = (char *)arrp_(op, p, (int)(q - p), 0);
			operand(op, arrlen(op));
			op = (char *)arrp_(op, 0, 0, 1);
		}
		inside = 0;
		p = q;
	}
}

int
z80norm_run(int argc, char **argv, int in, int out)
{
	ssize_t n;

	(void)argc;
	(void)argv;
	out_fd = out;
	olen = 0;
	inside = 0;
	op = (char *)arrp_(0, 0, 0, 1);

	while ((n = get(in, ibuf, sizeof ibuf)) > 0) {
		chunk(ibuf, ibuf + n);
		flush();
	}
	/* an operand left open is kept as it stands */
	put(out_fd, op, arrlen(op));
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
