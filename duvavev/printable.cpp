/* Printable escape codecs: any bytes to printable text and back.  A byte
 * that is not printable becomes backslash, x and two upper-case hex
 * digits; a pair of tables adds named escapes (backslash and code byte
 * for a plain byte).  printable_* mark the end of a slash or backslash
 * with an extra slash; printable_backsl_* double the backslash.
 *
 * Results grow in the library's text builder and are trimmed to their
 * exact size before they are handed out. */
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"
#include "internal.h"

static char hexform[5] = {'\\', 'x', '0', '0', 0};
static const char hexdigits[] = "0123456789ABCDEF";

static int
is_printable(unsigned char c)
{
	return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n';
}

static int
is_slash(int c)
{
	return c == '/' || c == '\\';
}

/* the plain and code tables; a null code table is the plain one.  Only
 * as many bytes as both have are paired up. */
typedef struct {
	const char *plain, *code;
	size_t n;
} tables;

static tables
mktables(const char *plain, const char *code)
{
	tables t;

	t.plain = plain ? plain : "";
	t.code = code ? code : t.plain;
	t.n = strlen(t.plain);
	if (strlen(t.code) < t.n)
		t.n = strlen(t.code);
	return t;
}

/* index of the non-zero byte c in a table of n bytes, or -1 */
static int
table_pos(const char *table, size_t n, char c)
{
	const char *p;

	if (!c)
		return -1;
	p = (const char *)memchr(table, c, n);
	return p ? (int)(p - table) : -1;
}

const char *
get_printable(char c)
{
	unsigned char u = c;

	if (is_printable(u))
		return NULL;
	hexform[2] = hexdigits[u >> 4];
	hexform[3] = hexdigits[u & 15];
	return hexform;
}

/* a plain byte's escape: backslash and its code byte when that is
 * printable, else the code byte in hex */
static void
put_named(strbuf *b, char k)
{
	if (is_printable((unsigned char)k)) {
		strbuf_put(b, '\\');
		strbuf_put(b, k);
	} else {
		strbuf_puts(b, get_printable(k));
	}
}

char *
printable_escape(const char *text, int n, const char *plain, const char *code,
	char endmark)
{
	strbuf b = {NULL, 0, 0};
	tables t = mktables(plain, code);
	int last = -1;		/* last byte written; -1: none */
	int i, k;

	if (n < 0)
		n = strlen(text);
	for (i = 0; i < n; i++) {
		char c = text[i];

		if (c == 'x' || (table_pos(t.plain, t.n, c) < 0 &&
		    table_pos(t.code, t.n, c) >= 0)) {
			if (is_slash(last))
				strbuf_put(&b, '/');
			strbuf_put(&b, c);
			last = (unsigned char)c;
		} else if ((k = table_pos(t.plain, t.n, c)) >= 0) {
			put_named(&b, t.code[k]);
			last = is_printable((unsigned char)t.code[k]) ?
				(unsigned char)t.code[k] : -1;
		} else if (!is_printable((unsigned char)c)) {
			strbuf_puts(&b, get_printable(c));
			last = -1;
		} else {
			strbuf_put(&b, c);
			last = (unsigned char)c;
		}
	}
	if (endmark && is_slash(last))
		strbuf_put(&b, '/');
	return strbuf_take(&b);
}

static int
hexval(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return 0;
}

/* the byte of a hex form whose digits start at *s: up to two bytes, as
 * far as the text reaches; *s is left after them */
static char
take_hex(const char **s)
{
	int v = 0;

	for (int i = 0; i < 2 && **s; i++)
		v = v * 16 + hexval(*(*s)++);
	return (char)v;
}

/* c is x or the code byte at k: after a backslash it stands for the byte
 * it names (for x, the hex digits that follow in *text), else for itself */
static void
put_code(strbuf *b, const char **text, const tables *t, char c, int k,
	int escaped)
{
	if (!escaped)
		strbuf_put(b, c);
	else if (c == 'x')
		strbuf_put(b, take_hex(text));
	else
		strbuf_put(b, t->plain[k]);
}

char *
printable_unescape(const char *text, int *length, const char *plain,
	const char *code, char dropslash)
{
	strbuf b = {NULL, 0, 0};
	tables t = mktables(plain, code);
	int pending = 0;	/* slash or backslash not yet written */
	int k = 0;

	while (*text) {
		char c = *text++;

		if (is_slash(c)) {
			if (pending)
				strbuf_put(&b, pending);
			pending = c;
		} else if (c == 'x' || (k = table_pos(t.code, t.n, c)) >= 0) {
			/* a pending slash is an end marker */
			put_code(&b, &text, &t, c, k, pending == '\\');
			pending = 0;
		} else {
			if (pending)
				strbuf_put(&b, pending);
			strbuf_put(&b, c);
			pending = 0;
		}
	}
	if (pending && !(pending == '/' && dropslash))
		strbuf_put(&b, pending);
	if (length)
		*length = (int)b.len;
	return strbuf_take(&b);
}

char *
printable_backsl_escape(const char *text, int n, const char *plain,
	const char *code)
{
	strbuf b = {NULL, 0, 0};
	tables t = mktables(plain, code);
	int i, k;

	if (n < 0)
		n = strlen(text);
	for (i = 0; i < n; i++) {
		char c = text[i];

		if (c == '\\')
			strbuf_puts(&b, "\\\\");
		else if ((k = table_pos(t.plain, t.n, c)) >= 0)
			put_named(&b, t.code[k]);
		else if (!is_printable((unsigned char)c))
			strbuf_puts(&b, get_printable(c));
		else
			strbuf_put(&b, c);
	}
	return strbuf_take(&b);
}

char *
printable_backsl_unescape(const char *text, int *length, const char *plain,
	const char *code)
{
	strbuf b = {NULL, 0, 0};
	tables t = mktables(plain, code);
	int pending = 0;	/* a backslash not yet written */
	int k = 0;

	while (*text) {
		char c = *text++;

		if (c == '\\') {
			if (pending)
				strbuf_put(&b, '\\');
			pending = !pending;
		} else if (c == 'x' || (k = table_pos(t.code, t.n, c)) >= 0) {
			put_code(&b, &text, &t, c, k, pending);
			pending = 0;
		} else {
			if (pending)
				strbuf_put(&b, '\\');
			strbuf_put(&b, c);
			pending = 0;
		}
	}
	if (pending)
		strbuf_put(&b, '\\');
	if (length)
		*length = (int)b.len;
	return strbuf_take(&b);
}
