/* Separator escape codecs: lists of strings to one line and back, with a
 * caller's separator byte, with angle brackets, or with spaces and single
 * quotes; and a byte translator with two tables.
 *
 * All decoders keep one pending byte, a slash or backslash seen and not
 * yet written.  A backslash right before a special byte makes it
 * literal; a slash right before a special byte, or at the end of a
 * field, is an end marker that keeps a literal slash or backslash before
 * it from being read as an escape, and is dropped when reading. */
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"

/* the owned results of the escape functions, replaced on each call */
static char *char_res;
static char *carrot_res;
static char *sp_res;

/* a growing byte buffer, always terminated */
typedef struct buf {
	char *s;
	size_t len, cap;
} buf;

static void
put(buf *b, char c)
{
	if (b->len + 2 > b->cap) {
		b->cap = b->cap ? 2 * b->cap : 16;
		b->s = (char *)dv_realloc(b->s, b->cap);
	}
	b->s[b->len++] = c;
	b->s[b->len] = 0;
}

static void
puts_(buf *b, const char *s)
{
	while (*s)
		put(b, *s++);
}

/* the buffer's text as a heap string of its own size (empty for none) */
static char *
finish(buf *b)
{
	if (!b->s) {
		b->s = (char *)dv_malloc(1);
		b->s[0] = 0;
		return b->s;
	}
	b->s = (char *)dv_realloc(b->s, b->len + 1);
	return b->s;
}

static int
slashy(char c)
{
	return c == '/' || c == '\\';
}

/* appends one string to a charplist */
static charplist
add_field(charplist l, buf *f)
{
	char *src[2];

	src[1] = finish(f);
	f->s = NULL;
	f->len = f->cap = 0;
	return tlistp_(l, sizeof(char *), 1, src, 1);
}

static void
drop_field(buf *f)
{
	free(f->s);
	f->s = NULL;
	f->len = f->cap = 0;
}

const char *
char_sep_escape(char *const *items, int count, char sep)
{
	buf b = {NULL, 0, 0};

	free(char_res);
	for (int i = 1; i <= count; i++) {
		const char *s = items[i] ? items[i] : "";
		size_t n = strlen(s);
		if (i > 1)
			put(&b, sep);
		for (size_t j = 0; j < n; j++) {
			if (s[j] == sep)
				put(&b, '\\');
			put(&b, s[j]);
		}
		if (n && slashy(s[n - 1]))
			put(&b, '/');
	}
	char_res = finish(&b);
	return char_res;
}

charplist
char_sep_unescape(const char *text, char sep)
{
	charplist l = {NULL, 0};
	buf f = {NULL, 0, 0};
	char pend = 0, c;

	for (; (c = *text); text++) {
		if (slashy(c)) {
			if (pend)
				put(&f, pend);
			pend = c;
		} else if (c == sep && pend == '\\') {
			put(&f, c);
			pend = 0;
		} else if (c == sep) {
			/* a pending slash was the end marker */
			pend = 0;
			l = add_field(l, &f);
		} else {
			if (pend)
				put(&f, pend);
			put(&f, c);
			pend = 0;
		}
	}
	if (pend == '\\')
		put(&f, pend);
	if (f.len || l.len == 0)
		l = add_field(l, &f);
	else
		drop_field(&f);
	return l;
}

const char *
carrot_sep_escape(char *const *items, int count)
{
	buf b = {NULL, 0, 0};

	free(carrot_res);
	for (int i = 0; i < count; i++) {
		const char *s = items[i] ? items[i] : "(null)";
		size_t n = strlen(s);
		put(&b, '<');
		for (size_t j = 0; j < n; j++) {
			if (s[j] == '<' || s[j] == '>')
				put(&b, '\\');
			put(&b, s[j]);
		}
		if (n && slashy(s[n - 1]))
			put(&b, '/');
		put(&b, '>');
	}
	carrot_res = finish(&b);
	return carrot_res;
}

static plist
add_piece(plist l, buf *f)
{
	char *s = finish(f);
	plist one = {(void **)&s, 1, 0};

	f->s = NULL;
	f->len = f->cap = 0;
	return listp(l, one);
}

plist
carrot_sep_unescape(const char *text)
{
	plist l = {NULL, 0, 0};
	buf f = {NULL, 0, 0};
	char pend = 0, c;
	int quoted = 0;

	for (; (c = *text); text++) {
		if (slashy(c)) {
			if (pend)
				put(&f, pend);
			pend = c;
		} else if ((c == '<' || c == '>') && pend == '\\') {
			put(&f, c);
			pend = 0;
		} else if (c == '<' || c == '>') {
			pend = 0;
			if (quoted || f.len)
				l = add_piece(l, &f);
			else
				drop_field(&f);
			quoted = c == '<';
		} else {
			if (pend)
				put(&f, pend);
			pend = 0;
			if (quoted || !strchr(" \t\r\n", c))
				put(&f, c);
		}
	}
	if (pend == '\\')
		put(&f, pend);
	if (f.len || l.len == 0)
		l = add_piece(l, &f);
	else
		drop_field(&f);
	return l;
}

