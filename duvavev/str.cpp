/* String building: exact-size appenders, the doubling builder the codecs
 * write with, quoting for display and for the shell, number text, small
 * searches and in-place replacement. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"
#include "internal.h"

static char *singlequote_res;	/* owned results, replaced on each call */
static char *tostr_res;

char *
strp_c(char *s, char c)
{
	size_t len = s ? strlen(s) : 0;

	s = (char *)dv_realloc(s, len + 2);
	s[len] = c;
	s[len + 1] = 0;
	return s;
}

char *
strp_n(char *s, const char *src, int n)
{
	size_t len = s ? strlen(s) : 0;

	if (n < 0)
		n = 0;
	s = (char *)dv_realloc(s, len + n + 1);
	/* stops at a zero byte of src and zero-fills the rest */
	strncpy(s + len, src, n);
	s[len + n] = 0;
	return s;
}

char *
strp_(char *s, const char *const *parts, char replace)
{
	size_t len = (!replace && s) ? strlen(s) : 0, total = len;
	char *r, *p;

	for (const char *const *q = parts; *q; q++)
		total += strlen(*q);
	r = replace ? (char *)dv_malloc(total + 1) :
		(char *)dv_realloc(s, total + 1);
	p = r + len;
	for (const char *const *q = parts; *q; q++) {
		size_t n = strlen(*q);

		memcpy(p, *q, n);
		p += n;
	}
	*p = 0;
	if (replace)
		free(s);
	return r;
}

char *
lstrp_c(char *s, int *len, char c)
{
	int n = s ? *len : 0;

	s = (char *)dv_realloc(s, n + 2);
	s[n] = c;
	s[n + 1] = 0;
	*len = n + 1;
	return s;
}

void
strbuf_put(strbuf *b, char c)
{
	/* room for c and the terminator; a first block of 32 bytes */
	if (b->len + 2 > b->cap)
		b->s = (char *)dv_grow(b->s, &b->cap,
			b->len + 2 > 32 ? b->len + 2 : 32);
	b->s[b->len++] = c;
	b->s[b->len] = 0;
}

void
strbuf_puts(strbuf *b, const char *s)
{
	while (*s)
		strbuf_put(b, *s++);
}

char *
strbuf_take(strbuf *b)
{
	char *r = b->s ? (char *)dv_realloc(b->s, b->len + 1) :
		dv_strdup("");

	b->s = NULL;
	b->len = b->cap = 0;
	return r;
}

/* does a text of this length and last byte need the end-marker slash */
static int
needs_endmark(const char *s, size_t len)
{
	return len && (s[len - 1] == '\\' || s[len - 1] == '/');
}

const char *
singlequote(const char *s)
{
	size_t len = strlen(s), n = 2, i;
	char *p;

	for (i = 0; i < len; i++)
		n += 1 + (s[i] == '\'');
	n += needs_endmark(s, len);
	free(singlequote_res);
	p = singlequote_res = (char *)dv_malloc(n + 1);
	*p++ = '\'';
	for (i = 0; i < len; i++) {
		if (s[i] == '\'')
			*p++ = '\\';
		*p++ = s[i];
	}
	if (needs_endmark(s, len))
		*p++ = '/';
	*p++ = '\'';
	*p = 0;
	return singlequote_res;
}

void
pargs(const char *const *argv)
{
	for (; *argv; argv++)
		printf("%s%c", singlequote(*argv), ' ');
	putchar('\n');
}

char *
shell_esc(const char *s)
{
	size_t n = 2;
	char *r, *p;

	for (const char *q = s; *q; q++)
		n += *q == '\'' ? 4 : 1;
	p = r = (char *)dv_malloc(n + 1);
	*p++ = '\'';
	for (; *s; s++) {
		if (*s == '\'') {
			memcpy(p, "'\\''", 4);
			p += 4;
		} else {
			*p++ = *s;
		}
	}
	*p++ = '\'';
	*p = 0;
	return r;
}

const char *
tostr(long long v)
{
	int n = snprintf(NULL, 0, "%lld", v);

	free(tostr_res);
	tostr_res = (char *)dv_malloc(n + 1);
	snprintf(tostr_res, n + 1, "%lld", v);
	return tostr_res;
}

int
strchr_off(const char *s, char c)
{
	const char *p = strchr(s, c);

	return p ? (int)(p - s) : -1;
}

int
rangechr(const char *range, char c)
{
	signed char lo = range[0], hi = range[1], x = c;

	return lo <= x && x <= hi;
}

void
str_replace_c(char *s, char a, char b, int mode)
{
	for (; *s; s++) {
		if ((mode & 1) && *s == a)
			*s = b;
		else if ((mode & 2) && *s == b)
			*s = a;
	}
}
