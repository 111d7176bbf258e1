/* String building and quoting.  Block sizes are checked with
 * malloc_usable_size (exact under AddressSanitizer); owned static results
 * are checked for release by the leak checker at exit. */
#include <doctest/doctest.h>

#include <limits.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "duvavev.h"
#include "../../tools/testkit.h"

TEST_CASE("strp_c")
{
	// A null block starts the string: two bytes, the character and its terminator, and each
	// nonzero character after that adds one.
	char *s = strp_c(NULL, 'x');

	CHECK(std::string(s) == "x");
	CHECK(malloc_usable_size(s) == 2);
	s = strp_c(s, 'y');
	CHECK(std::string(s) == "xy");
	CHECK(malloc_usable_size(s) == 3);
	// std::string stops at the first zero, so this check cannot show whether the block grew; the
	// 'z' appended next proves that new text goes on right after "xy".
	s = strp_c(s, 0);		/* text unchanged */
	CHECK(std::string(s) == "xy");
	s = strp_c(s, 'z');
	CHECK(std::string(s) == "xyz");
	free(s);
}

TEST_CASE("strp_n copies at most n bytes and zero-fills")
{
	// The expected size follows n, not the bytes copied: "ab" with "x" and n of 3 needs 2 + 3 + 1
	// = 6 bytes although the text is only 3 long.
	struct row { const char *s, *src; int n; const char *want; size_t size; };
	const row rows[] = {
		{"ab", "xyz", 2, "abxy", 5},
		{"ab", "x", 3, "abx", 6},
		{"ab", "xyz", 0, "ab", 3},
		{NULL, "xyz", 3, "xyz", 4},
		{NULL, "", 2, "", 3},
	};
	for (const row &r : rows) {
		CAPTURE(r.want);
		// The block is handed over to strp_n, so it must come from the heap, and only the returned
		// pointer is freed.
		char *s = strp_n(r.s ? strdup(r.s) : NULL, r.src, r.n);
		CHECK(std::string(s) == r.want);
		CHECK(malloc_usable_size(s) == r.size);
		/* everything after the copied text is zero */
		for (size_t i = strlen(r.want); i < r.size; i++)
			CHECK(s[i] == 0);
		free(s);
	}
}

TEST_CASE("strp_ appends the part list")
{
	const char *none[] = {NULL};
	const char *cde[] = {"c", "de", NULL};

	// With nothing to append the result is still an allocated empty string, with or without
	// replace; REQUIRE stops the case before std::string could be built from null.
	char *s = strp_(NULL, none, 0);
	REQUIRE(s != NULL);
	CHECK(std::string(s) == "");
	free(s);
	s = strp_(NULL, none, 1);
	REQUIRE(s != NULL);
	CHECK(std::string(s) == "");
	free(s);

	// Without replace the old text stays: 2 + 1 + 2 characters and the terminator make 6 bytes.
	s = strp_(strdup("ab"), cde, 0);
	CHECK(std::string(s) == "abcde");
	CHECK(malloc_usable_size(s) == 6);
	free(s);

	s = strp_(strdup("ab"), cde, 1);
	CHECK(std::string(s) == "cde");
	CHECK(malloc_usable_size(s) == 4);
	free(s);

	/* with replace the parts may lie in the block being replaced */
	s = strdup("head/tail");
	// s + 5 is "tail", just past "head/". The old block therefore has to outlive the copying of
	// the parts.
	const char *inside[] = {s + 5, "-", s + 5, NULL};
	s = strp_(s, inside, 1);
	CHECK(std::string(s) == "tail-tail");
	free(s);
}

TEST_CASE("lstrp_c counts zero bytes")
{
	int len = 99;			/* ignored while the block is null */
	char *s = lstrp_c(NULL, &len, 'a');

	CHECK(len == 1);
	s = lstrp_c(s, &len, 0);
	s = lstrp_c(s, &len, 'b');
	CHECK(len == 3);
	// memcmp is needed because a string comparison would end at the embedded zero; the fourth byte
	// is the terminator, which len leaves out.
	CHECK(memcmp(s, "a\0b\0", 4) == 0);
	CHECK(malloc_usable_size(s) == 4);
	free(s);
}

