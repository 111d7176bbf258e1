/* Field cutting: plain and escaped fields, texts in pieces, key/value
 * lists. */
#include <doctest/doctest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "duvavev.h"

/* a result as text, "(null)" for null; frees it */
static std::string
take(char *s)
{
	std::string r = s ? s : "(null)";

	free(s);
	return r;
}

TEST_CASE("cut")
{
	static const struct {
		const char *text;
		int n;
		const char *want;
	} cases[] = {
		{"a\tb\tc", 1, "a"},
		{"a\tb\tc", 2, "b"},
		{"a\tb\tc", 3, "c"},
		{"a\tb\tc", 4, "(null)"},
		{"a\tb\tc", 0, "(null)"},
		{"a\tb\tc", -1, "(null)"},
		{"", 1, ""},
		{"", 2, "(null)"},
		{"a\tb\t", 3, ""},
		{"\t\t", 2, ""},
		{"\t\t", 3, ""},
		{"\t\t", 4, "(null)"},
		{"no sep", 1, "no sep"},
		{"a\\\tb", 2, "b"},		/* no escaping here */
	};

	for (const auto &c : cases) {
		CAPTURE(c.text);
		CAPTURE(c.n);
		CHECK(take(cut(c.text, c.n, '\t')) == c.want);
	}
}

TEST_CASE("cut_esc")
{
	static const struct {
		const char *text;
		int n;
		const char *want;
	} cases[] = {
		{"a\\;b;c", 1, "a;b"},
		{"a\\;b;c", 2, "c"},
		{"a\\;b;c", 3, "(null)"},
		{"x/;y", 1, "x"},		/* end marker removed */
		{"x/;y", 2, "y"},
		{"x\\/;y", 1, "x\\"},
		{"x\\/;y", 2, "y"},
		{"ab\\", 1, "ab\\"},		/* final backslash stays */
		{"a/b\\c", 1, "a/b\\c"},	/* mid-field: themselves */
		{"a//b", 1, "a//b"},
		{"a\\\\;b", 1, "a\\;b"},	/* backslash, escaped ; */
		{"a\\\\;b", 2, "(null)"},
		{"a//", 1, "a/"},
		{"a/", 1, "a"},
		{"/", 1, ""},
		{"\\", 1, "\\"},
		{"", 1, ""},
		{"", 2, "(null)"},
		{";", 1, ""},
		{";", 2, ""},
		{"a;", 2, ""},
		{";;x", 3, "x"},
		{"a;b", 0, "(null)"},
		{"\\;", 1, ";"},
		{"\\;\\;", 1, ";;"},
		{"a/\\;b", 1, "a/;b"},		/* slash written, backslash dropped */
	};

	for (const auto &c : cases) {
		CAPTURE(c.text);
		CAPTURE(c.n);
		CHECK(take(cut_esc(c.text, c.n, ';')) == c.want);
	}
}

/* a text in pieces: entries 1 to k, slot 0 unused */
struct Cat {
	std::vector<std::string> store;
	std::vector<char *> pieces;
	std::vector<int> ends;

	explicit Cat(const std::vector<std::string> &parts)
	    : store(parts)
	{
		int off = 0;

		pieces.push_back(NULL);
		ends.push_back(-12345);	/* header slot: never read */
		for (std::string &s : store) {
			pieces.push_back(&s[0]);
			off += s.size();
			ends.push_back(off);
		}
	}
	int k() const { return (int)store.size(); }
};

static std::string
get(const Cat &c, int pos, int n)
{
	std::string out(n, '?');

	catstr_get(c.pieces.data(), c.k(), c.ends.data(), c.k(), pos, n,
		&out[0]);
	return out;
}

TEST_CASE("catstr_get")
{
	Cat c({"ab", "", "cd"});
	static const std::string Z(1, '\0');

	static const struct {
		int pos, n;
		std::string want;
	} cases[] = {
		{1, 3, "bcd"},
		{0, 4, "abcd"},
		{4, 2, Z + Z},
		{2, 1, "c"},
		{3, 3, "d" + Z + Z},
		{-2, 4, Z + Z + "ab"},
		{-3, 1, Z},
		{0, 0, ""},
		{1000, 1, Z},
	};
	for (const auto &t : cases) {
		CAPTURE(t.pos);
		CHECK(get(c, t.pos, t.n) == t.want);
	}

	/* negative offsets never read before the first piece: it lies inside
	 * a bigger buffer whose leading bytes must not show */
	char buf[] = "XXXXab";
	char *pieces[] = {NULL, buf + 4, (char *)"cd"};
	int ends[] = {0, 2, 4};
	char out[8];
	catstr_get(pieces, 2, ends, 2, -4, 8, out);
	CHECK(std::string(out, 8) == Z + Z + Z + Z + "abcd");

	/* no pieces at all, and leading empty pieces */
	catstr_get(pieces, 0, ends, 0, 0, 2, out);
	CHECK(std::string(out, 2) == Z + Z);
	Cat e({"", "", "xy", ""});
	CHECK(get(e, -1, 4) == Z + "xy" + Z);
}

