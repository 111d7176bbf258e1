/* pairview: shows two images one above the other through a host display
 * process and lets the user pick one byte value on a 16 x 16 grid of cells
 * laid over them at three places.
 *
 * The host owns the window.  It sends a start-up header and input events
 * on standard input; the answers go back on standard output as drawing
 * commands, field by field, never buffered: the host waits for each one.
 * Either descriptor may be one that does not block: no event then means a
 * frame after a wait of one frame interval, and a write waits until the
 * host takes it, so the stream never loses a byte.
 * A field is a byte, an int (4 bytes, least significant first) or a string
 * (the text, a line feed, blanks up to the next multiple of 8).
 *
 * Started under the name "pairfield" the same program reads and writes
 * single fields named on its command line, for scripting the protocol.
 */
#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* x the left edge, y the bottom edge; w and h one cell times 100 */
typedef struct {
	int x, y, w, h;
} Grid;

/* the channel */
static int fdin = 0;
static int fd = 1;
static unsigned char read_1_suc;
static char buf[512];

/* the selection: count (0 or 2) and two upper-case hex digits */
static unsigned char sel[3];
static unsigned char sel_in[3];
static unsigned char mset;	/* 0 no click, 1 click waiting, 2 resolved */
static int mx, my;
static signed char pr_next;	/* trace keys on standard error */

/* both images are copied whole with this rectangle */
static const int src[4] = { 0, 0, 1428, 1984 };

static const Grid grid1 = { 105, 1793, 3725, 3725 };
static const Grid gridr = { 105, 1793 - 3725 * 23 / 100, 3725, 3725 };
static const Grid grid2 = { 105, 1793 + 1984, 3725, 3725 };

static const char hi_order[] = "012389AB4567CDEF";
static const char lo_order[] = "024613578ACE9BDF";
static const char keys_lc[] = "0123456789abcdef";
static const char keys_uc[] = "0123456789ABCDEF";

/* the longest wait for an event before a frame is drawn without one */
enum { FRAME_MS = 20 };

