/* Pointer lists, header-slot lists, counted arrays, string lists and
 * string vectors.  Arrays are sized exactly on every change; every size
 * is summed in a long long and checked by dv_size before it is asked
 * for. */
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"
#include "internal.h"

/* a counted array's block: the count, then the data */
#define ARR_BLOCK(a) ((int *)(a) - 1)

/* the bytes of the block of a counted array of n data bytes */
static size_t
arr_block_size(long long n)
{
	if (n < 0)
		dv_oom();
	return dv_size((long long)sizeof(int) + n, 1);
}

void
discard_callback(void *slot)
{
	free(*(void **)slot);
}

int
listlen(void **list)
{
	int n = 0;

	while (list[n])
		n++;
	return n;
}

void **
listcopy(void **dst, void **src)
{
	while (*src)
		*dst++ = *src++;
	return dst;
}

void **
listncopy(void **dst, void **src, int n)
{
	for (int i = 0; i < n; i++)
		dst[i] = src[i];
	return n > 0 ? dst + n : dst;
}

void **
listnmove(void **dst, void **src, int n)
{
	if (n > 0) {
		/* backwards: last source entry first */
		for (int i = 0; i < n; i++)
			dst[-i] = src[n - 1 - i];
		return dst - n;
	}
	if (n < 0) {
		int m = -n;

		/* forwards: first source entry first */
		for (int i = 0; i < m; i++)
			dst[i] = src[i - (m - 1)];
		return dst + m;
	}
	return dst;
}

void
listremove(void **slot)
{
	/* a null slot is the terminator: nothing after it is the list's */
	if (!slot || !*slot)
		return;
	while ((slot[0] = slot[1]))
		slot++;
}

plist
listp(plist list, plist src)
{
	long long n = (long long)list.hdr + list.len + src.len;

	list.items = (void **)dv_realloc(list.items,
		dv_size(n, sizeof *list.items));
	if (src.len > 0)
		memcpy(list.items + list.hdr + list.len, src.items + src.hdr,
			src.len * sizeof *list.items);
	list.len += src.len;
	return list;
}

void **
strlistfind(plist list, const char *key)
{
	for (int i = list.hdr; i < list.hdr + list.len; i++)
		if (!strcmp((const char *)list.items[i], key))
			return list.items + i;
	return NULL;
}

int
strlistfind_off(plist list, const char *key)
{
	void **slot = strlistfind(list, key);

	return slot ? (int)(slot - list.items) : list.hdr - 1;
}

void **
nlistp_(void **items, int *count, void **src, int n)
{
	items = (void **)dv_realloc(items,
		dv_size((long long)*count + n + 1, sizeof *items));
	if (n > 0)
		memcpy(items + *count, src, n * sizeof *items);
	*count += n;
	return items;
}

void *
arralloc(int n)
{
	int *b = (int *)dv_malloc(arr_block_size(n));

	b[0] = n;
	return b + 1;
}

int
arrfree(void *a)
{
	if (a)
		free(ARR_BLOCK(a));
	return 0;
}

void *
arrrealloc(void *a, int n)
{
	int *b;

	if (!a)
		return arralloc(n);
	b = (int *)dv_realloc(ARR_BLOCK(a), arr_block_size(n));
	return b + 1;
}

void *
arrp_(void *a, const void *src, int n, char replace)
{
	int old;
	char *r;

	if (replace) {
		r = (char *)arralloc(n);
		if (n > 0)
			memcpy(r, src, n);
		arrfree(a);
		return r;
	}
	old = a ? *ARR_BLOCK(a) : 0;
	arr_block_size((long long)old + n);	/* the count must hold it */
	r = (char *)arrrealloc(a, old + n);
	if (n > 0)
		memcpy(r + old, src, n);
	*ARR_BLOCK(r) = old + n;
	return r;
}

int
arrlen(const void *a)
{
	return a ? ((const int *)a)[-1] : 0;
}

void
charplist_free(charplist *list)
{
	char **items = (char **)list->items;

	for (int i = 1; i <= list->len; i++)
		free(items[i]);
	free(items);
}

int
strv_len(char ***vector)
{
	int n = 0;

	if (!*vector)
		return 0;
	while ((*vector)[n])
		n++;
	return n;
}

void
strv_free(char ***vector)
{
	char **v = *vector;

	if (!v)
		return;
	for (char **p = v; *p; p++)
		free(*p);
	free(v);
	*vector = NULL;
}

char *
strv_add(char ***vector, char *s)
{
	int n = strv_len(vector);
	char **v;

	v = (char **)dv_realloc(*vector, dv_size((long long)n + 2, sizeof *v));
	v[n] = s;
	v[n + 1] = NULL;
	*vector = v;
	return s;
}

char *
strv_dup_(char ***vector, char *s)
{
	char **v = *vector;
	int i, n;

	if (!s || !v)
		return s;
	for (i = 0; v[i] && v[i] != s; i++)
		;
	if (!v[i])
		return s;
	n = i;
	while (v[n])
		n++;
	/* the tail, null entry included, down over the entry */
	memmove(v + i, v + i + 1, (n - i) * sizeof *v);
	*vector = (char **)dv_realloc(v, dv_size(n, sizeof *v));
	return s;
}
