/* Separator escape codecs: the worked examples, round trips over seeded
 * random lists and byte strings, and the decoders over random bytes. */
#include <doctest/doctest.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "duvavev.h"

typedef std::vector<std::string> Strs;

/* a list laid out with hdr unused slots in front */
struct Items {
	std::vector<std::string> store;
	std::vector<char *> v;

	Items(const Strs &s, int hdr) : store(s)
	{
		v.assign(hdr, (char *)"header slot");
		for (std::string &x : store)
			v.push_back(&x[0]);
	}
	char *const *data() const { return v.data(); }
};

static Strs
from_charplist(charplist l)
{
	Strs r;

	for (int i = 1; i <= l.len; i++) {
		REQUIRE(((char **)l.items)[i] != NULL);
		r.push_back(((char **)l.items)[i]);
	}
	charplist_free(&l);
	return r;
}

static Strs
from_plist(plist l)
{
	Strs r;

	CHECK(l.hdr == 0);
	for (int i = 0; i < l.len; i++) {
		REQUIRE(l.items[i] != NULL);
		r.push_back((char *)l.items[i]);
		free(l.items[i]);
	}
	free(l.items);
	return r;
}

static std::string
char_esc(const Strs &s, char sep)
{
	Items it(s, 1);

	return char_sep_escape(it.data(), s.size(), sep);
}

static std::string
carrot_esc(const Strs &s)
{
	Items it(s, 0);

	return carrot_sep_escape(it.data(), s.size());
}

static std::string
sp_esc(const Strs &s)
{
	Items it(s, 1);

	return sp_sep_escape(it.data(), s.size());
}

static std::string
chars_esc(const std::string &in, const char *plain, const char *coded,
	char mode)
{
	char *r = chars_escape(in.data(), in.size(), plain, coded, mode);
	std::string s = r;

	free(r);
	return s;
}

TEST_CASE("char_sep codec: examples")
{
	CHECK(char_esc({"a;b", "c"}, ';') == "a\\;b;c");
	CHECK(from_charplist(char_sep_unescape("a\\;b;c", ';')) ==
		Strs{"a;b", "c"});

	static const struct {
		const char *text;
		Strs fields;
	} cases[] = {
		{"a;;b", {"a", "", "b"}},
		{"a;", {"a"}},		/* an empty last field is dropped */
		{";", {""}},
		{"", {""}},
		{";;", {"", ""}},
		{"x/;y", {"x", "y"}},
		{"x\\/;y", {"x\\", "y"}},
		{"a/b\\c", {"a/b\\c"}},
		{"end\\", {"end\\"}},
		{"end/", {"end"}},
		{"\\\\;", {"\\;"}},
		{"/\\;x", {"/;x"}},
	};
	for (const auto &c : cases) {
		CAPTURE(c.text);
		CHECK(from_charplist(char_sep_unescape(c.text, ';')) == c.fields);
	}

	CHECK(char_esc({"a\\"}, ';') == "a\\/");
	CHECK(char_esc({"dir/", "b"}, ';') == "dir//;b");
	CHECK(char_esc({}, ';') == "");
	CHECK(char_esc({"", ""}, '\t') == "\t");

	/* the previous result is released by the next call (the sanitizer
	 * sees a leak or a double free otherwise) */
	const char *first = char_sep_escape(NULL, 0, ';');
	CHECK(*first == 0);
}

TEST_CASE("carrot_sep codec: examples")
{
	CHECK(carrot_esc({"x", "y<"}) == "<x><y\\<>");
	CHECK(carrot_esc({"a\\", ">"}) == "<a\\/><\\>>");
	CHECK(carrot_esc({""}) == "<>");
	CHECK(carrot_esc({}) == "");
	char *with_null[] = {(char *)"a", NULL};
	CHECK(std::string(carrot_sep_escape(with_null, 2)) == "<a><(null)>");

	static const struct {
		const char *text;
		Strs pieces;
	} cases[] = {
		{" a b <c d> ", {"ab", "c d"}},
		{"<>", {""}},
		{"", {""}},
		{"   ", {""}},
		{"<x><y\\<>", {"x", "y<"}},
		{"<a\\/><\\>>", {"a\\", ">"}},
		{"<a<b>", {"a", "b"}},		/* "<" closes a quoted piece too */
		{"<unclosed \t", {"unclosed \t"}},
		{"a>b", {"a", "b"}},
		{"<>\n<>", {"", ""}},
		{"x\\", {"x\\"}},
		{"<x/", {"x"}},
	};
	for (const auto &c : cases) {
		CAPTURE(c.text);
		CHECK(from_plist(carrot_sep_unescape(c.text)) == c.pieces);
	}
}

