/* Typed lists: appending, gaps, edit actions.  Lists of ints with one
 * header slot; the header slot holds a guard value that no operation may
 * touch, and array sizes are checked with malloc_usable_size (exact under
 * AddressSanitizer). */
#include <doctest/doctest.h>

#include <limits.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "duvavev.h"
#include "../../tools/testkit.h"

// Differs from the list values and from the zeros used for gaps and terminators, so a stray write
// of one of those shows.
enum { GUARD = -77 };

/* a list of ints with one header slot holding GUARD */
static tlist
make(std::vector<int> v)
{
	// tlistp_ skips hdr elements of its source too, so the source needs one filler element before
	// the values.
	std::vector<int> src(1, 0);
	tlist l = {NULL, 0};

	src.insert(src.end(), v.begin(), v.end());
	// Three values give 1 + 3 + 1 = 5 ints. tlistp_ copies nothing into the header slot, which is
	// why the guard is stored afterwards.
	l = tlistp_(l, sizeof(int), 1, src.data(), (int)v.size());
	((int *)l.items)[0] = GUARD;
	return l;
}

static std::vector<int>
entries(tlist l)
{
	int *p = (int *)l.items;

	// len counts neither the header nor the spare element, so the entries are slots 1 to len.
	return std::vector<int>(p + 1, p + 1 + l.len);
}

static size_t
elems(tlist l)
{
	// Capacity in elements, expected to be header + len + 1 after every operation.
	return malloc_usable_size(l.items) / sizeof(int);
}

TEST_CASE("tlistp_ appends after the header and keeps a spare element")
{
	void *src[2] = {NULL, (void *)"elem"};
	tlist l = {NULL, 0};

	l = tlistp_(l, sizeof(void *), 1, src, 1);
	CHECK(l.len == 1);
	CHECK(((void **)l.items)[1] == src[1]);
	// Header, one entry and the spare element.
	CHECK(malloc_usable_size(l.items) == 3 * sizeof(void *));
	free(l.items);

	/* multi-byte elements, several at once, no header */
	struct rec { char name[5]; short n; };
	rec rs[] = {{"ab", 1}, {"cd", 2}, {"ef", 3}};
	tlist r = {NULL, 0};
	r = tlistp_(r, sizeof(rec), 0, rs, 2);
	r = tlistp_(r, sizeof(rec), 0, rs + 2, 1);
	// A count of 0 copies nothing and leaves the size at 3 + 1 records.
	r = tlistp_(r, sizeof(rec), 0, rs, 0);
	CHECK(r.len == 3);
	CHECK(malloc_usable_size(r.items) == 4 * sizeof(rec));
	CHECK(strcmp(((rec *)r.items)[2].name, "ef") == 0);
	CHECK(((rec *)r.items)[1].n == 2);
	free(r.items);
}

TEST_CASE("tlist_insert_ opens and closes gaps")
{
	struct row {
		const char *name;
		// off is a slot number that includes the header, so 1 is the first entry and 4 the end of
		// three entries. A negative n removes the entries just before off: with off 2 and n -5 the
		// start would be slot -3, so n is cut to 1 - 2 = -1 and only the first entry goes.
		int off, n;
		std::vector<int> want;	/* gap slots written as 0 below */
	};
	const row rows[] = {
		{"gap at the front", 1, 2, {0, 0, 1, 2, 3}},
		{"gap in the middle", 2, 1, {1, 0, 2, 3}},
		{"gap at the end moves nothing", 4, 2, {1, 2, 3, 0, 0}},
		{"remove before off", 3, -1, {1, 3}},
		{"remove two at the end", 4, -2, {1}},
		{"removal clamped at the header", 2, -5, {2, 3}},
		{"removal before the first entry is nothing", 1, -1, {1, 2, 3}},
		{"n of 0", 2, 0, {1, 2, 3}},
	};
	for (const row &r : rows) {
		CAPTURE(r.name);
		tlist l = make({1, 2, 3});
		std::string err = stderr_of([&] {
			l = tlist_insert_(l, sizeof(int), 1, r.off, r.n);
		});
		int *p = (int *)l.items;
		// An opened gap keeps whatever bytes were there, so its slots are zeroed before the
		// comparison.
		for (int i = r.off; r.n > 0 && i < r.off + r.n; i++)
			p[i] = 0;
		CHECK(err == "");
		CHECK(entries(l) == r.want);
		CHECK(p[0] == GUARD);
		CHECK(elems(l) == 1 + r.want.size() + 1);
		free(l.items);
	}
}