const char *
sp_sep_escape(char *const *items, int count)
{
	buf b = {NULL, 0, 0};

	free(sp_res);
	for (int i = 1; i <= count; i++) {
		const char *s = items[i] ? items[i] : "";
		if (i > 1)
			put(&b, ' ');
		if (!*s) {
			puts_(&b, "''");
			continue;
		}
		while (*s) {
			if (*s == '\'') {
				puts_(&b, "\\'");
				s++;
			} else if (*s == ' ') {
				/* a quote right after a slash or backslash
				 * would read as escaped */
				if (b.len && slashy(b.s[b.len - 1]))
					put(&b, '/');
				put(&b, '\'');
				while (*s == ' ')
					put(&b, *s++);
				put(&b, '\'');
			} else {
				put(&b, *s++);
			}
		}
	}
	sp_res = finish(&b);
	return sp_res;
}

charplist
sp_sep_unescape(const char *text)
{
	charplist l = {NULL, 0};
	buf w = {NULL, 0, 0};
	int present = 0;
	char pend = 0, c;
	const char *p = text;

	while ((c = *p++)) {
		if (c == ' ') {
			if (pend)
				put(&w, pend);
			pend = 0;
			if (w.len || present)
				l = add_field(l, &w);
			else
				drop_field(&w);
			present = 0;
			while (*p == ' ')
				p++;
		} else if (slashy(c)) {
			if (pend)
				put(&w, pend);
			pend = c;
		} else if (c == '\'' && pend == '\\') {
			put(&w, c);
			pend = 0;
		} else if (c == '\'') {
			/* a pending slash was the end marker; the quote opens
			 * a run of spaces, closed by the next quote */
			int took = 0;
			pend = 0;
			while (*p == ' ') {
				put(&w, *p++);
				took = 1;
			}
			if (*p == '\'') {
				p++;
				took = 1;
			}
			if (took)
				present = 1;
		} else {
			if (pend)
				put(&w, pend);
			put(&w, c);
			pend = 0;
		}
	}
	if (pend)
		put(&w, pend);
	if (w.len || present)
		l = add_field(l, &w);
	else
		drop_field(&w);
	return l;
}

/* The position of c in table as strchr finds it (a zero byte matches the
 * terminator), or -1; a position the other table does not reach counts
 * as not found. */
static int
lookup(const char *table, size_t other_len, char c)
{
	const char *p = strchr(table, c);

	if (!p || (size_t)(p - table) > other_len)
		return -1;
	return p - table;
}

char *
chars_escape(const char *text, int n, const char *plain, const char *coded,
	char mode)
{
	char *out = NULL;
	int len = 0, i, k;
	char last = 0, c;
	size_t lp, lc;

	if (!plain)
		plain = "";
	if (!coded)
		coded = plain;
	lp = strlen(plain);
	lc = strlen(coded);
	if (n < 0)
		n = strlen(text);
	for (i = 0; i < n; i++) {
		c = text[i];
		if ((k = lookup(plain, lc, c)) >= 0) {
			if (mode == 0 && slashy(last))
				out = lstrp_c(out, &len, '/');
			if (mode != 0)
				out = lstrp_c(out, &len, '\\');
			c = coded[k];
		} else if (lookup(coded, lp, c) >= 0) {
			if (mode == 0)
				out = lstrp_c(out, &len, '\\');
			else if (slashy(last))
				out = lstrp_c(out, &len, '/');
		}
		out = lstrp_c(out, &len, c);
		last = c;
	}
	if (!out)
		out = (char *)dv_malloc(1), *out = 0;
	return out;
}

char *
chars_unescape(const char *text, int *length, const char *plain,
	const char *coded, char mode)
{
	char *out = NULL;
	int len = 0, n, i, k;
	char pend = 0, c;
	size_t lp;

	if (!plain)
		plain = "";
	if (!coded)
		coded = plain;
	lp = strlen(plain);
	n = length ? *length : 0;
	if (n == 0 || n == -1)
		n = strlen(text);
	for (i = 0; i < n; i++) {
		c = text[i];
		if (slashy(c)) {
			if (pend)
				out = lstrp_c(out, &len, pend);
			pend = c;
		} else if ((k = lookup(coded, lp, c)) >= 0) {
			if ((mode == 0) != (pend == '\\'))
				c = plain[k];
			pend = 0;
			out = lstrp_c(out, &len, c);
		} else {
			if (pend)
				out = lstrp_c(out, &len, pend);
			out = lstrp_c(out, &len, c);
			pend = 0;
		}
	}
	if (pend)
		out = lstrp_c(out, &len, pend);
	if (!out)
		out = (char *)dv_malloc(1), *out = 0;
	if (length)
		*length = len;
	return out;
}