static const char blanks[8] = { ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ' };

/* waits until descriptor d is ready for events (POLLIN or POLLOUT), or at
 * most ms milliseconds when ms is not negative */
static void
wait_ready(int d, short events, int ms)
{
	struct pollfd p;

	p.fd = d;
	p.events = events;
	p.revents = 0;
	poll(&p, 1, ms);
}

/* A read on d failed.  An interrupted read is simply made again, one that
 * would block is made again once d is ready; anything else would fail the
 * same way for ever, so the process ends as at end of input. */
static void
again_or_end(int d, short events)
{
	if (errno == EINTR)
		return;
	if (errno == EAGAIN || errno == EWOULDBLOCK) {
		wait_ready(d, events, -1);
		return;
	}
	exit(1);
}

/* one byte; a read that was interrupted or would block leaves read_1_suc
 * clear and returns 0 */
static int
read_1(void)
{
	unsigned char c = 0;
	ssize_t r;

	read_1_suc = 1;
	r = read(fdin, &c, 1);
	if (r == 0)
		exit(1);
	if (r < 0) {
		if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
			exit(1);
		read_1_suc = 0;
		return 0;
	}
	return c;
}

static int
read_int(void)
{
	unsigned char b[4];
	size_t got = 0;
	ssize_t r;

	while (got < 4) {
		r = read(fdin, b + got, 4 - got);
		if (r == 0)
			exit(1);
		if (r < 0) {
			again_or_end(fdin, POLLIN);
			continue;
		}
		got += r;
	}
	return (int)((unsigned)b[0] | (unsigned)b[1] << 8 |
	    (unsigned)b[2] << 16 | (unsigned)b[3] << 24);
}

/* a byte inside a message: waits for it as read_int does, so that a
 * descriptor that would block cannot leave the stream out of step */
static int
read_b(void)
{
	unsigned char c;
	ssize_t r;

	while ((r = read(fdin, &c, 1)) != 1) {
		if (r == 0)
			exit(1);
		again_or_end(fdin, POLLIN);
	}
	return c;
}

/* One padded string into buf.  No read asks for more than the rest of the
 * current 8-byte block, so the next message stays in the descriptor; a
 * text longer than buf wraps round and only its tail is kept. */
static char *
read_str(void)
{
	size_t pos = 0, want, i;
	int seen = 0;
	ssize_t r;

	for (;;) {
		want = 8 - pos % 8;
		if (want == 8 && seen)
			break;
		if (want > sizeof buf - pos)
			want = sizeof buf - pos;
		r = read(fdin, buf + pos, want);
		if (r == 0)
			exit(1);
		if (r < 0) {
			again_or_end(fdin, POLLIN);
			continue;
		}
		for (i = pos; i < pos + (size_t)r; i++) {
			if (buf[i] == '\r' || buf[i] == '\n') {
				buf[i] = 0;
				seen = 1;
			}
		}
		pos += r;
		if (pos == sizeof buf)
			pos = 0;
	}
	return buf;
}

/* Writes the n bytes at b to descriptor d, with as many writes as it
 * takes.  An interrupted write is made again and one that would block
 * waits until d takes bytes, so nothing is dropped on a descriptor that
 * does not block.  Returns 0 when everything went out, -1 after any other
 * failure or a write that took nothing. */
static int
write_fully(int d, const void *b, size_t n)
{
	const char *p = (const char *)b;
	ssize_t r;

	while (n > 0) {
		r = write(d, p, n);
		if (r > 0) {
			p += r;
			n -= r;
		} else if (r == 0) {
			return -1;
		} else if (errno == EAGAIN || errno == EWOULDBLOCK) {
			wait_ready(d, POLLOUT, -1);
		} else if (errno != EINTR) {
			return -1;
		}
	}
	return 0;
}

/* a formatted line to descriptor d, written as write_fully writes; a line
 * is at most a received text (shorter than buf) and a few words */
[[gnu::format(printf, 2, 3)]]
static void
say(int d, const char *fmt, ...)
{
	char line[sizeof buf + 64];
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vsnprintf(line, sizeof line, fmt, ap);
	va_end(ap);
	if (n > 0)
		(void)write_fully(d, line,
		    (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static void
write_1(int v)
{
	unsigned char c = v & 0xff;

	(void)write_fully(fd, &c, 1);
}

static void
write_int(int v)
{
	unsigned u = v;
	unsigned char b[4] = {
		(unsigned char)u, (unsigned char)(u >> 8),
		(unsigned char)(u >> 16), (unsigned char)(u >> 24)
	};

	(void)write_fully(fd, b, 4);
}

/* The text (line feeds turned to blanks, in a copy), a line feed, then
 * blanks up to a multiple of 8.  Only the text's writes are checked. */
static void
write_str(const char *s)
{
	size_t n = strlen(s), done = 0, k, p, i;
	char *copy = NULL;

	if (memchr(s, '\n', n)) {
		copy = (char *)malloc(n + 1);
		memcpy(copy, s, n + 1);
		for (i = 0; i < n; i++)
			if (copy[i] == '\n')
				copy[i] = ' ';
		s = copy;
	}
	while (done < n) {
		k = n - done < 64 ? n - done : 64;
		if (write_fully(fd, s + done, k) < 0)
			exit(1);
		done += k;
	}
	(void)write_fully(fd, "\n", 1);
	p = (8 - (n + 1) % 8) % 8;
	if (p)
		(void)write_fully(fd, blanks, p);
	free(copy);
}

/* owned results, replaced by the next call (the viewer itself only labels
 * in hexadecimal) */
static char *
fmtlong(char **str, const char *fmt, long v)
{
	int n = snprintf(NULL, 0, fmt, v);
	char *s = (char *)malloc(n + 1);

	snprintf(s, n + 1, fmt, v);
	free(*str);
	return *str = s;
}

[[maybe_unused]]
static char *
tostr(long v)
{
	static char *str;

	return fmtlong(&str, "%ld", v);
}

static char *
tostr16(long v)
{
	static char *str;

	return fmtlong(&str, "%lx", v);
}

/* Field operations from the command line, in order:
 *   TYPE rd       read one field and print it
 *   TYPE wr VALUE send VALUE as one field
 * TYPE is char, int or str. */
int
map_exec_type_main(int argc, char *argv[])
{
	const char *type, *val;
	int i = 1, rd, wr;

	while (i < argc) {
		type = argv[i++];
		rd = wr = 0;
		if (i < argc && strcmp(argv[i], "rd") == 0) {
			i++;
			rd = 1;
		} else if (i < argc && strcmp(argv[i], "wr") == 0) {
			i++;
			wr = i < argc;
		}
		if (strcmp(type, "char") != 0 && strcmp(type, "int") != 0 &&
		    strcmp(type, "str") != 0) {
			say(2, "invalid type specified\n");
			continue;
		}
		if (rd) {
			if (type[0] == 'c')
				say(fd, "%d\n", read_1());
			else if (type[0] == 'i')
				say(fd, "%d\n", read_int());
			else
				say(fd, "%s\n", read_str());
		} else if (wr) {
			val = argv[i++];
			if (type[0] == 'c')
				write_1((int)strtoul(val, NULL, 0));
			else if (type[0] == 'i')
				write_int((int)strtoul(val, NULL, 0));
			else
				write_str(val);
		}
	}
	return 0;
}

static int
view_click(int id, int x, int y, int button)
{
	(void)button;
	if (id == 0) {
		mx = x;
		my = y;
		mset = 1;
	}
	return 1;
}

static void
selection_setup(void)
{
	write_1(1);
	write_str("mark:2");
	write_int(0);
	write_int(0);
	write_1(13);
	write_1(1);
	write_int(0);
	write_1(3);
	write_1(0);
}

/* usable column or row 0..15 of a raw one that is not a gap */
static int
usable(int c)
{
	return c - (c > 3) - 2 * (c > 8) - (c > 14);
}

static int
is_gap(int c)
{
	return c == 4 || c == 9 || c == 10 || c == 15;
}

static void
copy_rect(int sx, int sy, int w, int h, int dx, int dy, const char *label)
{
	write_1(2);
	write_int(sx);
	write_int(sy);
	write_int(w);
	write_int(h);
	write_int(dx);
	write_int(dy);
	write_str(label);
}

static void
use_image(const char *name)
{
	write_1(1);
	write_str(name);
	write_int(0);
	write_int(0);
}

/* Resolves a waiting click against grid g and draws the selection for g:
 * the marker on the picked cell and the two digits, cut out of the first
 * image at the cells of the reference grid r, in g's middle gap. */
static void
selection_draw(Grid g, const char *name1, Grid r)
{
	const char *p1, *p2;
	long long cx, cy;
	int X, Y, i1, i2, gx, gy, k, idx, c, cellx, celly;

	if (mset == 1) {
		/* the click may lie anywhere: no overflow on the way */
		cx = ((long long)mx - g.x) * 100 / g.w;
		cy = -(((long long)my - g.y) * 100 / g.h);
		if (cx >= 0 && cx <= 19 && cy >= 0 && cy <= 19 &&
		    !is_gap(cx) && !is_gap(cy)) {
			X = usable(cx);
			Y = usable(cy);
			sel[1] = hi_order[8 * (X / 8) + 4 * (Y / 8) + Y % 4];
			sel[2] = lo_order[X % 8 + 8 * (Y % 8 / 4)];
			sel[0] = 2;
			mset = 2;
		}
	}
	if (sel[0] == 0)
		return;

	p1 = sel[1] ? strchr(hi_order, sel[1]) : NULL;
	p2 = sel[2] ? strchr(lo_order, sel[2]) : NULL;
	if (p1 && p2) {
		i1 = p1 - hi_order;
		i2 = p2 - lo_order;
		gx = i2 % 8 + i2 % 8 / 4 + 11 * (i1 / 8);
		gy = i1 % 4 + 5 * (i2 / 8) + 11 * (i1 % 8 / 4);
		use_image("mark:2");
		copy_rect(0, 0, g.w / 100, g.h / 100, g.x + g.w * gx / 100,
		    g.y - (gy + 1) * g.h / 100, "");
		write_1(3);
		write_1(9);
	}

	use_image(name1);
	for (k = 0; k < 2; k++) {
		if (!sel[1 + k] || !(p1 = strchr(lo_order, sel[1 + k])))
			continue;
		idx = p1 - lo_order;
		c = idx % 8 + idx % 8 / 4;
		cellx = r.x + r.w * c / 100;
		celly = r.y - r.h * 5 * (idx / 8) / 100;
		copy_rect((g.w / 100 - 16) / 2 + cellx, celly, 16, g.h / 100,
		    g.x + g.w * 10 / 100 - 16 + 16 * k,
		    g.y - g.h * 10 / 100 - g.h / 200, "");
		write_1(3);
		write_1(8);
	}
}

/* one whole frame: both images, then the selection in the three grids */
static void
view_draw1(const char *name1, const char *name2)
{
	write_1(3);
	write_1(0);
	use_image(name1);
	copy_rect(src[0], src[1], src[2], src[3], 0, 0, tostr16(1));
	use_image(name2);
	copy_rect(src[0], src[1], src[2], src[3], 0, src[3], tostr16(2));
	if (sel[0] != 0 || mset != 0) {
		selection_draw(grid1, name1, gridr);
		selection_draw(gridr, name1, gridr);
		selection_draw(grid2, name1, gridr);
		if (mset == 1)
			sel[0] = sel[1] = sel[2] = 0;
		mset = 0;
	}
	write_1(3);
	write_1(1);
}

/* a key press; returns whether a frame is wanted */
static int
key_press(int key, int mods)
{
	const char *p;
	int ch, frame = 0;

	if (key == 0x4000003a && mods == 0x1000)
		pr_next = !pr_next;
	else if (pr_next > 0)
		say(2, "I key %d %d\n", key, mods);

	if (mods == 0x1000 && key == 'n')
		frame = 1;

	if ((mods == 0x1000 && key != 'c') || (mods == 0x1100 && key == 'c')) {
		ch = key & 0xff;
		if (ch != 0 && (p = strchr(keys_lc, ch)) != NULL) {
			sel_in[1 + sel_in[0]] = keys_uc[p - keys_lc];
			if (++sel_in[0] == 2) {
				sel[1] = sel_in[1];
				sel[2] = sel_in[2];
				sel[0] = 2;
				sel_in[0] = 0;
				frame = 1;
			}
		}
	}
	return frame;
}

int
main(int argc, char *argv[])
{
	const char *me, *name1, *name2, *label;
	int button = 0, clicked = 0, code, frame, x, y, sub;

	me = argc > 0 ? strrchr(argv[0], '/') : NULL;
	me = me ? me + 1 : argc > 0 ? argv[0] : "";
	if (strcmp(me, "pairfield") == 0)
		return map_exec_type_main(argc, argv);

	if (read_1() == 1)
		read_1();
	write_1(4);
	write_1(0);
	write_int((int)0xffc0c0c0);
	if (argc < 3) {
		say(2, "please provide the image filenames\n");
		return 1;
	}
	name1 = argv[1];
	name2 = argv[2];
	write_1(6);
	write_1(7);
	write_1(72);
	selection_setup();

	for (;;) {
		frame = 0;
		code = read_1();
		if (!read_1_suc) {
			/* no event: a frame, but on an input that would block
			 * only after waiting a frame interval for one */
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				wait_ready(fdin, POLLIN, FRAME_MS);
			code = -1;
		}
		switch (code) {
		case -1:
			frame = 1;
			break;
		case 2:
			read_int();
			read_int();
			label = read_str();
			if (label[0]) {
				if (clicked) {
					view_click((int)strtoul(label, NULL, 16),
					    0, 0, button);
					frame = 1;
				}
				clicked = 0;
			}
			break;
		case 3:
			x = read_int();
			y = read_int();
			frame = key_press(x, y);
			break;
		case 4:
			x = read_int();
			y = read_int();
			button = read_b();
			clicked = 1;
			view_click(0, x, y, button);
			frame = 1;
			break;
		case 5:
			sub = read_b();
			if (sub == 3 || sub == 4) {
				read_str();
				read_int();
				read_int();
			}
			break;
		case 6:
			frame = 1;
			break;
		default:
			break;
		}
		if (frame) {
			view_draw1(name1, name2);
			write_1(5);
		}
	}
}
