/* Undo history.  Every callback appends a line to a log: which action,
 * what it was asked and in which slot the history stood, so the order of
 * the calls within a group and the argument passing are checked
 * exactly. */
#include <doctest/doctest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "duvavev.h"

// Drives the undo history with actions that only log their calls, then with actions that edit a
// real list of chars. push records a named action, the history calls back into the rec_ functions,
// and take returns the log and empties it, so a case must take the setup calls before it checks
// later ones. The names in the log come from the data of the action in slot h->pos. The second
// half keeps its list in text, and each recorded action owns the edit description that its
// callbacks apply, revert and release.
static std::vector<std::string> calls;
// The pointer itself is stored in the history, so the name must outlive the action; the cases use
// string literals.
static const char *acting;	/* name the next act returns as data */

static std::string
argname(void *arg)
{
	return arg ? (const char *)arg : "0";
}

static void *
rec_act(void)
{
	calls.push_back(std::string("act ") + acting);
	return (void *)acting;
}

static void *
rec_cb(undo_history *h, int dir, void *arg)
{
	// h->pos is the slot of the running action in both directions: undo lowers it after the
	// callback and redo raises it before.
	calls.push_back(std::string(dir ? "re " : "un ") +
		(const char *)h->items[h->pos].data + " " + argname(arg) +
		" @" + std::to_string(h->pos));
	return NULL;
}

static void
rec_destroy(undo_action *a)
{
	calls.push_back(std::string("destroy ") + (const char *)a->data);
}

static void *
push(undo_history *h, const char *name, char joined = 0, char transient = 0)
{
	// The null data is filled in by push_undo with what rec_act returns, and the flags are set
	// from joined and transient.
	undo_action a = {NULL, 0, rec_cb, rec_cb, rec_act, rec_destroy};

	acting = name;
	return push_undo(h, a, joined, transient);
}

/* the names of the recorded actions, slot 1 first */
static std::string
held(const undo_history *h)
{
	std::string s;

	// Slot 0 is the header of the list and holds no action, so slot len is the last one read.
	for (int i = 1; i <= h->len; i++)
		s += (const char *)h->items[i].data;
	return s;
}

/* the calls so far, joined, and the log emptied */
static std::string
take(void)
{
	std::string s;

	for (const std::string &c : calls)
		s += (s.empty() ? "" : "; ") + c;
	calls.clear();
	return s;
}

static std::string
seq(std::initializer_list<const char *> l)
{
	std::string s;

	for (const char *c : l)
		s += (s.empty() ? "" : "; ") + std::string(c);
	return s;
}

static void
clear(undo_history *h)
{
	// The actions must be destroyed while the array still exists. The log is emptied last, so
	// these destroy lines do not reach a later case.
	reset_undo(h, 0);
	free(h->items);
	*h = undo_history{NULL, 0, 0};
	calls.clear();
}

static char X[] = "X", Y[] = "Y";

TEST_CASE("plain actions: one per group")
{
	undo_history h = {NULL, 0, 0};

	CHECK(push(&h, "P") == (void *)"P");
	push(&h, "Q");
	push(&h, "R");
	CHECK(take() == seq({"act P", "act Q", "act R"}));
	CHECK(h.pos == 3);
	CHECK(h.len == 3);

	// The result tells whether more can be undone: here P and Q remain, while undoing P below
	// gives 0.
	CHECK(unact_undo(&h, X) != 0);
	CHECK(take() == seq({"un R X @3"}));
	CHECK(h.pos == 2);
	CHECK(react_undo(&h, Y) == 0);
	CHECK(take() == seq({"re R Y @3"}));
	CHECK(h.pos == 3);

	CHECK(unact_undo(&h, NULL) != 0);
	CHECK(unact_undo(&h, NULL) != 0);
	CHECK(unact_undo(&h, NULL) == 0);
	CHECK(take() == seq({"un R 0 @3", "un Q 0 @2", "un P 0 @1"}));
	CHECK(react_undo(&h, NULL) != 0);
	CHECK(take() == seq({"re P 0 @1"}));
	clear(&h);
}

TEST_CASE("a joined group is undone last first, redone first first")
{
	undo_history h = {NULL, 0, 0};

	push(&h, "A");
	push(&h, "B", 1);
	take();
	CHECK(unact_undo(&h, X) == 0);
	// Only the head of the group gets the argument; B is called with null, shown as 0.
	CHECK(take() == seq({"un B 0 @2", "un A X @1"}));
	CHECK(h.pos == 0);
	CHECK(react_undo(&h, Y) == 0);
	CHECK(take() == seq({"re A Y @1", "re B 0 @2"}));
	CHECK(h.pos == 2);
	clear(&h);
}

