/* Typed lists: appending, opening and closing gaps, edit actions.
 * Arrays are always hdr + len + 1 elements; they are resized before
 * elements move when they grow and after when they shrink.  Element
 * counts are summed in a long long and checked by dv_size, so a count
 * that wraps ends the process as running out of memory does. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "duvavev.h"
#include "internal.h"

const tlistrep new_tlistrep_item = {0, 0, 0, NULL, 0, NULL};

/* address of slot i */
static char *
slot(tlist l, size_t es, int i)
{
	return (char *)l.items + (size_t)i * es;
}

static tlist
resize(tlist l, size_t es, long long nelem)
{
	l.items = dv_realloc(l.items, dv_size(nelem, es));
	return l;
}

tlist
tlistp_(tlist list, size_t elem_size, unsigned char hdr, const void *src,
	int count)
{
	list = resize(list, elem_size, (long long)hdr + list.len + count + 1);
	if (count > 0)
		memcpy(slot(list, elem_size, hdr + list.len),
			(const char *)src + hdr * elem_size,
			(size_t)count * elem_size);
	list.len += count;
	return list;
}

tlist
tlist_insert_(tlist list, size_t elem_size, unsigned char hdr, int off, int n)
{
	int end = hdr + list.len;
	long long nlen;

	if (!n)
		return list;
	if (off < hdr || off > end) {
		dprintf(2, "error: tlist_insert invalid off.\n");
		return list;
	}
	if ((long long)off + n < hdr) {
		n = hdr - off;
		if (!n)
			return list;
	}
	nlen = (long long)list.len + n;
	if (nlen > list.len)
		list = resize(list, elem_size, hdr + nlen + 1);
	if (off != end)
		memmove(slot(list, elem_size, off + n), slot(list, elem_size, off),
			(size_t)(end - off) * elem_size);
	if (nlen < list.len)
		list = resize(list, elem_size, hdr + nlen + 1);
	list.len = (int)nlen;
	return list;
}

tlist
tlistact_(tlist list, size_t elem_size, unsigned char hdr, tlistrep *action,
	char revert)
{
	int off = action->off, end = hdr + list.len;
	int from = revert ? action->new_len : action->old_len;
	int to = revert ? action->old_len : action->new_len;
	long long size = (long long)end - from + to + 1;

	/* a fresh list has no spare element yet to move */
	if (to > from || !list.items)
		list = resize(list, elem_size, size);
	if (!revert && from > 0) {
		free(action->saved);
		action->saved = dv_malloc(dv_size(from, elem_size));
		memcpy(action->saved, slot(list, elem_size, off),
			(size_t)from * elem_size);
	}
	/* the tail, spare element included */
	memmove(slot(list, elem_size, off + to), slot(list, elem_size, off + from),
		(size_t)(end + 1 - off - from) * elem_size);
	if (to > 0)
		memcpy(slot(list, elem_size, off),
			revert ? action->saved : action->new_items,
			(size_t)to * elem_size);
	if (to < from)
		list = resize(list, elem_size, size);
	list.len += to - from;
	return list;
}
