/* Whole-file and line readers: readall and writeall move whole buffers,
 * readline_dup, freadline, strreadline_imp and strline split lines.
 * Line ends are LF, CR and CR LF (one end), except for freadline, which
 * splits at LF only.  A read or write that a signal interrupts, or that
 * finds a non-blocking descriptor not ready, is made again (fd_read and
 * fd_write of common/fdio.h), so such a descriptor gives the same bytes
 * as a blocking one. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "duvavev.h"
#include "internal.h"
#include "../common/fdio.h"

enum { CR = '\r', LF = '\n' };

/* the line buffer of strreadline_imp and the two variables whose address
 * it hands out; kept for the life of the process */
static char *sr_buf;
static char *sr_line;
static char *sr_null;

/* Line buffers start at 16 bytes and grow by 16 whenever the count hits
 * 15 modulo 16, so the terminator always fits. */
static char *
line_grow(char *buf, int count)
{
	if (count % 16 == 15)
		buf = (char *)dv_realloc(buf, count + 17);
	return buf;
}

char *
readall(int fd, int *count)
{
	char *buf = NULL, *fit;
	size_t len = 0, cap = 0;
	ssize_t r;

	/* Reads fill whatever room is left; the room doubles from 512 bytes,
	 * so a long input costs few reads and few copies. */
	for (;;) {
		if (cap - len < 512)
			buf = (char *)dv_grow(buf, &cap, len + 512);
		r = fd_read(fd, buf + len, cap - len);
		if (r <= 0)
			break;
		len += r;
	}
	if (count)
		*count = (int)len;
	/* there is room for the zero byte already: a block cut to size is
	 * only taken when it can be had */
	fit = (char *)realloc(buf, len + 1);
	if (fit)
		buf = fit;
	buf[len] = 0;
	return buf;
}

void
writeall(int fd, const void *data, unsigned len)
{
	const char *p = (const char *)data;
	ssize_t w;

	/* 512 bytes to a call; a short write goes on with the rest, an
	 * error gives up silently */
	while (len > 0) {
		w = fd_write(fd, p, len < 512 ? len : 512);
		if (w <= 0)
			return;
		p += w;
		len -= (unsigned)w;
	}
}

char *
readline_dup(int fd, char *state)
{
	char *buf = (char *)dv_malloc(16);
	int count = 0;
	char c;
	/* only the first byte this call reads can be the LF of a CR LF pair
	 * that ended the previous line */
	int first = 1;
	ssize_t r;

	state[0] = 0;
	for (;;) {
		r = fd_read(fd, &c, 1);
		if (r <= 0) {
			state[1] = 0;
			if (count == 0) {
				free(buf);
				return NULL;
			}
			break;
		}
		if (c == CR) {
			state[1] = CR;
			break;
		}
		if (c == LF) {
			if (first && state[1] == CR) {
				state[0] = LF;
				state[1] = LF;
				first = 0;
				continue;
			}
			state[1] = LF;
			break;
		}
		first = 0;
		buf[count++] = c;
		buf = line_grow(buf, count);
	}
	buf[count] = 0;
	return buf;
}

void
freadline(int fd, char (*callback)(char *line))
{
	char chunk[1000];
	char *line = (char *)dv_malloc(10);
	size_t pending = 0;
	ssize_t got, off = 0, seg;
	char *lf;

	line[0] = 0;
	for (;;) {
		got = fd_read(fd, chunk, sizeof chunk);
		if (got <= 0) {
			if (pending)
				callback(line);
			free(line);
			return;
		}
		off = 0;
		while (off < got) {
			lf = (char *)memchr(chunk + off, LF, got - off);
			seg = lf ? lf - chunk - off + 1 : got - off;
			line = (char *)dv_realloc(line, pending + seg + 1);
			/* a zero byte of the input ends the visible text; the
			 * rest of the segment is zero-filled */
			strncpy(line + pending, chunk + off, seg);
			pending += seg;
			line[pending] = 0;
			off += seg;
			if (!lf)
				break;
			if (callback(line)) {
				free(line);
				return;
			}
			pending = 0;
			line[0] = 0;
		}
	}
}

/* the line collected in the buffer, terminated, as the call's result */
static char **
sr_result(int count)
{
	sr_buf[count] = 0;
	sr_line = sr_buf;
	return &sr_line;
}

char **
strreadline_imp(char **cursor, char *state)
{
	int count = 0;
	int cr_seen = 0;
	/* the byte read after the previous call's CR opens this line */
	int carried = state[0] == CR && state[1] != LF && state[1] != 0;
	char c;

	if (!sr_buf)
		sr_buf = (char *)dv_malloc(16);
	for (;;) {
		if (carried) {
			c = state[1];
			state[1] = LF;
			carried = 0;
		} else {
			c = **cursor;
			if (c == 0)
				break;
			(*cursor)++;
		}
		if (cr_seen) {
			state[1] = c;
			return sr_result(count);
		}
		if (c == CR) {
			state[0] = CR;
			cr_seen = 1;
			continue;
		}
		if (c == LF) {
			state[0] = 0;
			state[1] = LF;
			return sr_result(count);
		}
		sr_buf[count++] = c;
		sr_buf = line_grow(sr_buf, count);
	}
	/* end of the text; a line ended by a CR right before it is still a
	 * line, even when empty */
	if (!cr_seen)
		state[0] = 0;
	state[1] = 0;
	if (count == 0 && !cr_seen)
		return &sr_null;
	return sr_result(count);
}

const char **
strline(const char *text)
{
	size_t cap = sizeof(const char *);
	const char **lines = (const char **)dv_malloc(cap);
	int n = 0;
	const char *p = text, *start, *end;
	int skipped;

	do {
		start = p;
		while (*p && *p != CR && *p != LF)
			p++;
		end = p;
		skipped = 1;
		if (*p == CR) {
			p++;
			if (*p == LF)
				p++;
		} else if (*p == LF) {
			p++;
		} else {
			skipped = 0;
		}
		/* an empty piece after the last line end is no line */
		if (end != start || skipped) {
			if ((2 * (size_t)n + 3) * sizeof *lines > cap)
				lines = (const char **)dv_grow(lines, &cap,
					(2 * (size_t)n + 3) * sizeof *lines);
			lines[2 * n] = start;
			lines[2 * n + 1] = end;
			n++;
		}
	} while (skipped);
	lines[2 * n] = NULL;
	return lines;
}