TEST_CASE("several groups, and a joined first action is still a head")
{
	undo_history h = {NULL, 0, 0};

	push(&h, "A", 1);		/* slot 1: a head whatever its flag */
	push(&h, "B", 1);
	push(&h, "C");
	push(&h, "D", 1);
	push(&h, "E", 1);
	take();
	// The walk goes back from E over D, both joined, and stops at C in slot 3. From slot 2 it
	// stops at slot 1 without looking at that flag.
	CHECK(ua_head_(&h, 5) == 3);
	CHECK(ua_head_(&h, 3) == 3);
	CHECK(ua_head_(&h, 2) == 1);
	CHECK(ua_head_(&h, 1) == 1);

	CHECK(unact_undo(&h, X) != 0);
	CHECK(take() == seq({"un E 0 @5", "un D 0 @4", "un C X @3"}));
	CHECK(h.pos == 2);
	CHECK(unact_undo(&h, X) == 0);
	CHECK(take() == seq({"un B 0 @2", "un A X @1"}));
	// The first group is redone whole and the group of C is still ahead, so the result is nonzero.
	CHECK(react_undo(&h, Y) != 0);
	CHECK(take() == seq({"re A Y @1", "re B 0 @2"}));
	CHECK(react_undo(&h, Y) == 0);
	CHECK(take() == seq({"re C Y @3", "re D 0 @4", "re E 0 @5"}));
	clear(&h);
}

TEST_CASE("nothing to undo or redo")
{
	undo_history h = {NULL, 0, 0};

	CHECK(unact_undo(&h, X) == 0);
	CHECK(react_undo(&h, X) == 0);
	push(&h, "A");
	CHECK(react_undo(&h, X) == 0);
	unact_undo(&h, X);
	take();
	// A call at position 0 returns before any callback, which the empty log confirms.
	CHECK(unact_undo(&h, X) == 0);
	CHECK(take().empty());
	clear(&h);
}

TEST_CASE("a push drops what could be redone")
{
	undo_history h = {NULL, 0, 0};

	push(&h, "A");
	unact_undo(&h, NULL);
	take();
	push(&h, "B");
	// The new action runs first; only then is everything above the current position destroyed.
	CHECK(take() == seq({"act B", "destroy A"}));
	CHECK(held(&h) == "B");
	CHECK(h.pos == 1);
	CHECK(react_undo(&h, NULL) == 0);
	CHECK(take().empty());

	/* a half-undone history loses only its undone part */
	push(&h, "C");
	push(&h, "D");
	unact_undo(&h, NULL);
	unact_undo(&h, NULL);
	take();
	push(&h, "E");
	// Position 1 of 3 is kept. Destruction runs from the top slot down, so D goes before C.
	CHECK(take() == seq({"act E", "destroy D", "destroy C"}));
	CHECK(held(&h) == "BE");
	clear(&h);
}

TEST_CASE("transient actions replace each other")
{
	undo_history h = {NULL, 0, 0};

	SUBCASE("two transients: the first is undone after the second acts") {
		push(&h, "T", 0, 1);
		push(&h, "U", 0, 1);
		// U acts while T is still applied. T is then undone, which puts it above the position, and
		// is destroyed like any other undone action before U takes slot 1.
		CHECK(take() == seq({"act T", "act U", "un T 0 @1", "destroy T"}));
		CHECK(held(&h) == "U");
		CHECK(h.pos == 1);
	}
	SUBCASE("a transient after a plain action is recorded normally") {
		push(&h, "A");
		push(&h, "T", 0, 1);
		CHECK(take() == seq({"act A", "act T"}));
		CHECK(held(&h) == "AT");
		// The join request is dropped when a transient is replaced; otherwise undoing U would undo
		// A with it.
		push(&h, "U", 1, 1);	/* replaces T; no longer joined to A */
		CHECK(take() == seq({"act U", "un T 0 @2", "destroy T"}));
		CHECK(held(&h) == "AU");
		CHECK((h.items[2].flags & UNDO_JOINED) == 0);
		CHECK((h.items[2].flags & UNDO_TRANSIENT) != 0);
		unact_undo(&h, NULL);
		CHECK(take() == seq({"un U 0 @2"}));
	}
	SUBCASE("a transient group goes whole") {
		push(&h, "T", 0, 1);
		// Replacement looks at the head of the current group, so J goes along with T although J
		// itself is not transient.
		push(&h, "J", 1);	/* joined to the transient head */
		push(&h, "U", 0, 1);
		CHECK(take() == seq({"act T", "act J", "act U", "un J 0 @2",
			"un T 0 @1", "destroy J", "destroy T"}));
		CHECK(held(&h) == "U");
	}
	SUBCASE("a plain action after a transient one stays") {
		push(&h, "T", 0, 1);
		// Replacement also needs the new action to be transient, so this push leaves T in place.
		push(&h, "A");
		CHECK(take() == seq({"act T", "act A"}));
		CHECK(held(&h) == "TA");
	}
	clear(&h);
}

TEST_CASE("flags: joined and transient in the low bytes, the rest kept")
{
	undo_history h = {NULL, 0, 0};
	// The two flag bits passed in are cleared and set again from the arguments of push_undo, so
	// the first push ends up with neither, while 0xab0000 passes through.
	undo_action a = {NULL, 0xab0000UL | UNDO_JOINED | UNDO_TRANSIENT,
		rec_cb, rec_cb, rec_act, rec_destroy};

	acting = "A";
	push_undo(&h, a, 0, 0);
	acting = "B";
	push_undo(&h, a, 1, 0);
	CHECK(h.items[1].flags == 0xab0000UL);
	CHECK(h.items[2].flags == (0xab0000UL | 1));
	clear(&h);
}

