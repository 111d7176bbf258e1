/* Directory listing: natural order, its consistency as a sort order, and
 * listings of real directories with "sort.fm" and "follow.fm" files. */
#include <doctest/doctest.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "varok.h"
#include "../../tools/testkit.h"

// Only the sign of a comparison result is checked, so results of 17 and 1 both count as 1.
static int
sign(int v)
{
	return (v > 0) - (v < 0);
}

// qsort passes pointers to the array elements, and the elements are themselves char pointers, so
// each argument is dereferenced once before the names are compared.
static int
cmpnames(const void *a, const void *b)
{
	return strverscmp2(*(const char *const *)a, *(const char *const *)b);
}

/* the names of path's listing in its order, and their keys ("(none)"
 * for an entry without one) */
static std::vector<std::string>
listing(const char *path, std::vector<std::string> *keys = nullptr)
{
	std::vector<std::string> names;
	DirEntry *d = opendir2(path);

	// d stays the head of the listing for closedir2 while e walks it. A first entry without a name
	// means an empty listing. Names and keys are copied into strings before closedir2 is called.
	for (DirEntry *e = d->name ? d : nullptr; e; e = readdir2(e)) {
		names.push_back(e->name);
		if (keys)
			keys->push_back(e->sortname ? e->sortname : "(none)");
	}
	closedir2(d);
	return names;
}

