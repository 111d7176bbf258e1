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

/* The strings of a result list, gathered in an array that doubles, and
 * moved into the list once at the end.  Slot 0 is left free: it is the
 * header slot of a charplist. */
typedef struct strs {
	char **v;
	int n, cap;
} strs;

/* the field's text goes to the list; the field starts over empty */
static void
keep(strs *l, buf *f)
{
	if (l->n + 2 > l->cap) {
		l->cap = l->cap ? 2 * l->cap : 8;
		l->v = (char **)dv_realloc(l->v, l->cap * sizeof *l->v);
	}
	l->v[1 + l->n++] = finish(f);
	f->s = NULL;
	f->len = f->cap = 0;
}

static void
drop_field(buf *f)
{
	free(f->s);
	f->s = NULL;
	f->len = f->cap = 0;
}

static charplist
as_charplist(strs *l)
{
	charplist r = {NULL, 0};

	if (l->n)
		r = tlistp_(r, sizeof(char *), 1, l->v, l->n);
	free(l->v);
	return r;
}

static plist
as_plist(strs *l)
{
	plist r = {NULL, 0, 0};
	plist src = {(void **)l->v + 1, l->n, 0};

	if (l->n)
		r = listp(r, src);
	free(l->v);
	return r;
}

/* at the end of the text a pending backslash is text and a pending slash
 * an end marker; the last field counts unless it is empty after others */
static void
last_field(strs *l, buf *f, char pend)
{
	if (pend == '\\')
		put(f, pend);
	if (f->len || l->n == 0)
		keep(l, f);
	else
		drop_field(f);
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
	strs l = {NULL, 0, 0};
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
			keep(&l, &f);
		} else {
			if (pend)
				put(&f, pend);
			put(&f, c);
			pend = 0;
		}
	}
	last_field(&l, &f, pend);
	return as_charplist(&l);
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

plist
carrot_sep_unescape(const char *text)
{
	strs l = {NULL, 0, 0};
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
				keep(&l, &f);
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
	last_field(&l, &f, pend);
	return as_plist(&l);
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
	strs l = {NULL, 0, 0};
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
				keep(&l, &w);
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
		keep(&l, &w);
	else
		drop_field(&w);
	return as_charplist(&l);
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
	buf o = {NULL, 0, 0};
	int i, k;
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
				put(&o, '/');
			if (mode != 0)
				put(&o, '\\');
			c = coded[k];
		} else if (lookup(coded, lp, c) >= 0) {
			if (mode == 0)
				put(&o, '\\');
			else if (slashy(last))
				put(&o, '/');
		}
		put(&o, c);
		last = c;
	}
	/* the block is sized to the text, zero bytes included */
	return finish(&o);
}

char *
chars_unescape(const char *text, int *length, const char *plain,
	const char *coded, char mode)
{
	buf o = {NULL, 0, 0};
	int n, i, k;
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
				put(&o, pend);
			pend = c;
		} else if ((k = lookup(coded, lp, c)) >= 0) {
			if ((mode == 0) != (pend == '\\'))
				c = plain[k];
			pend = 0;
			put(&o, c);
		} else {
			if (pend)
				put(&o, pend);
			put(&o, c);
			pend = 0;
		}
	}
	if (pend)
		put(&o, pend);
	if (length)
		*length = (int)o.len;
	return finish(&o);
}