TEST_CASE("reset_undo")
{
	undo_history h = {NULL, 0, 0};

	push(&h, "A");
	push(&h, "B");
	push(&h, "C");
	unact_undo(&h, NULL);
	take();
	// Keeping stops at the current position, 2, so only the undone C is destroyed.
	CHECK(reset_undo(&h, 1) == &h);
	CHECK(take() == seq({"destroy C"}));
	CHECK(h.len == 2);
	CHECK(h.pos == 2);
	push(&h, "D");
	take();
	CHECK(reset_undo(&h, 0) == &h);
	CHECK(take() == seq({"destroy D", "destroy B", "destroy A"}));
	CHECK(h.len == 0);
	CHECK(h.pos == 0);
	CHECK(reset_undo(&h, 0) == &h);
	CHECK(take().empty());
	// Resetting destroys the actions but leaves their array allocated, so it is released here.
	free(h.items);
}

/* The history driving real edits: each action is an edit of a list of
 * chars, applied by act and react, reverted by unact, and its saved copy
 * released by destroy. */
static tlist text = {NULL, 0};
// An act callback takes no argument, so the edit to apply is handed over through this variable.
static tlistrep *pending;

static void *
edit_act(void)
{
	// Chars are one-byte elements and there is one header slot. The returned pointer becomes the
	// data of the action, where edit_cb and edit_destroy find it.
	text = tlistact_(text, 1, 1, pending, 0);
	return pending;
}

static void *
edit_cb(undo_history *h, int dir, void *)
{
	tlistrep *r = (tlistrep *)h->items[h->pos].data;

	// dir is 0 for undo, which makes the revert argument 1. A redo applies the edit again and
	// saves the replaced chars afresh.
	text = tlistact_(text, 1, 1, r, dir == 0);
	return NULL;
}

static void
edit_destroy(undo_action *a)
{
	tlistrep *r = (tlistrep *)a->data;

	// The action owns both buffers; saved is null for a pure insertion, which free accepts.
	free(r->saved);
	free(r->new_items);
	free(r);
}

// off is a slot number, so the first char is 1 and the end of a five-char text is 6.
static void
edit(undo_history *h, int off, int old_len, const char *ins, char joined)
{
	undo_action a = {NULL, 0, edit_cb, edit_cb, edit_act, edit_destroy};
	tlistrep *r = (tlistrep *)malloc(sizeof *r);

	*r = new_tlistrep_item;
	r->off = off;
	r->old_len = old_len;
	r->new_len = (int)strlen(ins);
	r->new_items = strdup(ins);
	// This must be set before push_undo, which runs edit_act during the call.
	pending = r;
	push_undo(h, a, joined, 0);
}

static std::string
shown(void)
{
	/* the spare element carries the terminator */
	return std::string((char *)text.items + 1);
}

TEST_CASE("undoing and redoing list edits")
{
	undo_history h = {NULL, 0, 0};
	char start[] = {0, 'h', 'e', 'l', 'l', 'o', 0};

	// start[0] stands for the header and is skipped. Only the five letters are copied, so the
	// terminator goes into slot 6 separately.
	text = tlistp_(text, 1, 1, start, 5);
	((char *)text.items)[6] = 0;

	edit(&h, 1, 1, "j", 0);		/* jello */
	edit(&h, 6, 0, "!", 0);		/* jello! */
	edit(&h, 2, 3, "", 0);		/* jo! */
	edit(&h, 2, 0, "ell", 1);	/* jello!, joined with the deletion */
	CHECK(shown() == "jello!");
	// Both edits of the pair are reverted in one call, the insertion first: jello! becomes jo! and
	// then jello! again, and the position goes from 4 to 2.
	unact_undo(&h, NULL);
	CHECK(shown() == "jello!");	/* the pair cancelled out */
	CHECK(h.pos == 2);
	unact_undo(&h, NULL);
	CHECK(shown() == "jello");
	unact_undo(&h, NULL);
	CHECK(shown() == "hello");
	react_undo(&h, NULL);
	react_undo(&h, NULL);
	// The third call redoes the deletion and the joined insertion together, taking the position
	// from 2 to 4.
	react_undo(&h, NULL);
	CHECK(shown() == "jello!");
	CHECK(h.pos == 4);
	unact_undo(&h, NULL);
	unact_undo(&h, NULL);
	// Two undo calls have left the position at 1 and the text at jello, so this replaces all five
	// letters and the new edit takes slot 2.
	edit(&h, 1, 5, "bye", 0);	/* drops the undone '!' edit and the pair */
	CHECK(shown() == "bye");
	CHECK(h.len == 2);
	unact_undo(&h, NULL);
	unact_undo(&h, NULL);
	CHECK(shown() == "hello");

	// This releases the edits with their buffers; the history array and the text block are
	// separate allocations and are freed after it.
	reset_undo(&h, 0);
	free(h.items);
	free(text.items);
}
