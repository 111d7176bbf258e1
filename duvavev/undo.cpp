/* Undo history: groups of recorded actions undone and redone together.
 * The history knows nothing of what an action does; each carries its own
 * callbacks.  Slot 1 always starts a group. */
#include <stddef.h>

#include "duvavev.h"

static int
joined(const undo_action *a)
{
	return (a->flags & UNDO_JOINED) != 0;
}

static int
transient(const undo_action *a)
{
	return (a->flags & UNDO_TRANSIENT) != 0;
}

int
ua_head_(const undo_history *h, int slot)
{
	while (slot > 1 && joined(&h->items[slot]))
		slot--;
	return slot;
}

undo_history *
reset_undo(undo_history *h, char keep)
{
	int floor = keep ? h->pos : 0;

	for (; h->len > floor; h->len--)
		if (h->items[h->len].destroy)
			h->items[h->len].destroy(&h->items[h->len]);
	h->pos = h->len;
	return h;
}

char
unact_undo(undo_history *h, void *arg)
{
	int head;

	if (h->pos <= 0)
		return 0;
	head = ua_head_(h, h->pos);
	/* last action of the group first */
	for (; h->pos >= head; h->pos--)
		if (h->items[h->pos].unact)
			h->items[h->pos].unact(h, 0, h->pos == head ? arg : NULL);
	return h->pos != 0;
}

char
react_undo(undo_history *h, void *arg)
{
	int head;

	if (h->pos >= h->len)
		return 0;
	head = h->pos + 1 == 1 || !joined(&h->items[h->pos + 1]);
	/* first action of the group first; only it gets the argument */
	for (;;) {
		h->pos++;
		if (h->items[h->pos].react)
			h->items[h->pos].react(h, 1, arg);
		arg = NULL;
		if (h->pos >= h->len || !head || !joined(&h->items[h->pos + 1]))
			break;
	}
	return h->pos < h->len;
}

void *
push_undo(undo_history *h, undo_action a, char join, char trans)
{
	undo_action src[2];
	tlist l;

	if (a.act)
		a.data = a.act();
	if (h->pos > 0 && trans && transient(&h->items[ua_head_(h, h->pos)])) {
		unact_undo(h, NULL);
		join = 0;
	}
	a.flags &= ~(UNDO_JOINED | UNDO_TRANSIENT);
	a.flags |= (join ? 1UL : 0) | (trans ? 0x100UL : 0);
	reset_undo(h, 1);
	src[1] = a;
	l = tlistp_(tlist{h->items, h->len}, sizeof a, 1, src, 1);
	h->items = (undo_action *)l.items;
	h->len = l.len;
	h->pos = h->len;
	return a.data;
}
