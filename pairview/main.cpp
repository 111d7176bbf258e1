/* pairview: shows two images one above the other through a host display
 * process and lets the user pick one byte value on a 16 x 16 grid of cells
 * laid over them at three places.
 *
 * The host owns the window.  It sends a start-up header and input events
 * on standard input; the answers go back on standard output as drawing
 * commands, field by field, never buffered: the host waits for each one.
 * Either descriptor may be one that does not block: no event then means a
 * frame after a wait of one frame interval, and a read inside a message
 * or a write waits until the host gives or takes the bytes (the calls of
 * common/fdio.h), so the stream never loses a byte.  The fields and the
 * message codes and layouts are those of wire.h.
 *
 * Started under the name "pairfield" the same program reads and writes
 * single fields named on its command line, for scripting the protocol.
 *
 * Memory: every block comes from mem_malloc (common/alloc.h), which ends
 * the program with a message and status 1 when memory runs out; no
 * allocation returns null.
 */
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "wire.h"
#include "../common/alloc.h"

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

/* The byte of every usable cell.  For usable column X and row Y (0..15,
 * from the left and from the bottom) the high digit is hi_order[8 * (X /
 * 8) + 4 * (Y / 8) + Y % 4] and the low digit lo_order[X % 8 + 8 * (Y % 8
 * / 4)]: the byte's bits, high to low, are Y3 X3 Y1 Y0 Y2 X1 X0 X2, so the
 * bottom row reads 00 02 04 06 01 03 05 07 40 42 44 46 41 43 45 47.  The
 * digit glyphs in the first image follow lo_order too: the glyph of the
 * digit at place i is a cell-high strip in raw column i % 8 + i % 8 / 4 of
 * the reference grid, its top on the grid's bottom edge for i < 8 and
 * five cells higher for the others. */
static const char hi_order[] = "012389AB4567CDEF";
static const char lo_order[] = "024613578ACE9BDF";

/* a typed character (the low byte of the key code) and its digit */
static const char keys_lc[] = "0123456789abcdef";
static const char keys_uc[] = "0123456789ABCDEF";

/* the marker image of the host that marks the picked cell */
static const char marker[] = "mark:2";

/* the settings sent at start-up: background colour, option, marker */
static const int start_colour[] = { COLOUR_BACKGROUND, (int)0xffc0c0c0 };
static const int start_option[] = { 72 };
static const int start_marker[] = { 1, 0 };

/* the longest wait for an event before a frame is drawn without one */
enum { FRAME_MS = 20 };

static const char blanks[WIRE_STR_BLOCK] = {
	WIRE_STR_PAD, WIRE_STR_PAD, WIRE_STR_PAD, WIRE_STR_PAD,
	WIRE_STR_PAD, WIRE_STR_PAD, WIRE_STR_PAD, WIRE_STR_PAD,
};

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
		if (!fd_transient())
			exit(1);
		read_1_suc = 0;
		return 0;
	}
	return c;
}

/* A read inside a message waits for its bytes (fd_read); one that fails
 * all the same would fail the same way for ever, so the process ends as
 * at end of input. */