TEST_CASE("sp_sep codec: examples")
{
	CHECK(sp_esc({"a b", "", "it's"}) == "a' 'b '' it\\'s");
	CHECK(from_charplist(sp_sep_unescape("a' 'b '' it\\'s")) ==
		Strs{"a b", "", "it's"});
	CHECK(sp_esc({}) == "");
	CHECK(sp_esc({"a\\ b"}) == "a\\/' 'b");	/* marker before the quote */
	CHECK(sp_esc({"x/", "y\\"}) == "x/ y\\");	/* no marker needed */

	static const struct {
		const char *text;
		Strs words;
	} cases[] = {
		{"   ", {}},
		{"", {}},
		{"  a   b  ", {"a", "b"}},
		{"''", {""}},
		{"'' ''", {"", ""}},
		{"a'b", {"ab"}},		/* a stray quote goes */
		{"x\\ y", {"x\\", "y"}},	/* a backslash before a space stays */
		{"x/ y", {"x/", "y"}},
		{"end\\", {"end\\"}},
		{"' ", {" "}},
		{"'", {}},
		{"a\\/' 'b", {"a\\ b"}},
	};
	for (const auto &c : cases) {
		CAPTURE(c.text);
		CHECK(from_charplist(sp_sep_unescape(c.text)) == c.words);
	}
}

TEST_CASE("chars codec: examples")
{
	int len;
	char *r;

	/* mode 1: LF becomes backslash n, a plain n is left alone */
	CHECK(chars_esc("a\nn\tb", "\n\t", "nt", 1) == "a\\nn\\tb");
	len = 0;
	r = chars_unescape("a\\nn\\tb", &len, "\n\t", "nt", 1);
	CHECK(len == 5);
	CHECK(std::string(r, len) == "a\nn\tb");
	free(r);

	/* mode 0: space becomes underscore, an underscore is escaped */
	CHECK(chars_esc("a b_c", " ", "_", 0) == "a_b\\_c");
	r = chars_unescape("a_b\\_c", NULL, " ", "_", 0);
	CHECK(std::string(r) == "a b_c");
	free(r);

	/* end markers after a slash or backslash */
	CHECK(chars_esc("\\ ", " ", "_", 0) == "\\/_");
	CHECK(chars_esc("\\n", "\n", "n", 1) == "\\/n");

	/* the input length on entry; the byte length on return */
	len = 3;
	r = chars_unescape("a\\nIGNORED", &len, "\n", "n", 1);
	CHECK(len == 2);
	CHECK(std::string(r, len) == "a\n");
	free(r);
	len = 2;
	r = chars_unescape("a\\nIGNORED", &len, "\n", "n", 1);
	CHECK(len == 2);
	CHECK(std::string(r, len) == "a\\");	/* a pending backslash stays */
	free(r);
	len = -1;
	r = chars_unescape("", &len, "\n", "n", 1);
	CHECK(len == 0);
	CHECK(*r == 0);
	free(r);

	/* no tables: nothing changes */
	CHECK(chars_esc("a\\b/", NULL, NULL, 0) == "a\\b/");

	/* a zero byte in the counted input stays a zero byte */
	std::string z("a\0b", 3);
	r = chars_escape(z.data(), 3, "\n", "n", 0);
	CHECK(memcmp(r, "a\0b", 4) == 0);
	free(r);
}

/* ---- round trips ---- */

static unsigned seed = 20240611;

static int
rnd(int n)
{
	return rand_r(&seed) % n;
}

static std::string
rand_str(const char *alpha, int maxlen)
{
	std::string s;
	int n = rnd(maxlen + 1), k = strlen(alpha);

	/* now and then made only of the special bytes */
	if (rnd(8) == 0)
		k = 2;
	for (int i = 0; i < n; i++)
		s += alpha[rnd(k)];
	return s;
}

static Strs
rand_list(const char *alpha, int maxn)
{
	Strs v;
	int n = rnd(maxn + 1);

	for (int i = 0; i < n; i++)
		v.push_back(rand_str(alpha, 6));
	return v;
}