TEST_CASE("tlist_insert_ rejects a slot outside the list")
{
	// With one header slot and three entries, slots 1 to 4 are valid; 0 is the header and 5 is one
	// past the end.
	for (int off : {0, 5, -1, 100}) {
		CAPTURE(off);
		tlist l = make({1, 2, 3});
		void *before = l.items;
		std::string err = stderr_of([&] {
			l = tlist_insert_(l, sizeof(int), 1, off, 2);
		});
		CHECK(err == "error: tlist_insert invalid off.\n");
		// The slot is checked before any resize, so the block must not have moved.
		CHECK(l.items == before);
		CHECK(entries(l) == std::vector<int>{1, 2, 3});
		CHECK(elems(l) == 5);
		free(l.items);
	}
	/* with n of 0 the slot is not examined */
	tlist l = make({1});
	CHECK(stderr_of([&] { l = tlist_insert_(l, sizeof(int), 1, 9, 0); }) == "");
	free(l.items);
}

/* the spare element after the entries holds a terminator that must
 * follow the entries through every edit */
static tlist
make_terminated(std::vector<int> v)
{
	tlist l = make(v);

	((int *)l.items)[1 + l.len] = 0;
	return l;
}

static void
check_terminated(tlist l)
{
	CHECK(((int *)l.items)[1 + l.len] == 0);
	CHECK(((int *)l.items)[0] == GUARD);
	CHECK(elems(l) == (size_t)l.len + 2);
}

TEST_CASE("tlistact_ replaces a range and reverts it")
{
	enum { P = 'P', Q, R, S, T, X = 'X' };
	int x[] = {X};
	tlistrep a = new_tlistrep_item;
	a.off = 1;
	a.old_len = 2;
	a.new_len = 1;
	a.new_items = x;

	tlist l = make_terminated({P, Q, R, S, T});
	// P and Q are saved, then four elements (R, S, T and the terminator) move from slot 3 to slot
	// 2, X goes into slot 1, and the block shrinks from 7 ints to 6 last, once nothing lies in the
	// part cut off.
	l = tlistact_(l, sizeof(int), 1, &a, 0);
	CHECK(entries(l) == std::vector<int>{X, R, S, T});
	check_terminated(l);
	REQUIRE(a.saved != NULL);
	CHECK(((int *)a.saved)[0] == P);
	CHECK(((int *)a.saved)[1] == Q);
	CHECK(malloc_usable_size(a.saved) == 2 * sizeof(int));

	// The revert swaps the two lengths: the block grows first, the tail moves back up, and the
	// saved pair is copied into slots 1 and 2.
	l = tlistact_(l, sizeof(int), 1, &a, 1);
	CHECK(entries(l) == std::vector<int>{P, Q, R, S, T});
	check_terminated(l);
	CHECK(a.saved != NULL);		/* kept for the next application */

	/* the list changed meanwhile: the next application saves afresh */
	((int *)l.items)[2] = 'q';
	// Applying again frees the earlier saved copy and takes a new one, so the revert below brings
	// back 'q' and not Q.
	l = tlistact_(l, sizeof(int), 1, &a, 0);
	CHECK(entries(l) == std::vector<int>{X, R, S, T});
	check_terminated(l);
	l = tlistact_(l, sizeof(int), 1, &a, 1);
	CHECK(entries(l) == std::vector<int>{P, 'q', R, S, T});
	check_terminated(l);

	// The saved block stays with the action, so whoever holds the action frees it.
	free(a.saved);
	free(l.items);
}