TEST_CASE("singlequote")
{
	// A slash is added only after a final slash or backslash, so "a/b" stays as it is; after a
	// backslash it keeps the closing quote from being escaped.
	const char *rows[][2] = {
		{"it's", "'it\\'s'"},
		{"dir/", "'dir//'"},
		{"a\\", "'a\\/'"},
		{"", "''"},
		{"/", "'//'"},
		{"a/b", "'a/b'"},
		{"''", "'\\'\\''"},
	};
	for (auto &r : rows) {
		CAPTURE(r[0]);
		const char *q = singlequote(r[0]);
		CHECK(std::string(q) == r[1]);
		CHECK(malloc_usable_size((void *)q) == strlen(r[1]) + 1);
	}
	/* the next call replaces the result: copy what must survive */
	std::string first = singlequote("one");
	CHECK(std::string(singlequote("two")) == "'two'");
	CHECK(first == "'one'");
}

TEST_CASE("pargs")
{
	const char *argv[] = {"ls", "it's", "dir/", "", NULL};
	const char *none[] = {NULL};

	// Every argument is followed by a space, the last one too, and an empty one still shows as a
	// pair of quotes.
	CHECK(stdout_of([&] { pargs(argv); }) == "'ls' 'it\\'s' 'dir//' '' \n");
	CHECK(stdout_of([&] { pargs(none); }) == "\n");
}

/* what sh makes of the text as one command's arguments, each framed */
static std::string
shell_words(const std::string &args)
{
	// printf repeats its format for each further argument, so text that sh splits into two words
	// comes out as two bracketed groups.
	std::string cmd = "printf '[%s]' " + args, out;
	FILE *p = popen(cmd.c_str(), "r");
	char buf[256];
	size_t n;

	REQUIRE(p != NULL);
	while ((n = fread(buf, 1, sizeof buf, p)) > 0)
		out.append(buf, n);
	pclose(p);
	return out;
}

TEST_CASE("shell_esc gives one shell word")
{
	char *e = shell_esc("it's");
	CHECK(std::string(e) == "'it'\\''s'");
	free(e);

	// Both touch rows would create the same file, so one look after the loop covers them.
	const char *words[] = {
		"it's", "", "'", "''", "a b", "$(touch shell_esc.ran)",
		"`touch shell_esc.ran`; echo x", "\\", "\"$HOME\"", "*", "a\nb",
		"--", "-n",
	};
	for (const char *w : words) {
		CAPTURE(w);
		char *e = shell_esc(w);
		CHECK(shell_words(e) == "[" + std::string(w) + "]");
		free(e);
	}
	CHECK(access("shell_esc.ran", F_OK) != 0);	/* nothing else ran */
}

TEST_CASE("tostr")
{
	struct row { long long v; const char *want; };
	// LLONG_MIN is the edge case: its magnitude does not fit in a long long, so plain negation
	// would overflow.
	const row rows[] = {
		{0, "0"}, {-1, "-1"}, {1234567890123LL, "1234567890123"},
		{LLONG_MAX, "9223372036854775807"}, {LLONG_MIN, "-9223372036854775808"},
	};
	for (const row &r : rows) {
		const char *s = tostr(r.v);
		CHECK(std::string(s) == r.want);
		CHECK(malloc_usable_size((void *)s) == strlen(r.want) + 1);
	}
}

TEST_CASE("strchr_off and rangechr")
{
	CHECK(strchr_off("abc", 'z') == -1);
	CHECK(strchr_off("abc", 'a') == 0);
	CHECK(strchr_off("abcb", 'b') == 1);
	// Searching for 0 finds the terminator, so the offset equals the length.
	CHECK(strchr_off("abc", 0) == 3);
	CHECK(strchr_off("", 0) == 0);

	CHECK(rangechr("09", '5'));
	CHECK(rangechr("09", '0'));
	CHECK(rangechr("09", '9'));
	CHECK(!rangechr("09", 'a'));
	CHECK(!rangechr("09", '/'));
	/* signed bytes: 0x80 to 0xFF sort below 0 */
	CHECK(!rangechr(" ~", (char)0xE9));
	// As signed bytes the range runs from -128 to 16: 0xE9 is -23 and lies inside, 0x20 is 32 and
	// lies outside.
	const char neg[] = {(char)0x80, 0x10, 0};
	CHECK(rangechr(neg, (char)0xE9));
	CHECK(rangechr(neg, 0));
	CHECK(!rangechr(neg, 0x20));
}

TEST_CASE("str_replace_c")
{
	struct row { int mode; const char *want; };
	// The mode acts as two bits: 1 turns a into b, 2 turns b into a, and 3 swaps them in one pass
	// without changing a character twice.
	const row rows[] = {
		{0, "a-b-ab"}, {1, "b-b-bb"}, {2, "a-a-aa"}, {3, "b-a-ba"},
	};
	for (const row &r : rows) {
		CAPTURE(r.mode);
		char s[] = "a-b-ab";
		str_replace_c(s, 'a', 'b', r.mode);
		CHECK(std::string(s) == r.want);
	}
}