static int
read_int(void)
{
	unsigned char b[WIRE_INT_SIZE];
	size_t got = 0;
	ssize_t r;

	while (got < sizeof b) {
		r = fd_read(fdin, b + got, sizeof b - got);
		if (r <= 0)
			exit(1);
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

	if (fd_read(fdin, &c, 1) <= 0)
		exit(1);
	return c;
}

/* One padded string into buf.  No read asks for more than the rest of the
 * current block, so the next message stays in the descriptor; a
 * text longer than buf wraps round and only its tail is kept. */
static char *
read_str(void)
{
	size_t pos = 0, want, i;
	int seen = 0;
	ssize_t r;

	for (;;) {
		want = WIRE_STR_BLOCK - pos % WIRE_STR_BLOCK;
		if (want == WIRE_STR_BLOCK && seen)
			break;
		if (want > sizeof buf - pos)
			want = sizeof buf - pos;
		r = fd_read(fdin, buf + pos, want);
		if (r <= 0)
			exit(1);
		for (i = pos; i < pos + (size_t)r; i++) {
			if (buf[i] == WIRE_STR_CR || buf[i] == WIRE_STR_END) {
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

/* a formatted line to descriptor d, written whole (fd_write_all); a line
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
		(void)fd_write_all(d, line,
		    (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

/* what mem_malloc does when memory runs out */
static void
mem_out(void)
{
	mem_die("pairview: out of memory\n");
}

static void
write_1(int v)
{
	unsigned char c = v & 0xff;

	(void)fd_write_all(fd, &c, 1);
}

static void
write_int(int v)
{
	unsigned u = v;
	unsigned char b[WIRE_INT_SIZE] = {
		(unsigned char)u, (unsigned char)(u >> 8),
		(unsigned char)(u >> 16), (unsigned char)(u >> 24)
	};

	(void)fd_write_all(fd, b, sizeof b);
}

/* The text (line feeds turned to blanks, in a copy), the terminator, then
 * blanks up to a whole block.  Only the text's writes are checked. */
static void
write_str(const char *s)
{
	static const char end = WIRE_STR_END;
	size_t n = strlen(s), done = 0, k, p, i;
	char *copy = NULL;

	if (memchr(s, WIRE_STR_END, n)) {
		copy = (char *)mem_malloc(n + 1);
		memcpy(copy, s, n + 1);
		for (i = 0; i < n; i++)
			if (copy[i] == WIRE_STR_END)
				copy[i] = WIRE_STR_PAD;
		s = copy;
	}
	while (done < n) {
		k = n - done < 64 ? n - done : 64;
		if (fd_write_all(fd, s + done, k) < 0)
			exit(1);
		done += k;
	}
	(void)fd_write_all(fd, &end, 1);
	p = (WIRE_STR_BLOCK - (n + 1) % WIRE_STR_BLOCK) % WIRE_STR_BLOCK;
	if (p)
		(void)fd_write_all(fd, blanks, p);
	free(copy);
}

/* owned results, replaced by the next call (the viewer itself only labels
 * in hexadecimal) */
static char *
fmtlong(char **str, const char *fmt, long v)
{
	int n = snprintf(NULL, 0, fmt, v);
	char *s = (char *)mem_malloc(n + 1);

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

static const WireWriter to_host = { write_1, write_int, write_str };

/* one command: its code and its fields (wire_send) */
static void
send_cmd(int code, const int *v, const char *s)
{
	wire_send(&to_host, code, command_fields(code), v, s);
}

/* The fields of an event after its code, as its layout f names them: the
 * bytes and ints into v in order.  Returns the string read, if any (it
 * lives in buf), or null. */
static char *
read_fields(const char *f, int *v)
{
	char *s = NULL;

	for (; *f; f++) {
		if (*f == 'b')
			*v++ = read_b();
		else if (*f == 'i')
			*v++ = read_int();
		else
			s = read_str();
	}
	return s;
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
frame_mark(int m)
{
	send_cmd(CMD_MARK, &m, NULL);
}

static void
use_image(const char *name)
{
	static const int zero[2] = { 0, 0 };

	send_cmd(CMD_IMAGE, zero, name);
}

static void
copy_rect(int sx, int sy, int w, int h, int dx, int dy, const char *label)
{
	int v[6] = { sx, sy, w, h, dx, dy };

	send_cmd(CMD_COPY, v, label);
}

static void
selection_setup(void)
{
	use_image(marker);
	send_cmd(CMD_MARKER, start_marker, NULL);
	frame_mark(MARK_BEGIN);
}

/* Raw columns and rows of a grid run 0..19 from the left and from the
 * bottom; 4, 9, 10 and 15 are gaps between the four groups of four usable
 * ones (0-3, 5-8, 11-14, 16-19).  usable() numbers a raw one that is not a
 * gap 0..15 across the groups. */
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
		/* The raw cell under the click: columns counted from the left
		 * edge, rows upwards from the bottom edge (y grows downwards).
		 * The divisions truncate toward zero, so a click less than a
		 * cell left of or below the grid still lands in column or row
		 * 0.  The click may lie anywhere: no overflow on the way. */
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
		/* back from the digits to the raw cell: X % 8 is the low
		 * digit's place mod 8 and X / 8 the high digit's place / 8;
		 * Y % 4 is the high digit's place mod 4, Y bit 2 the low
		 * digit's place / 8 and Y bit 3 the high digit's place mod 8
		 * / 4; each group of four passed adds its gap cells */
		i1 = p1 - hi_order;
		i2 = p2 - lo_order;
		gx = i2 % 8 + i2 % 8 / 4 + 11 * (i1 / 8);
		gy = i1 % 4 + 5 * (i2 / 8) + 11 * (i1 % 8 / 4);
		use_image(marker);
		copy_rect(0, 0, g.w / 100, g.h / 100, g.x + g.w * gx / 100,
		    g.y - (gy + 1) * g.h / 100, "");
		frame_mark(MARK_MARKER);
	}

	use_image(name1);
	for (k = 0; k < 2; k++) {
		if (!sel[1 + k] || !(p1 = strchr(lo_order, sel[1 + k])))
			continue;
		/* the digit's glyph (see lo_order): the middle 16 pixels of
		 * its cell; the two go side by side at the centre of g's
		 * middle gap, where raw columns and rows 9 and 10 meet */
		idx = p1 - lo_order;
		c = idx % 8 + idx % 8 / 4;
		cellx = r.x + r.w * c / 100;
		celly = r.y - r.h * 5 * (idx / 8) / 100;
		copy_rect((g.w / 100 - 16) / 2 + cellx, celly, 16, g.h / 100,
		    g.x + g.w * 10 / 100 - 16 + 16 * k,
		    g.y - g.h * 10 / 100 - g.h / 200, "");
		frame_mark(MARK_GLYPH);
	}
}

/* one whole frame: both images, then the selection in the three grids */
static void
view_draw1(const char *name1, const char *name2)
{
	frame_mark(MARK_BEGIN);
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
	frame_mark(MARK_END);
}

/* a key press; returns whether a frame is wanted */
static int
key_press(int key, int mods)
{
	const char *p;
	int ch, frame = 0;

	if (key == KEY_F1 && mods == MOD_NUM)
		pr_next = !pr_next;
	else if (pr_next > 0)
		say(2, "I key %d %d\n", key, mods);

	if (mods == MOD_NUM && key == 'n')
		frame = 1;

	/* digits only with NumLock alone, c also with left Alt */
	if ((mods == MOD_NUM && key != 'c') ||
	    (mods == (MOD_NUM | MOD_LALT) && key == 'c')) {
		ch = key & KEY_CHAR;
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
	enum { NO_EVENT = -1 };
	const char *me, *name1, *name2, *f;
	char *label;
	int button = 0, clicked = 0, code, frame, v[WIRE_MAX_NUMS];

	me = argc > 0 ? strrchr(argv[0], '/') : NULL;
	me = me ? me + 1 : argc > 0 ? argv[0] : "";
	if (strcmp(me, "pairfield") == 0)
		return map_exec_type_main(argc, argv);

	if (read_1() == HEADER_LONG)
		read_1();
	send_cmd(CMD_COLOUR, start_colour, NULL);
	if (argc < 3) {
		say(2, "please provide the image filenames\n");
		return 1;
	}
	name1 = argv[1];
	name2 = argv[2];
	send_cmd(CMD_RESET, NULL, NULL);
	send_cmd(CMD_OPTION, start_option, NULL);
	selection_setup();

	for (;;) {
		frame = 0;
		code = read_1();
		if (!read_1_suc) {
			/* no event: a frame, but on an input that would block
			 * only when a frame interval passes without one; input
			 * that comes sooner is read first */
			if (fd_would_block() && fd_wait(fdin, POLLIN, FRAME_MS) > 0)
				continue;
			code = NO_EVENT;
		}
		/* an unknown code is the code byte alone */
		f = code == NO_EVENT ? NULL : event_fields(code);
		label = f ? read_fields(f, v) : NULL;
		switch (code) {
		case NO_EVENT:
			frame = 1;
			break;
		case EV_LABEL:
			if (label[0]) {
				if (clicked) {
					view_click((int)strtoul(label, NULL, 16),
					    0, 0, button);
					frame = 1;
				}
				clicked = 0;
			}
			break;
		case EV_KEY:
			frame = key_press(v[0], v[1]);
			break;
		case EV_CLICK:
			button = v[2];
			clicked = 1;
			view_click(0, v[0], v[1], button);
			frame = 1;
			break;
		case EV_NOTE:
			read_fields(note_fields(v[0]), v);
			break;
		case EV_REDRAW:
			frame = 1;
			break;
		default:
			break;
		}
		if (frame) {
			view_draw1(name1, name2);
			send_cmd(CMD_PRESENT, NULL, NULL);
		}
	}
}