static std::vector<std::string>
split_random(const std::string &s, unsigned *seed)
{
	std::vector<std::string> v;
	size_t i = 0;

	while (i < s.size()) {
		size_t k = rand_r(seed) % 4;	/* empty pieces too */
		v.push_back(s.substr(i, k));
		i += k;
	}
	if (rand_r(seed) % 2)
		v.push_back("");
	return v;
}

static std::string
esc2(const Cat &a, const Cat &b, int n, char sep, std::string *second)
{
	char *o2 = (char *)"unset";
	char *o = cut_esc2(a.pieces.data(), a.k(), a.ends.data(), a.k(),
		b.pieces.data(), b.k(), b.ends.data(), b.k(), n, sep, &o2);

	if (!o)
		CHECK(o2 == NULL);
	*second = take(o2);
	return take(o);
}

TEST_CASE("cut_esc2")
{
	std::string s2;

	/* the listed cases */
	Cat a({"a\\;", "b;c"});
	CHECK(esc2(a, a, 1, ';', &s2) == "a;b");
	CHECK(s2 == "a;b");
	Cat x({"xxxxx", "x"});
	CHECK(esc2(a, x, 1, ';', &s2) == "a;b");
	CHECK(s2 == "xxx");
	CHECK(esc2(a, x, 2, ';', &s2) == "c");
	CHECK(s2 == "x");
	CHECK(esc2(a, x, 3, ';', &s2) == "(null)");
	CHECK(s2 == "(null)");
	CHECK(esc2(a, x, 0, ';', &s2) == "(null)");

	/* the B bytes follow their A bytes: the B byte of a dropped
	 * backslash or end marker goes with it */
	Cat a2({"p\\;q/;r\\"});
	Cat b2({"0123456789"});
	CHECK(esc2(a2, b2, 1, ';', &s2) == "p;q");
	CHECK(s2 == "023");
	CHECK(esc2(a2, b2, 2, ';', &s2) == "r\\");
	CHECK(s2 == "67");

	/* B shorter than A: zero bytes add nothing */
	Cat shortb({"01"});
	CHECK(esc2(a2, shortb, 1, ';', &s2) == "p;q");
	CHECK(s2 == "0");

	/* A ends at its first zero byte */
	Cat z({std::string("a;b\0;c", 6)});
	CHECK(esc2(z, z, 2, ';', &s2) == "b");
	CHECK(esc2(z, z, 3, ';', &s2) == "(null)");

	/* random texts in random pieces agree with cut_esc on the whole
	 * text, and with B equal to A give the field twice */
	static const char alpha[] = "ab;/\\";
	unsigned seed = 12345;
	for (int t = 0; t < 3000; t++) {
		std::string s;
		int len = rand_r(&seed) % 12;
		for (int i = 0; i < len; i++)
			s += alpha[rand_r(&seed) % 5];
		Cat ca(split_random(s, &seed)), cb(split_random(s, &seed));
		int n = rand_r(&seed) % 5;
		CAPTURE(s);
		CAPTURE(n);
		std::string want = take(cut_esc(s.c_str(), n, ';'));
		REQUIRE(esc2(ca, cb, n, ';', &s2) == want);
		REQUIRE(s2 == want);
	}
}

TEST_CASE("pair_get and pair_getp")
{
	pairlist l = {NULL, 0};
	char created = 7;
	char key[] = "alpha";

	CHECK(pair_get(&l, "alpha", 0, &created) == 0);
	CHECK(created == 0);
	CHECK(l.len == 0);
	CHECK(pair_get(&l, key, 1, &created) == 1);
	CHECK(created == 1);
	CHECK(l.len == 1);
	key[0] = 'X';			/* the list holds its own copy */
	CHECK(pair_get(&l, "alpha", 1, &created) == 1);
	CHECK(created == 0);
	CHECK(pair_get(&l, "beta", 1, NULL) == 2);
	CHECK(pair_get(&l, "gamma", 1, NULL) == 3);
	CHECK(pair_get(&l, "beta", 0, NULL) == 2);

	pair_entry *e = pair_getp(&l, "gamma", 0, &created);
	REQUIRE(e != NULL);
	CHECK(e == (pair_entry *)l.items + 3);
	CHECK(std::string(e->key) == "gamma");
	CHECK(e->value == NULL);
	e->value = (void *)"v";
	CHECK(pair_getp(&l, "gamma", 0, NULL)->value == (void *)"v");
	CHECK(pair_getp(&l, "delta", 0, &created) == NULL);
	CHECK(created == 0);
	e = pair_getp(&l, "delta", 1, &created);
	CHECK(created == 1);
	CHECK(e == (pair_entry *)l.items + 4);
	CHECK(l.len == 4);

	for (int i = 1; i <= l.len; i++)
		free(((pair_entry *)l.items)[i].key);
	free(l.items);
}