TEST_CASE("char_sep round trip, and cut_esc reads every field")
{
	for (char sep : {';', '\t', ' ', 'a'}) {
		char alpha[] = {sep, '/', '\\', 'a', 'b', '<', ' ', 0};
		for (int t = 0; t < 3000; t++) {
			Strs in = rand_list(alpha, 5);
			std::string text = char_esc(in, sep);
			CAPTURE(text);

			/* every field, the empty last one included */
			for (size_t i = 0; i < in.size(); i++) {
				char *f = cut_esc(text.c_str(), i + 1, sep);
				REQUIRE(f != NULL);
				CHECK(std::string(f) == in[i]);
				free(f);
			}

			/* the list: an empty last field after a separator is
			 * not read back, and no list reads back as one empty
			 * field */
			Strs want = in;
			if (want.size() > 1 && want.back().empty())
				want.pop_back();
			if (want.empty())
				want.push_back("");
			REQUIRE(from_charplist(char_sep_unescape(text.c_str(),
				sep)) == want);
		}
	}
}

TEST_CASE("carrot_sep round trip")
{
	static const char alpha[] = "<>/\\a \t\n";

	for (int t = 0; t < 3000; t++) {
		Strs in = rand_list(alpha, 5);
		std::string text = carrot_esc(in);
		CAPTURE(text);
		Strs want = in.empty() ? Strs{""} : in;
		REQUIRE(from_plist(carrot_sep_unescape(text.c_str())) == want);
	}
}

TEST_CASE("sp_sep round trip")
{
	static const char alpha[] = " '/\\ab\t";

	for (int t = 0; t < 4000; t++) {
		Strs in = rand_list(alpha, 5);
		std::string text = sp_esc(in);
		CAPTURE(text);
		REQUIRE(from_charplist(sp_sep_unescape(text.c_str())) == in);
	}
}

TEST_CASE("chars round trip, zero bytes included")
{
	static const struct {
		const char *plain, *coded;
	} tables[] = {
		{"\n\t", "nt"},
		{" ", "_"},
		{"\n\r\t ", "nrt_"},
		{"", ""},
		{"ab", NULL},		/* each byte its own code */
	};
	static const char alpha[] = "/\\\n\t nt_rab\rx";

	for (const auto &tb : tables) {
		for (char mode = 0; mode <= 1; mode++) {
			for (int t = 0; t < 1500; t++) {
				std::string in;
				int n = rnd(10);
				for (int i = 0; i < n; i++)
					in += rnd(10) ? alpha[rnd(sizeof alpha - 1)]
						      : rnd(2) ? 0 : (char)rnd(256);
				char *e = chars_escape(in.data(), in.size(),
					tb.plain, tb.coded, mode);
				/* The escape of a zero byte holds a zero byte
				 * and the length is not returned: the block
				 * is sized exactly, which the sanitizer's
				 * allocator reports. */
				int len = malloc_usable_size(e) - 1;
				REQUIRE(e[len] == 0);
				if (len == 0)
					len = -1;
				char *d = chars_unescape(e, &len, tb.plain,
					tb.coded, mode);
				CAPTURE(in);
				CAPTURE(mode);
				REQUIRE(std::string(d, len) == in);
				free(e);
				free(d);
			}
		}
	}
}

/* ---- decoders over random bytes ---- */

static size_t
longest(const Strs &v)
{
	size_t m = 0;

	for (const std::string &s : v)
		m = s.size() > m ? s.size() : m;
	return m;
}

TEST_CASE("decoders accept any text")
{
	static const char special[] = "/\\;<> '\t\n_n";

	for (int t = 0; t < 5000; t++) {
		std::string text;
		int n = rnd(40);
		for (int i = 0; i < n; i++) {
			char c = rnd(2) ? special[rnd(sizeof special - 1)]
					: (char)(1 + rnd(255));
			text += c;
		}
		const char *s = text.c_str();
		CAPTURE(text);

		Strs f = from_charplist(char_sep_unescape(s, ';'));
		CHECK(f.size() >= 1);
		CHECK(longest(f) <= text.size());
		f = from_plist(carrot_sep_unescape(s));
		CHECK(f.size() >= 1);
		CHECK(longest(f) <= text.size());
		f = from_charplist(sp_sep_unescape(s));
		CHECK(longest(f) <= text.size());
		for (char mode = 0; mode <= 1; mode++) {
			int len = text.size();
			char *d = chars_unescape(s, &len, "\n ", "n_", mode);
			CHECK(len <= (int)text.size());
			free(d);
		}
	}
}
