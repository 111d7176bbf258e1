/* Pointer lists, header-slot lists, counted arrays, string lists and
 * vectors.  Block sizes are read with malloc_usable_size, which under
 * AddressSanitizer is the size that was asked for. */
#include <doctest/doctest.h>

#include <limits.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <functional>

#include "duvavev.h"
#include "../../tools/testkit.h"

static void *A = (void *)"A", *B = (void *)"B", *C = (void *)"C",
	*D = (void *)"D", *E = (void *)"E";

static size_t
slots(void *block)
{
	return malloc_usable_size(block) / sizeof(void *);
}

TEST_CASE("listlen and listremove")
{
	void *l[] = {A, B, C, NULL, E};

	CHECK(listlen(l) == 3);
	listremove(&l[1]);		/* middle */
	CHECK(l[0] == A);
	CHECK(l[1] == C);
	CHECK(l[2] == NULL);
	CHECK(l[4] == E);		/* past the terminator: untouched */
	listremove(&l[1]);		/* last entry */
	CHECK(listlen(l) == 1);
	listremove(&l[0]);		/* only entry */
	CHECK(listlen(l) == 0);
	listremove(NULL);

	void *empty[] = {NULL};
	CHECK(listlen(empty) == 0);
}

TEST_CASE("listremove on a slot that holds no entry leaves the list as it is")
{
	/* the array ends with the null slot: nothing after it may be read */
	void **one = (void **)malloc(sizeof *one);
	one[0] = NULL;
	listremove(&one[0]);
	CHECK(one[0] == NULL);
	free(one);

	/* what lies after the terminator is no entry of the list */
	void *l[] = {A, NULL, B, NULL};
	listremove(&l[1]);
	CHECK(l[0] == A);
	CHECK(l[1] == NULL);
	CHECK(l[2] == B);
	CHECK(l[3] == NULL);
}

TEST_CASE("listcopy and listncopy")
{
	void *src[] = {A, B, C, NULL};
	void *dst[5] = {E, E, E, E, E};

	CHECK(listcopy(dst, src) == dst + 3);
	CHECK(dst[0] == A);
	CHECK(dst[2] == C);
	CHECK(dst[3] == E);		/* no terminator */

	void *d2[3] = {E, E, E};
	CHECK(listncopy(d2, src, 2) == d2 + 2);
	CHECK(d2[0] == A);
	CHECK(d2[1] == B);
	CHECK(d2[2] == E);
	CHECK(listncopy(d2, src, 0) == d2);
	CHECK(listncopy(d2, src, -3) == d2);
	CHECK(d2[0] == A);
}

TEST_CASE("listnmove both directions, overlapping")
{
	SUBCASE("n > 0 copies last entry first: shifting up in place") {
		void *l[] = {A, B, C, D, NULL};

		/* move A B C up one: dst is the last destination slot */
		void **r = listnmove(&l[3], &l[0], 3);
		CHECK(r == &l[0]);
		CHECK(l[0] == A);
		CHECK(l[1] == A);
		CHECK(l[2] == B);
		CHECK(l[3] == C);
	}
	SUBCASE("n < 0 copies first entry first: shifting down in place") {
		void *l[] = {A, B, C, D, NULL};

		/* move B C D down one: src is the last source slot */
		void **r = listnmove(&l[0], &l[3], -3);
		CHECK(r == &l[3]);
		CHECK(l[0] == B);
		CHECK(l[1] == C);
		CHECK(l[2] == D);
		CHECK(l[3] == D);
	}
	SUBCASE("n of 0") {
		void *l[] = {A, NULL};

		CHECK(listnmove(l, l + 1, 0) == l);
		CHECK(l[0] == A);
	}
}

TEST_CASE("listp sizes the array exactly and keeps the header")
{
	void *two[] = {A, B};
	plist l = {NULL, 0, 1};

	l = listp(l, plist{two, 2, 0});
	CHECK(l.len == 2);
	CHECK(l.hdr == 1);
	CHECK(slots(l.items) == 3);
	CHECK(l.items[1] == A);
	CHECK(l.items[2] == B);

	/* a one-entry source */
	l = listp(l, plist{&C, 1, 0});
	CHECK(l.len == 3);
	CHECK(slots(l.items) == 4);
	CHECK(l.items[3] == C);

	/* the source's own header slots are skipped */
	void *hsrc[] = {E, D};
	l = listp(l, plist{hsrc, 1, 1});
	CHECK(l.len == 4);
	CHECK(l.items[4] == D);

	/* an empty source onto a fresh list without header */
	plist e = listp(plist{NULL, 0, 0}, plist{NULL, 0, 0});
	CHECK(e.len == 0);
	free(e.items);
	free(l.items);
}

