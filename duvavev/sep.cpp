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
#include "internal.h"

/* the owned results of the escape functions, replaced on each call */
static char *char_res;
static char *carrot_res;
static char *sp_res;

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
keep(strs *l, strbuf *f)
{
	if (l->n + 2 > l->cap) {
		l->cap = l->cap ? 2 * l->cap : 8;
		l->v = (char **)dv_realloc(l->v, l->cap * sizeof *l->v);
	}
	l->v[1 + l->n++] = strbuf_take(f);
}

static void
drop_field(strbuf *f)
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
last_field(strs *l, strbuf *f, char pend)
{
	if (pend == '\\')
		strbuf_put(f, pend);
	if (f->len || l->n == 0)
		keep(l, f);
	else
		drop_field(f);
}

const char *
char_sep_escape(char *const *items, int count, char sep)
{
	strbuf b = {NULL, 0, 0};

	free(char_res);
	for (int i = 1; i <= count; i++) {
		const char *s = items[i] ? items[i] : "";
		size_t n = strlen(s);
		if (i > 1)
			strbuf_put(&b, sep);
		for (size_t j = 0; j < n; j++) {
			if (s[j] == sep)
				strbuf_put(&b, '\\');
			strbuf_put(&b, s[j]);
		}
		if (n && slashy(s[n - 1]))
			strbuf_put(&b, '/');
	}
	char_res = strbuf_take(&b);
	return char_res;
}

charplist
char_sep_unescape(const char *text, char sep)
{
	strs l = {NULL, 0, 0};
	strbuf f = {NULL, 0, 0};
	char pend = 0, c;

	for (; (c = *text); text++) {
		if (slashy(c)) {
			if (pend)
				strbuf_put(&f, pend);
			pend = c;
		} else if (c == sep && pend == '\\') {
			strbuf_put(&f, c);
			pend = 0;
		} else if (c == sep) {
			/* a pending slash was the end marker */
			pend = 0;
			keep(&l, &f);
		} else {
			if (pend)
				strbuf_put(&f, pend);
			strbuf_put(&f, c);
			pend = 0;
		}
	}
	last_field(&l, &f, pend);
	return as_charplist(&l);
}

const char *
carrot_sep_escape(char *const *items, int count)
{
	strbuf b = {NULL, 0, 0};

	free(carrot_res);
	for (int i = 0; i < count; i++) {
		const char *s = items[i] ? items[i] : "(null)";
		size_t n = strlen(s);
		strbuf_put(&b, '<');
		for (size_t j = 0; j < n; j++) {
			if (s[j] == '<' || s[j] == '>')
				strbuf_put(&b, '\\');
			strbuf_put(&b, s[j]);
		}
		if (n && slashy(s[n - 1]))
			strbuf_put(&b, '/');
		strbuf_put(&b, '>');
	}
	carrot_res = strbuf_take(&b);
	return carrot_res;
}

plist
carrot_sep_unescape(const char *text)
{
	strs l = {NULL, 0, 0};
	strbuf f = {NULL, 0, 0};
	char pend = 0, c;
	int quoted = 0;

	for (; (c = *text); text++) {
		if (slashy(c)) {
			if (pend)
				strbuf_put(&f, pend);
			pend = c;
		} else if ((c == '<' || c == '>') && pend == '\\') {
			strbuf_put(&f, c);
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
				strbuf_put(&f, pend);
			pend = 0;
			if (quoted || !strchr(" \t\r\n", c))
				strbuf_put(&f, c);
		}
	}
	last_field(&l, &f, pend);
	return as_plist(&l);
}

const char *
sp_sep_escape(char *const *items, int count)
{
	strbuf b = {NULL, 0, 0};

	free(sp_res);
	for (int i = 1; i <= count; i++) {
		const char *s = items[i] ? items[i] : "";
		if (i > 1)
			strbuf_put(&b, ' ');
		if (!*s) {
			strbuf_puts(&b, "''");
			continue;
		}
		while (*s) {
			if (*s == '\'') {
				strbuf_puts(&b, "\\'");
				s++;
			} else if (*s == ' ') {
				/* a quote right after a slash or backslash
				 * would read as escaped */
				if (b.len && slashy(b.s[b.len - 1]))
					strbuf_put(&b, '/');
				strbuf_put(&b, '\'');
				while (*s == ' ')
					strbuf_put(&b, *s++);
				strbuf_put(&b, '\'');
			} else {
				strbuf_put(&b, *s++);
			}
		}
	}
	sp_res = strbuf_take(&b);
	return sp_res;
}

charplist
sp_sep_unescape(const char *text)
{
	strs l = {NULL, 0, 0};
	strbuf w = {NULL, 0, 0};
	int present = 0;
	char pend = 0, c;
	const char *p = text;

	while ((c = *p++)) {
		if (c == ' ') {
			if (pend)
				strbuf_put(&w, pend);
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
				strbuf_put(&w, pend);
			pend = c;
		} else if (c == '\'' && pend == '\\') {
			strbuf_put(&w, c);
			pend = 0;
		} else if (c == '\'') {
			/* a pending slash was the end marker; the quote opens
			 * a run of spaces, closed by the next quote */
			int took = 0;
			pend = 0;
			while (*p == ' ') {
				strbuf_put(&w, *p++);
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
				strbuf_put(&w, pend);
			strbuf_put(&w, c);
			pend = 0;
		}
	}
	if (pend)
		strbuf_put(&w, pend);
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
chars_pos(const char *table, size_t other_len, char c)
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
	strbuf o = {NULL, 0, 0};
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
		if ((k = chars_pos(plain, lc, c)) >= 0) {
			if (mode == 0 && slashy(last))
				strbuf_put(&o, '/');
			if (mode != 0)
				strbuf_put(&o, '\\');
			c = coded[k];
		} else if (chars_pos(coded, lp, c) >= 0) {
			if (mode == 0)
				strbuf_put(&o, '\\');
			else if (slashy(last))
				strbuf_put(&o, '/');
		}
		strbuf_put(&o, c);
		last = c;
	}
	/* the block is sized to the text, zero bytes included */
	return strbuf_take(&o);
}

char *
chars_unescape(const char *text, int *length, const char *plain,
	const char *coded, char mode)
{
	strbuf o = {NULL, 0, 0};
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
				strbuf_put(&o, pend);
			pend = c;
		} else if ((k = chars_pos(coded, lp, c)) >= 0) {
			if ((mode == 0) != (pend == '\\'))
				c = plain[k];
			pend = 0;
			strbuf_put(&o, c);
		} else {
			if (pend)
				strbuf_put(&o, pend);
			strbuf_put(&o, c);
			pend = 0;
		}
	}
	if (pend)
		strbuf_put(&o, pend);
	if (length)
		*length = (int)o.len;
	return strbuf_take(&o);
}