TEST_CASE("tlistact_ pure insertions and deletions")
{
	int ins[] = {8, 9};

	SUBCASE("insert in the middle, at the end, into an empty list") {
		struct row { std::vector<int> start; int off; std::vector<int> want; };
		// In the last row only the terminator moves, from slot 1 to slot 3.
		const row rows[] = {
			{{1, 2, 3}, 2, {1, 8, 9, 2, 3}},
			{{1, 2, 3}, 4, {1, 2, 3, 8, 9}},
			{{1, 2, 3}, 1, {8, 9, 1, 2, 3}},
			{{}, 1, {8, 9}},
		};
		for (const row &r : rows) {
			tlistrep a = new_tlistrep_item;
			a.off = r.off;
			a.new_len = 2;
			a.new_items = ins;
			tlist l = make_terminated(r.start);
			l = tlistact_(l, sizeof(int), 1, &a, 0);
			CHECK(entries(l) == r.want);
			check_terminated(l);
			CHECK(a.saved == NULL);		/* nothing removed */
			// The revert copies nothing back because old_len is 0, so the null saved pointer is
			// not read.
			l = tlistact_(l, sizeof(int), 1, &a, 1);
			CHECK(entries(l) == r.start);
			check_terminated(l);
			free(l.items);
		}
	}
	SUBCASE("delete everything and restore") {
		tlistrep a = new_tlistrep_item;
		a.off = 1;
		a.old_len = 3;
		tlist l = make_terminated({1, 2, 3});
		// new_len is 0, so the null new_items is not read; the terminator drops from slot 4 to
		// slot 1.
		l = tlistact_(l, sizeof(int), 1, &a, 0);
		CHECK(l.len == 0);
		check_terminated(l);
		l = tlistact_(l, sizeof(int), 1, &a, 1);
		CHECK(entries(l) == std::vector<int>{1, 2, 3});
		check_terminated(l);
		l = tlistact_(l, sizeof(int), 1, &a, 0);
		l = tlistact_(l, sizeof(int), 1, &a, 1);
		CHECK(entries(l) == std::vector<int>{1, 2, 3});
		free(a.saved);
		free(l.items);
	}
	SUBCASE("an insertion onto a fresh list without header") {
		tlistrep a = new_tlistrep_item;
		a.new_len = 2;
		a.new_items = ins;
		tlist l = {NULL, 0};
		// With no block yet, tlistact_ must allocate before it moves the spare element: 2 + 1
		// ints.
		l = tlistact_(l, sizeof(int), 0, &a, 0);
		CHECK(l.len == 2);
		CHECK(((int *)l.items)[1] == 9);
		CHECK(malloc_usable_size(l.items) == 3 * sizeof(int));
		free(l.items);
	}
}

TEST_CASE("new_tlistrep_item is all zero")
{
	tlistrep z;

	memset(&z, 0, sizeof z);
	// memcmp takes in padding as well, hence the memset rather than an initialiser.
	CHECK(memcmp(&new_tlistrep_item, &z, sizeof z) == 0);
	CHECK(sizeof(tlistrep) == 6 * sizeof(void *));
}

/* Sizes that wrap or leave an int end the process as running out of
 * memory does, before anything is moved: never a short block with a
 * length it cannot hold. */
TEST_CASE("sizes past what a block can hold are reported as out of memory")
{
	static int src[2] = {1, 2};
	/* two 4-byte entries, no header: an array of 12 bytes */
	static auto two = [] {
		// This lambda and src are static so that the rows can use them without a capture.
		return tlistp_(tlist{NULL, 0}, 4, 0, src, 2);
	};
	const EndRow rows[] = {
		{"a gap whose bytes wrap to the old size", [] {
			// (2 + 0x40000000 + 1) * 4 is 2^32 + 12, which in 32 bits is 12, the size the block
			// already has.
			tlist_insert_(two(), 4, 0, 0, 0x40000000);
		}, exited(1), "error: out of memory.\n"},
		{"a gap past what an int counts", [] {
			// 2 + INT_MAX entries no longer fit the int len, even where the byte count fits a
			// size_t.
			tlist_insert_(two(), 4, 0, 2, INT_MAX);
		}, exited(1), "error: out of memory.\n"},
		{"an append whose bytes wrap", [] {
			// 0x40000002 elements of 4 bytes are 2^32 + 8, or 8 in 32 bits.
			tlistp_(two(), 4, 0, src, 0x3fffffff);
		}, exited(1), "error: out of memory.\n"},
		{"an append past what an int counts", [] {
			// One-byte elements keep the byte count below 2^32, so here it is the element count,
			// INT_MAX + 3, that is too large.
			tlistp_(two(), 1, 1, src, INT_MAX - 1);
		}, exited(1), "error: out of memory.\n"},
		{"an element size that wraps the bytes", [] {
			// Two entries and the spare make 3 * 0x55555556 = 2^32 + 2 bytes, or 2 in 32 bits.
			tlistp_(tlist{NULL, 0}, 0x55555556, 0, src, 2);
		}, exited(1), "error: out of memory.\n"},
		{"an action whose bytes wrap", [] {
			tlistrep a = new_tlistrep_item;
			a.new_len = 0x40000000;
			a.new_items = src;
			tlistact_(two(), 4, 0, &a, 0);
		}, exited(1), "error: out of memory.\n"},
		{"a revert whose bytes wrap", [] {
			tlistrep a = new_tlistrep_item;
			// On a revert old_len is the length put in, so the sum is the same as in the row
			// above; the process ends in the resize, before saved is read.
			a.old_len = 0x40000000;
			a.saved = src;
			tlistact_(two(), 4, 0, &a, 1);
		}, exited(1), "error: out of memory.\n"},
		/* the harness itself: a gap that fits ends normally */
		{"a gap that fits", [] {
			free(tlist_insert_(two(), 4, 0, 0, 3).items);
		}, exited(0), ""},
	};
	check_ends(rows);
}