TEST_CASE("strlistfind and strlistfind_off")
{
	char k1[] = "one", k2[] = "two", k3[] = "two";
	void *h1[] = {(void *)"header", k1, k2, k3};
	plist l1 = {h1, 3, 1};
	plist l0 = {h1 + 1, 3, 0};

	CHECK(strlistfind(l1, "two") == &h1[2]);	/* the first of two */
	CHECK(strlistfind_off(l1, "two") == 2);
	CHECK(strlistfind_off(l1, "one") == 1);
	CHECK(strlistfind_off(l1, "header") == 0);	/* header not searched */
	CHECK(strlistfind(l1, "header") == NULL);
	CHECK(strlistfind_off(l0, "one") == 0);
	CHECK(strlistfind_off(l0, "none") == -1);
	CHECK(strlistfind_off(plist{NULL, 0, 1}, "x") == 0);
	CHECK(strlistfind_off(plist{NULL, 0, 0}, "x") == -1);
}

TEST_CASE("nlistp_ keeps one spare slot")
{
	void *src[] = {A, B, C};
	void **items = NULL;
	int count = 0;

	items = nlistp_(items, &count, src, 2);
	CHECK(count == 2);
	CHECK(slots(items) == 3);
	items = nlistp_(items, &count, src + 2, 1);
	CHECK(count == 3);
	CHECK(slots(items) == 4);
	CHECK(items[0] == A);
	CHECK(items[1] == B);
	CHECK(items[2] == C);
	items = nlistp_(items, &count, NULL, 0);
	CHECK(count == 3);
	free(items);
}

TEST_CASE("counted arrays")
{
	char *a = (char *)arrp_(NULL, "hello", 5, 0);

	CHECK(arrlen(a) == 5);
	CHECK(memcmp(a, "hello", 5) == 0);
	a = (char *)arrp_(a, "abc", 3, 0);
	CHECK(arrlen(a) == 8);
	CHECK(memcmp(a, "helloabc", 8) == 0);

	/* replace with a source inside the array being replaced: the old
	 * block must outlive the copy */
	a = (char *)arrp_(a, a + 2, 4, 1);
	CHECK(arrlen(a) == 4);
	CHECK(memcmp(a, "lloa", 4) == 0);

	/* zero bytes are data like any other */
	a = (char *)arrp_(a, "\0\0", 2, 0);
	CHECK(arrlen(a) == 6);
	CHECK(a[4] == 0);

	/* arrrealloc changes room, not the count */
	a = (char *)arrrealloc(a, 100);
	CHECK(arrlen(a) == 6);
	a[99] = 'z';
	CHECK(arrfree(a) == 0);

	char *b = (char *)arrrealloc(NULL, 7);
	CHECK(arrlen(b) == 7);
	b[6] = 0;
	arrfree(b);

	b = (char *)arralloc(0);
	CHECK(arrlen(b) == 0);
	b = (char *)arrp_(b, "x", 1, 0);
	CHECK(arrlen(b) == 1);
	arrfree(b);

	CHECK(arrfree(NULL) == 0);
	CHECK(arrlen(NULL) == 0);
}

TEST_CASE("charplist_free releases strings in slots 1 to len")
{
	/* a fresh list: null array */
	charplist l = {NULL, 0};
	charplist_free(&l);

	/* an array with its header slot only */
	l.items = malloc(sizeof(char *));
	charplist_free(&l);

	/* the header slot holds no string: it must not be freed */
	char **items = (char **)malloc(3 * sizeof *items);
	items[0] = (char *)"not heap";
	items[1] = strdup("a");
	items[2] = strdup("b");
	l = charplist{items, 2};
	charplist_free(&l);
}