TEST_CASE("strverscmp2 compares word by word, then whole names")
{
	// Each pair is listed once; the loop also compares it swapped and expects the opposite sign.
	static const struct {
		const char *a, *b;
		int want;
	} cases[] = {
		{ "a-b", "a_b", -1 },		/* equal words, hyphen first */
		{ "img08", "img7", -1 },	/* octal 08 stops at the 8 */
		{ "img60", "img7", 1 },
		{ "010", "9", -1 },		/* octal 10 is eight */
		{ "0x1a", "0x19", -1 },		/* 1 < 19: never read as hex */
		{ ".", "..", -1 },
		{ "..", "0", -1 },		/* no word before any word */
		{ "-", "a", -1 },
		{ "", ".", -1 },
		{ "x", "x1", -1 },		/* fewer words first */
		{ "2", "a", -1 },		/* digits before letters */
		{ "b", "10", 1 },
		{ "abc", "ABD", -1 },		/* letters compare case-blind */
		{ "File10", "file10", -1 },	/* then upper case first */
		{ "file9", "File10", -1 },
		{ "a", "B", -1 },
		{ "a1b", "a1b", 0 },
		{ "a\xc3\xa9" "b", "a b", 1 },	/* bytes >= 0x80 separate words */
		{ "a\xc3\xa9" "c", "a b", 1 },
		{ "\xff" "a", "b", -1 },
		/* words longer than the small copy buffer */
		{ "x" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
		  "x" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", -1 },
		{ "n0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000003",
		  "n2", 1 },
	};

	for (const auto &c : cases) {
		std::string a = c.a, b = c.b;

		CAPTURE(a);
		CAPTURE(b);
		CHECK(sign(strverscmp2(c.a, c.b)) == c.want);
		CHECK(sign(strverscmp2(c.b, c.a)) == -c.want);
	}
}

TEST_CASE("natural order of a list of names")
{
	const char *names[] = { "file9", "file10", "File10", "a", "B", "10", "x", "x1" };
	// "10" leads because digits sort before letters. File10 and file10 are equal word by word when
	// case is ignored, so the whole names decide and upper case goes first.
	const char *want[] = { "10", "a", "B", "file9", "File10", "file10", "x", "x1" };

	qsort(names, 8, sizeof names[0], cmpnames);
	for (int i = 0; i < 8; i++)
		CHECK(std::string(names[i]) == want[i]);
}

/* short names from a small alphabet, so that equal words, equal numbers
 * in different spellings and separator-only names come up often */
static std::string
randname(uint32_t *state)
{
	static const char alpha[] = "aAbB0189-_. \x80\xe9";
	std::string s;
	int n;

	*state = *state * 1103515245u + 12345u;
	// The length is 0 to 5, so empty names occur too. The shift drops the low bits of the
	// generator, which repeat after short periods.
	n = (int)((*state >> 16) % 6);
	for (int i = 0; i < n; i++) {
		*state = *state * 1103515245u + 12345u;
		// Subtracting 1 leaves out the terminating NUL, which would otherwise cut a name short
		// when it is read through c_str().
		s += alpha[(*state >> 16) % (sizeof alpha - 1)];
	}
	return s;
}

static size_t
randpick(uint32_t *state, size_t n)
{
	*state = *state * 1103515245u + 12345u;
	return (*state >> 8) % n;
}

TEST_CASE("strverscmp2 is a consistent order for qsort")
{
	// A fixed seed gives the same 400 names on each run. doctest runs the body again for each
	// subcase, so each one starts from the same names and state.
	uint32_t state = 77;
	std::vector<std::string> v;

	for (int i = 0; i < 400; i++)
		v.push_back(randname(&state));

	SUBCASE("reflexive and antisymmetric")
	{
		for (size_t i = 0; i < v.size(); i++) {
			CHECK(strverscmp2(v[i].c_str(), v[i].c_str()) == 0);
			for (size_t j = 0; j < v.size(); j++) {
				int ab = sign(strverscmp2(v[i].c_str(), v[j].c_str()));
				int ba = sign(strverscmp2(v[j].c_str(), v[i].c_str()));

				if (ab != -ba) {
					CAPTURE(v[i]);
					CAPTURE(v[j]);
					FAIL_CHECK("not antisymmetric");
				}
			}
		}
	}
	SUBCASE("transitive on random triples")
	{
		for (int n = 0; n < 100000; n++) {
			const std::string &a = v[randpick(&state, v.size())];
			const std::string &b = v[randpick(&state, v.size())];
			const std::string &c = v[randpick(&state, v.size())];
			int ab = strverscmp2(a.c_str(), b.c_str());
			int bc = strverscmp2(b.c_str(), c.c_str());
			int ac = strverscmp2(a.c_str(), c.c_str());

			// Both halves are needed for ties: if ab and bc are 0, ac must be 0 as well, and a
			// positive ac fails the first half, a negative one the second.
			if ((ab <= 0 && bc <= 0 && ac > 0) ||
			    (ab >= 0 && bc >= 0 && ac < 0)) {
				CAPTURE(a);
				CAPTURE(b);
				CAPTURE(c);
				FAIL_CHECK("not transitive");
			}
		}
	}
	SUBCASE("a sorted array is in order for every pair")
	{
		std::vector<const char *> p;

		for (const auto &s : v)
			p.push_back(s.c_str());
		// The pointers refer to the strings in v, so v must not change while p is in use. The
		// loops compare all pairs, because an intransitive order could pass a check of neighbours
		// alone.
		qsort(p.data(), p.size(), sizeof p[0], cmpnames);
		for (size_t i = 0; i < p.size(); i++)
			for (size_t j = i + 1; j < p.size(); j++)
				if (strverscmp2(p[i], p[j]) > 0) {
					std::string a = p[i], b = p[j];

					CAPTURE(a);
					CAPTURE(b);
					FAIL_CHECK("sorted array out of order");
				}
	}
}

TEST_CASE("listing without control files is in natural order")
{
	ScratchDir t("dirlist_test.");
	const char *names[] = { "file9", "file10", "File10", "a", "B", "10", "x", "x1" };

	for (const char *n : names)
		t.file(n);
	CHECK(listing(t.path.c_str()) == std::vector<std::string>{
	    ".", "..", "10", "a", "B", "file9", "File10", "file10", "x", "x1" });
}

TEST_CASE("listing of a directory that cannot be opened is empty")
{
	ScratchDir t("dirlist_test.");
	std::string f = std::string(t.path) + "/plain";

	// plain is an existing file, not a directory. Both paths must yield a non-null list whose
	// first entry has no name, and that list still goes to closedir2.
	t.file("plain");
	for (std::string p : { std::string(t.path) + "/missing", f }) {
		DirEntry *d = opendir2(p.c_str());

		REQUIRE(d);
		CHECK(d[0].name == nullptr);
		closedir2(d);
	}
}

TEST_CASE("sort.fm gives names their keys")
{
	ScratchDir t("dirlist_test.");
	const char *files[] = { "zeta", "2", "alpha", "beta", "gamma", "delta",
	    "tab\tname", "omega" };

	for (const char *n : files)
		t.file(n);
	t.file("sort.fm",
	    "001\tzeta\n"
	    "a line without a tab\n"
	    "z\tbeta\n"
	    "a\tbeta\n"			/* a second key for beta: not used */
	    "0\tgamma\r\n"		/* names "gamma\r", no such file */
	    "omega\r\tomega\n"		/* the CR stays in the key */
	    "k\ttab\tname\n"		/* the name holds the second TAB */
	    "q\t\n"
	    "\talpha\n"			/* an empty key: before every name */
	    "m\tdelta");		/* last line without a newline */

	std::vector<std::string> keys;
	// The key takes the place of the name in the comparison: zeta sorts as 001 and comes before 2,
	// beta sorts as z and comes last. Entries without a key sort by name among them, so gamma
	// stands before the key k.
	std::vector<std::string> names = listing(t.path.c_str(), &keys);

	CHECK(names == std::vector<std::string>{
	    "alpha", ".", "..", "zeta", "2", "gamma", "tab\tname",
	    "delta", "omega", "sort.fm", "beta" });
	CHECK(keys == std::vector<std::string>{
	    "", "(none)", "(none)", "001", "(none)", "(none)", "k",
	    "m", "omega\r", "(none)", "z" });
}

TEST_CASE("sort.fm that cannot be read gives no keys")
{
	ScratchDir t("dirlist_test.");

	t.file("b");
	t.file("a");
	// A directory of that name cannot be read as a file, yet it is listed like any other entry.
	t.dir("sort.fm");
	CHECK(listing(t.path.c_str()) == std::vector<std::string>{
	    ".", "..", "a", "b", "sort.fm" });
}

TEST_CASE("getsortname takes the first entry of a name")
{
	char n1[] = "f", k1[] = "one", n2[] = "f", k2[] = "two", n3[] = "g";
	// The entry with a null name ends the table. g has an entry but a null key, so it gives null
	// just as the unlisted h does.
	DirEntry table[] = {
		{ n1, k1 }, { n2, k2 }, { n3, nullptr }, { nullptr, nullptr },
	};
	char *k = getsortname(table, "f");

	REQUIRE(k);
	CHECK(std::string(k) == "one");
	CHECK(k != k1);			/* a copy of its own */
	free(k);
	CHECK(getsortname(table, "g") == nullptr);
	CHECK(getsortname(table, "h") == nullptr);
	CHECK(getsortname(table, "") == nullptr);
}

TEST_CASE("follow.fm lines are the follow list")
{
	ScratchDir t("dirlist_test.");

	t.file("follow.fm", "alpha\nbeta\r\n\ngamma\nalpha\nlast");

	FollowList f = openfollow(t.path.c_str());
	std::vector<std::string> items(f.items, f.items + f.count);

	// No line is dropped: an empty line, a repeated name and a last line without a newline are
	// each an item, which makes six.
	CHECK(items == std::vector<std::string>{
	    "alpha", "beta\r", "", "gamma", "alpha", "last" });

	static const struct {
		const char *name;
		int count, want;
	} cases[] = {
		{ "alpha", 6, 1 },
		{ "last", 6, 1 },
		{ "", 6, 1 },
		{ "beta", 6, 0 },	/* the CR is part of the item */
		{ "beta\r", 6, 1 },
		{ "zeta", 6, 0 },
		{ "gamma", 3, 0 },	/* only the first count items */
		{ "gamma", 4, 1 },
		{ "alpha", 0, 0 },
	};
	for (const auto &c : cases) {
		std::string name = c.name;

		CAPTURE(name);
		CAPTURE(c.count);
		// count limits the search: gamma is the item at index 3, so it is found with a count of 4
		// and not with 3.
		CHECK(dofollow(f.items, c.count, c.name) == c.want);
	}

	closefollow(&f);
	CHECK(f.count == 0);
	CHECK(f.items == nullptr);
}

TEST_CASE("missing or unreadable follow.fm gives an empty list")
{
	ScratchDir t("dirlist_test.");
	std::string sub = std::string(t.path) + "/sub";

	t.dir("sub");
	t.dir("sub/follow.fm");
	for (const std::string &p : { std::string(t.path), sub }) {
		FollowList f = openfollow(p.c_str());

		CHECK(f.count == 0);
		CHECK(dofollow(f.items, f.count, "x") == 0);
		closefollow(&f);
	}
}

TEST_CASE("path helpers")
{
	static const struct {
		const char *path, *base;
	} bn[] = {
		{ "dir/sub/name", "name" },
		{ "name", "name" },
		{ "dir/", "" },
		{ "/", "" },
		{ "", "" },
		{ "/abs", "abs" },
	};
	for (const auto &c : bn) {
		std::string path = c.path;

		CAPTURE(path);
		CHECK(std::string(file_bn(c.path)) == c.base);
		// The result points into the path itself, not to a copy. For "dir/" it is path + 4, the
		// terminating NUL, which is why the upper bound is inclusive.
		CHECK(file_bn(c.path) >= c.path);
		CHECK(file_bn(c.path) <= c.path + strlen(c.path));
	}

	static const struct {
		const char *dir, *name, *want;
	} ap[] = {
		{ "a", "b", "a/b" },
		{ "/", "b", "//b" },
		{ "", "b", "/b" },
		{ "a/", "", "a//" },
	};
	// add_path puts a slash between the parts without looking at what is there, so "/" and "b"
	// give "//b". The caller frees the result.
	for (const auto &c : ap) {
		char *p = add_path(c.dir, c.name);

		CHECK(std::string(p) == c.want);
		free(p);
	}

	// This is an array and not a pointer to a literal, as tolower_s writes into the string. The
	// two bytes at the end stay as they are.
	char s[] = "MiXeD 09-\xc3\x9c";

	tolower_s(s);
	CHECK(std::string(s) == "mixed 09-\xc3\x9c");
}
