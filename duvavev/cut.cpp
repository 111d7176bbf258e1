/* Field cutting: plain fields (cut), fields under the separator escaping
 * (cut_esc, and cut_esc2 over a text in pieces with a second text cut in
 * step), and the key/value list lookup.
 *
 * The separator escaping, for a separator S that is neither slash nor
 * backslash: an S right after a backslash is no boundary; reading a
 * field keeps at most one pending slash or backslash, an escaped S drops
 * the pending backslash, a slash pending at the end of a field is an end
 * marker and goes, every other byte stands for itself. */
#include <string.h>

#include "duvavev.h"
#include "internal.h"

/* a walk over the concatenation of pieces at rising offsets */
typedef struct catcur {
	char *const *pieces;	/* entries 1 to k */
	const int *ends;	/* end offset of each piece, entries 1 to k */
	int k;
	int i;			/* current piece */
	int start;		/* its first offset */
} catcur;

static void
cat_init(catcur *c, char *const *pieces, const int *ends, int k)
{
	c->pieces = pieces;
	c->ends = ends;
	c->k = k;
	c->i = 1;
	c->start = 0;
}

/* the byte at pos, which must not be below the last pos asked for;
 * offsets outside the text read as zero */
static char
cat_at(catcur *c, int pos)
{
	if (pos < 0)
		return 0;
	/* empty pieces are passed over here as well */
	while (c->i <= c->k && c->ends[c->i] <= pos) {
		c->start = c->ends[c->i];
		c->i++;
	}
	if (c->i > c->k || pos < c->start)
		return 0;
	return c->pieces[c->i][pos - c->start];
}

char *
cut(const char *text, int n, char sep)
{
	const char *p, *start = NULL;
	int field = 1;

	if (n < 1)
		return NULL;
	if (n == 1)
		start = text;
	for (p = text; *p; p++) {
		if (*p != sep)
			continue;
		if (field == n)
			return dv_strndup(start, p - start);
		field++;
		if (field == n)
			start = p + 1;
	}
	if (!start)
		return NULL;
	return dv_strndup(start, p - start);
}

/* The field n of text under the escaping, as offsets [*from, *to);
 * 0 when there is no such field. */
static int
find_field(const char *text, int n, char sep, size_t *from, size_t *to)
{
	size_t i;
	int field = 1;
	char prev = 0;

	if (n < 1)
		return 0;
	if (n == 1)
		*from = 0;
	for (i = 0; text[i]; i++) {
		char c = text[i];
		if (c == sep && prev != '\\') {
			if (field == n) {
				*to = i;
				return 1;
			}
			field++;
			if (field == n)
				*from = i + 1;
		}
		prev = (c == '/' || c == '\\') ? c : 0;
	}
	if (field != n)
		return 0;
	*to = i;
	return 1;
}

char *
cut_esc(const char *text, int n, char sep)
{
	size_t from, to, i, len = 0;
	char pend = 0, c;
	char *out;

	if (!find_field(text, n, sep, &from, &to))
		return NULL;
	/* the decoded field is never longer than the field */
	out = (char *)dv_malloc(to - from + 1);
	for (i = from; i < to; i++) {
		c = text[i];
		if (c == '/' || c == '\\') {
			if (pend)
				out[len++] = pend;
			pend = c;
		} else if (c == sep) {
			out[len++] = c;
			pend = 0;
		} else {
			if (pend)
				out[len++] = pend;
			out[len++] = c;
			pend = 0;
		}
	}
	if (pend == '\\')
		out[len++] = pend;
	out[len] = 0;
	return out;
}

void
catstr_get(char *const *pieces, int pieces_len, const int *ends, int ends_len,
	int pos, int n, char *out)
{
	catcur c;

	(void)pieces_len;
	cat_init(&c, pieces, ends, ends_len);
	for (int i = 0; i < n; i++)
		out[i] = cat_at(&c, pos + i);
}

/* appends b unless it is a zero byte, as strp_c would */
static void
put_b(char *out, size_t *len, char b)
{
	if (b)
		out[(*len)++] = b;
}

char *
cut_esc2(char *const *a_pieces, int a_pieces_len, const int *a_ends,
	int a_ends_len, char *const *b_pieces, int b_pieces_len,
	const int *b_ends, int b_ends_len, int n, char sep, char **out2)
{
	catcur ca, cb;
	int pos, field = 1, from = 0, to = -1;
	char prev = 0, c, b, pend = 0, pend_b = 0;
	size_t len = 0, len2 = 0;
	char *out, *o2;

	(void)a_pieces_len;
	(void)b_pieces_len;
	*out2 = NULL;
	if (n < 1)
		return NULL;

	/* find the field in A; A ends at its first zero byte */
	cat_init(&ca, a_pieces, a_ends, a_ends_len);
	for (pos = 0; (c = cat_at(&ca, pos)); pos++) {
		if (c == sep && prev != '\\') {
			if (field == n) {
				to = pos;
				break;
			}
			field++;
			if (field == n)
				from = pos + 1;
		}
		prev = (c == '/' || c == '\\') ? c : 0;
	}
	if (to < 0) {
		if (field != n)
			return NULL;
		to = pos;
	}

	/* decode A, writing the B byte of the same offset with each byte */
	out = (char *)dv_malloc(to - from + 1);
	o2 = (char *)dv_malloc(to - from + 1);
	cat_init(&ca, a_pieces, a_ends, a_ends_len);
	cat_init(&cb, b_pieces, b_ends, b_ends_len);
	for (pos = from; pos < to; pos++) {
		c = cat_at(&ca, pos);
		b = cat_at(&cb, pos);
		if (c == '/' || c == '\\') {
			if (pend) {
				out[len++] = pend;
				put_b(o2, &len2, pend_b);
			}
			pend = c;
			pend_b = b;
		} else if (c == sep) {
			out[len++] = c;
			put_b(o2, &len2, b);
			pend = 0;
		} else {
			if (pend) {
				out[len++] = pend;
				put_b(o2, &len2, pend_b);
			}
			out[len++] = c;
			put_b(o2, &len2, b);
			pend = 0;
		}
	}
	if (pend == '\\') {
		out[len++] = pend;
		put_b(o2, &len2, pend_b);
	}
	out[len] = 0;
	o2[len2] = 0;
	*out2 = o2;
	return out;
}

int
pair_get(pairlist *list, const char *key, char create, char *created)
{
	pair_entry *e = (pair_entry *)list->items;
	pair_entry src[2];

	if (created)
		*created = 0;
	for (int i = 1; i <= list->len; i++)
		if (strcmp(e[i].key, key) == 0)
			return i;
	if (!create)
		return 0;
	src[1].key = dv_strdup(key);
	src[1].value = NULL;
	*list = tlistp_(*list, sizeof(pair_entry), 1, src, 1);
	if (created)
		*created = 1;
	return list->len;
}

pair_entry *
pair_getp(pairlist *list, const char *key, char create, char *created)
{
	int i = pair_get(list, key, create, created);

	return i ? (pair_entry *)list->items + i : NULL;
}