TEST_CASE("string vectors")
{
	char **v = NULL;

	strv_free(&v);
	CHECK(v == NULL);
	CHECK(strv_len(&v) == 0);

	char *a = strdup("a");
	CHECK(strv_add(&v, a) == a);
	CHECK(strv_len(&v) == 1);
	CHECK(v[0] == a);
	CHECK(v[1] == NULL);
	CHECK(slots(v) == 2);
	strv_add(&v, strdup("b"));
	strv_add(&v, strdup("c"));
	CHECK(strv_len(&v) == 3);
	CHECK(strcmp(v[2], "c") == 0);
	CHECK(v[3] == NULL);
	strv_free(&v);
	CHECK(v == NULL);
}

/* strv_dup_ takes the entry out of the vector and hands it back */
TEST_CASE("strv_dup_ removes the entry and returns it to the caller")
{
	char **v = NULL;
	char *s[4];

	for (int i = 0; i < 4; i++)
		s[i] = strv_add(&v, strdup("0123" + i));

	SUBCASE("middle, first, last") {
		CHECK(strv_dup_(&v, s[1]) == s[1]);
		CHECK(strv_len(&v) == 3);
		CHECK(v[0] == s[0]);
		CHECK(v[1] == s[2]);
		CHECK(v[2] == s[3]);
		CHECK(v[3] == NULL);
		CHECK(slots(v) == 4);
		free(s[1]);

		CHECK(strv_dup_(&v, s[0]) == s[0]);
		free(s[0]);
		CHECK(strv_dup_(&v, s[3]) == s[3]);
		free(s[3]);
		CHECK(strv_len(&v) == 1);
		CHECK(v[0] == s[2]);
		CHECK(v[1] == NULL);

		CHECK(strv_dup_(&v, s[2]) == s[2]);
		free(s[2]);
		CHECK(v != NULL);
		CHECK(strv_len(&v) == 0);
		strv_add(&v, strdup("again"));
		CHECK(strv_len(&v) == 1);
	}
	SUBCASE("equal text but another pointer is not the entry") {
		char other[] = "0123";

		CHECK(strv_dup_(&v, other) == other);
		CHECK(strv_len(&v) == 4);
		CHECK(strv_dup_(&v, NULL) == NULL);
		CHECK(strv_len(&v) == 4);
	}
	strv_free(&v);

	char **none = NULL;
	char x[] = "x";
	CHECK(strv_dup_(&none, x) == x);
	CHECK(none == NULL);
}

TEST_CASE("discard_callback frees through the slot")
{
	char *p = strdup("scoped");
	void *z = NULL;

	discard_callback(&p);
	CHECK(p != NULL);		/* not cleared */
	discard_callback(&z);
	{
		__attribute__((cleanup(discard_callback))) char *q = strdup("q");
		CHECK(q[0] == 'q');
	}
}

/* A size that cannot be had ends the process as running out of memory
 * does, before anything is written or read: never a block that is
 * shorter than the list it is said to hold. */
TEST_CASE("sizes past what a block can hold are reported as out of memory")
{
	static void *two[] = {A, B};
	const EndRow rows[] = {
		{"listp whose slot bytes wrap", [] {
			plist l = listp(plist{NULL, 0, 0}, plist{two, 2, 0});
			l = listp(l, plist{two, 0x3fffffff, 0});
		}, exited(1), "error: out of memory.\n"},
		{"listp past what an int counts", [] {
			plist l = listp(plist{NULL, 0, 1}, plist{two, 2, 0});
			l = listp(l, plist{two, INT_MAX - 1, 0});
		}, exited(1), "error: out of memory.\n"},
		{"nlistp_ whose slot bytes wrap", [] {
			int count = 0;
			void **items = nlistp_(NULL, &count, two, 2);
			nlistp_(items, &count, two, 0x3ffffffd);
		}, exited(1), "error: out of memory.\n"},
		{"arralloc whose block size wraps", [] {
			arralloc(-4);
		}, exited(1), "error: out of memory.\n"},
		{"arrp_ past what the count holds", [] {
			void *a = arrp_(NULL, "hello", 5, 0);
			arrp_(a, "x", INT_MAX - 2, 0);
		}, exited(1), "error: out of memory.\n"},
		{"arrp_ replacing, past what the count holds", [] {
			arrp_(NULL, "x", INT_MAX, 1);
		}, exited(1), "error: out of memory.\n"},
		/* the harness itself: a call that fits ends normally */
		{"listp that fits", [] {
			free(listp(plist{NULL, 0, 1}, plist{two, 2, 0}).items);
		}, exited(0), ""},
	};
	check_ends(rows);
}
