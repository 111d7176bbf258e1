/* Reading the client's commands and encoding its events.  A command is a
 * code byte and its fields with nothing between them and no length, so
 * its layout comes from its code; a code that is no command leaves the
 * rest of the stream unreadable. */
#include <stdio.h>
#include <string.h>

#include "hostmsg.h"

/* the commands' names in messages */
static const struct {
	int code;
	const char *name;
} names[] = {
	{ CMD_IMAGE, "select image" },
	{ CMD_COPY, "copy rectangle" },
	{ CMD_MARK, "frame mark" },
	{ CMD_COLOUR, "set colour" },
	{ CMD_PRESENT, "present" },
	{ CMD_RESET, "reset" },
	{ CMD_OPTION, "set option" },
	{ CMD_MARKER, "marker setting" },
};

static char errtext[64];

const char *
hostmsg_name(int code)
{
	size_t i;

	for (i = 0; i < sizeof names / sizeof names[0]; i++)
		if (names[i].code == code)
			return names[i].name;
	return "unknown";
}

static int
get_int(const unsigned char *p)
{
	return (int)((unsigned)p[0] | (unsigned)p[1] << 8 |
	    (unsigned)p[2] << 16 | (unsigned)p[3] << 24);
}

/* A string at p, n bytes available: its size on the wire (whole blocks
 * up to the one holding the first terminator), 0 when more bytes
 * are needed, -1 when the text is longer than HOSTMSG_STR_MAX. */
static long
string_at(const unsigned char *p, size_t n, HostMsg *m)
{
	size_t i, size;

	for (i = 0; i < n && i <= HOSTMSG_STR_MAX; i++)
		if (p[i] == WIRE_STR_END || p[i] == WIRE_STR_CR)
			break;
	if (i > HOSTMSG_STR_MAX)
		return -1;
	if (i == n)
		return 0;
	size = (i / WIRE_STR_BLOCK + 1) * WIRE_STR_BLOCK;
	if (size > n)
		return 0;
	m->len = (int)i;
	memcpy(m->str, p, i);
	m->str[i] = 0;
	m->has_str = 1;
	return (long)size;
}

int
hostmsg_parse(const unsigned char *p, size_t n, HostMsg *m, const char **err)
{
	const char *f;
	size_t at = 1;
	long k;

	if (n == 0)
		return 0;
	m->code = p[0];
	m->nval = 0;
	m->has_str = 0;
	m->len = 0;
	m->str[0] = 0;
	if ((f = command_fields(p[0])) == NULL) {
		snprintf(errtext, sizeof errtext, "unknown command %d", p[0]);
		*err = errtext;
		return -1;
	}
	for (; *f; f++) {
		switch (*f) {
		case 'b':
			if (at + 1 > n)
				return 0;
			m->v[m->nval++] = p[at++];
			break;
		case 'i':
			if (at + WIRE_INT_SIZE > n)
				return 0;
			m->v[m->nval++] = get_int(p + at);
			at += WIRE_INT_SIZE;
			break;
		case 's':
			k = string_at(p + at, n - at, m);
			if (k == 0)
				return 0;
			if (k < 0) {
				snprintf(errtext, sizeof errtext,
				    "string longer than %d bytes in command %d",
				    HOSTMSG_STR_MAX, p[0]);
				*err = errtext;
				return -1;
			}
			at += k;
			break;
		}
	}
	return (int)at;
}

size_t
put_1(unsigned char *out, int v)
{
	out[0] = (unsigned char)v;
	return 1;
}

size_t
put_int(unsigned char *out, int v)
{
	unsigned u = v;

	out[0] = (unsigned char)u;
	out[1] = (unsigned char)(u >> 8);
	out[2] = (unsigned char)(u >> 16);
	out[3] = (unsigned char)(u >> 24);
	return 4;
}

size_t
put_str_size(const char *s)
{
	return (strlen(s) + 1 + WIRE_STR_BLOCK - 1) / WIRE_STR_BLOCK *
	    WIRE_STR_BLOCK;
}

/* the text with line feeds sent as blanks, the terminator, padding */
size_t
put_str(unsigned char *out, const char *s)
{
	size_t n = strlen(s), size = put_str_size(s), i;

	for (i = 0; i < n; i++) {
		if (s[i] == WIRE_STR_END)
			out[i] = WIRE_STR_PAD;
		else
			out[i] = (unsigned char)s[i];
	}
	out[n] = WIRE_STR_END;
	for (i = n + 1; i < size; i++)
		out[i] = WIRE_STR_PAD;
	return size;
}
