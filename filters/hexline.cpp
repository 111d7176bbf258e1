/* hexline: turn standard input into a byte stream.
 *
 * The first input byte picks the mode and is itself dropped.  After "["
 * (hex mode) pairs of upper-case hex digits become bytes; CR, LF and ":"
 * between pairs are ignored.  After any other byte (line mode) the text is
 * copied with every line end turned into "?", except a line end right
 * after a ":", which goes away together with the colon.  The output starts
 * with 0xBB and "m" or "l" for the mode.
 *
 * Input is taken in chunks and output written in chunks; everything
 * decoded from a chunk is written before the next read, and before any
 * message, so the streams interleave exactly as with byte-wise I/O.
 */
#include <errno.h>
#include <string.h>
#include <unistd.h>

enum {
	BUFSZ = 1 << 17,
	/* byte classes in hex mode, after the 16 digit values */
	C_SEP = 16,	/* CR, LF, ":" */
	C_BAD = 17,	/* anything else */
};

static const char digits[] = "0123456789ABCDEF";
static const char msg_invalid[] = "hexline: invalid input\n";
static const char msg_boundary[] = "hexline: boundary error\n";

static int out_fd, err_fd;
static unsigned char cls[256];
static unsigned char ibuf[BUFSZ];
static unsigned char obuf[BUFSZ + 2];
static size_t olen;

/* write all of p, going on after short writes; an error ends the attempt */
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

/* a message follows everything written before it */
static void
warn(const char *m, size_t n)
{
	flush();
	put(err_fd, m, n);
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

static void
init_classes(void)
{
	int i;

	memset(cls, C_BAD, sizeof cls);
	for (i = 0; i < 16; i++)
		cls[(unsigned char)digits[i]] = (unsigned char)i;
	cls['\r'] = cls['\n'] = cls[':'] = C_SEP;
}

int
hexline_run(int argc, char **argv, int in, int out, int err)
{
	unsigned char *p, *end;
	unsigned v, acc = 0;
	int mode = 0;	/* 0 before the first byte, then 'm' or 'l' */
	int state = 0;	/* hex: high digit pending; line: last byte was ":" */
	ssize_t n;

	(void)argc;
	(void)argv;
	out_fd = out;
	err_fd = err;
	olen = 0;
	init_classes();

	while ((n = get(in, ibuf, sizeof ibuf)) > 0) {
		p = ibuf;
		end = ibuf + n;
		if (!mode) {
			mode = *p++ == '[' ? 'm' : 'l';
			obuf[olen++] = 0xBB;
			obuf[olen++] = (unsigned char)mode;
		}
		if (mode == 'm') {
			for (; p < end; p++) {
				v = cls[*p];
				if (v >= 16) {
					if (v == C_SEP) {
						if (state)
							warn(msg_boundary, sizeof msg_boundary - 1);
						continue;
					}
					warn(msg_invalid, sizeof msg_invalid - 1);
					v = 0;
				}
				if (state)
					obuf[olen++] = (unsigned char)(acc | v);
				else
					acc = v << 4;
				state = !state;
			}
		} else {
			for (; p < end; p++) {
				switch (*p) {
				case '\r':
				case '\n':
					if (!state)
						obuf[olen++] = '?';
					state = 0;
					break;
				case ':':
					state = 1;
					break;
				default:
					obuf[olen++] = *p;
					state = 0;
					break;
				}
			}
		}
		flush();
	}
	return 0;
}

#ifndef FILTER_NO_MAIN
int
main(int argc, char **argv)
{
	return hexline_run(argc, argv, 0, 1, 2);
}
#endif
