/* Printable escape codecs: worked examples, seeded random round trips
 * through both pairs with several table sets, and the decoders over
 * random text. */
#include <doctest/doctest.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "duvavev.h"

typedef std::string bytes;

static bytes
B(const char *s, size_t n)
{
	return bytes(s, n);
}

/* takes a result: checks it is terminated and sized exactly */
static bytes
own(char *r, int len)
{
	REQUIRE(r != NULL);
	CHECK(r[len] == 0);
	CHECK(malloc_usable_size(r) == (size_t)len + 1);
	bytes b(r, len);
	free(r);
	return b;
}

static bytes
esc(const bytes &in, const char *plain, const char *code, char endmark)
{
	char *r = printable_escape(in.data(), (int)in.size(), plain, code, endmark);
	return own(r, (int)strlen(r));
}

static bytes
unesc(const bytes &in, const char *plain, const char *code, char dropslash)
{
	int len = -7;
	char *r = printable_unescape(in.c_str(), &len, plain, code, dropslash);
	return own(r, len);
}

static bytes
besc(const bytes &in, const char *plain, const char *code)
{
	char *r = printable_backsl_escape(in.data(), (int)in.size(), plain, code);
	return own(r, (int)strlen(r));
}

static bytes
bunesc(const bytes &in, const char *plain, const char *code)
{
	int len = -7;
	char *r = printable_backsl_unescape(in.c_str(), &len, plain, code);
	return own(r, len);
}

TEST_CASE("get_printable")
{
	CHECK(get_printable(0x41) == NULL);
	CHECK(get_printable('\t') == NULL);
	CHECK(get_printable('\r') == NULL);
	CHECK(get_printable('\n') == NULL);
	CHECK(get_printable(' ') == NULL);
	CHECK(get_printable('~') == NULL);
	CHECK(std::string(get_printable(0x7F)) == "\\x7F");
	CHECK(std::string(get_printable((char)0xAB)) == "\\xAB");
	CHECK(std::string(get_printable(0)) == "\\x00");
	CHECK(std::string(get_printable(0x1F)) == "\\x1F");
	/* one static buffer, rewritten by each call */
	const char *a = get_printable(1);
	CHECK(get_printable((char)0xFF) == a);
	CHECK(std::string(a) == "\\xFF");
}

static const char LF[] = "\n", N[] = "n";

TEST_CASE("printable_escape and printable_unescape: worked examples")
{
	struct row {
		bytes in;
		const char *plain, *code;
		bytes out;
	};
	const row rows[] = {
		{B("a\001x", 3), NULL, NULL, "a\\x01x"},
		{"a\nn", LF, N, "a\\nn"},
		{"a\\", NULL, NULL, "a\\/"},
		{"a/", NULL, NULL, "a//"},
		{B("\0", 1), NULL, NULL, "\\x00"},
		{B("a\0b", 3), LF, N, "a\\x00b"},
		{"\\x", NULL, NULL, "\\/x"},		/* x after a backslash */
		{"/x", NULL, NULL, "//x"},
		{"\\n", LF, N, "\\/n"},		/* code byte after a backslash */
		{"\\\n", LF, N, "\\\\n"},		/* plain byte after a backslash */
		{"\x7f\xff", NULL, NULL, "\\x7F\\xFF"},
		{"\001/", NULL, NULL, "\\x01//"},
		{"\001\\x", NULL, NULL, "\\x01\\/x"},
		{"/\001x", NULL, NULL, "/\\x01x"},	/* a hex form ends the slash */
		{"tab\there\r\n", NULL, NULL, "tab\there\r\n"},
		{"\001", "\001", NULL, "\\x01"},	/* code byte not printable */
		{"a b_c", " ", "_", "a\\_b_c"},
		{"", NULL, NULL, ""},
	};
	for (const row &r : rows) {
		CAPTURE(r.in);
		CHECK(esc(r.in, r.plain, r.code, 1) == r.out);
		CHECK(unesc(r.out, r.plain, r.code, 1) == r.in);
	}
	/* n of -1 reads up to the terminator */
	char *s = printable_escape("a\001", -1, NULL, NULL, 0);
	CHECK(std::string(s) == "a\\x01");
	free(s);
	/* without the end marker a final slash stays as it is */
	CHECK(esc("a\\", NULL, NULL, 0) == "a\\");
	CHECK(unesc("a\\", NULL, NULL, 0) == "a\\");
	CHECK(unesc("a//", NULL, NULL, 0) == "a//");
	CHECK(unesc("a//", NULL, NULL, 1) == "a/");
}

TEST_CASE("printable_unescape: malformed and short escapes")
{
	struct row { bytes in; bytes out; };
	const row rows[] = {
		{"\\x4", B("\004", 1)},
		{"\\x", B("\0", 1)},
		{"\\xab", "\xab"},			/* lower case */
		{"\\xZ1", "\001"},			/* no digit counts as 0 */
		{"\\x1Z", "\x10"},
		{"\\x414", "A4"},			/* two digits at most */
		{"\\a", "\\a"},			/* literal backslash */
		{"\\", "\\"},
		{"/", "/"},
		{"/x", "x"},				/* end marker before x */
		{"\\\\", "\\\\"},
		{"\\/\\", "\\/\\"},
	};
	for (const row &r : rows) {
		CAPTURE(r.in);
		CHECK(unesc(r.in, NULL, NULL, 0) == r.out);
	}
	CHECK(unesc("/n", LF, N, 0) == "n");
	CHECK(unesc("\\n", LF, N, 0) == "\n");
	CHECK(unesc("\\nn", LF, N, 0) == "\nn");
	/* a null length pointer is allowed */
	char *r = printable_unescape("\\x41", NULL, NULL, NULL, 0);
	CHECK(std::string(r) == "A");
	free(r);
}

TEST_CASE("printable_backsl_escape and _unescape: worked examples")
{
	struct row {
		bytes in;
		const char *plain, *code;
		bytes out;
	};
	const row rows[] = {
		{"\\x", NULL, NULL, "\\\\x"},
		{"\\", NULL, NULL, "\\\\"},
		{"a/", NULL, NULL, "a/"},
		{B("x\0", 2), NULL, NULL, "x\\x00"},
		{"a\nn", LF, N, "a\\nn"},
		{"\\\n", LF, N, "\\\\\\n"},
		{"\x80", NULL, NULL, "\\x80"},
		{"", NULL, NULL, ""},
	};
	for (const row &r : rows) {
		CAPTURE(r.in);
		CHECK(besc(r.in, r.plain, r.code) == r.out);
		CHECK(bunesc(r.out, r.plain, r.code) == r.in);
	}
	CHECK(bunesc("\\a", NULL, NULL) == "\\a");
	CHECK(bunesc("a\\", NULL, NULL) == "a\\");
	CHECK(bunesc("\\x4", NULL, NULL) == B("\004", 1));
	CHECK(bunesc("\\n", LF, N) == "\n");
	CHECK(bunesc("n", LF, N) == "n");
}

/* table sets the codecs must round-trip with */
struct tableset { const char *plain, *code; };
static const tableset sets[] = {
	{NULL, NULL},
	{"\n\t", "nt"},
	{"\001\177", NULL},		/* code is the plain table: hex forms */
	{" ", "_"},
	{"\n", "n"},
	{"/\\", "sb"},			/* the special bytes as plain bytes */
};

/* bytes that matter to the codecs are drawn often */
static bytes
random_bytes(std::mt19937 &rng, size_t maxlen)
{
	static const char hot[] = "/\\xXn_tsb \n\t\r\001\177\200\377a0F";
	std::uniform_int_distribution<size_t> len(0, maxlen);
	std::uniform_int_distribution<int> pick(0, 9), any(0, 255),
		h(0, sizeof hot - 2);
	bytes b;

	for (size_t i = len(rng); i > 0; i--) {
		int p = pick(rng);
		b += p < 6 ? hot[h(rng)] : p < 7 ? '\0' : (char)any(rng);
	}
	return b;
}

static bool
all_printable(const bytes &s)
{
	for (char c : s)
		if (get_printable(c))
			return false;
	return true;
}

TEST_CASE("round trips over random byte strings")
{
	std::mt19937 rng(12345);

	for (const tableset &t : sets) {
		CAPTURE(t.plain ? t.plain : "(none)");
		for (int i = 0; i < 1500; i++) {
			bytes in = random_bytes(rng, i < 100 ? 4 : 40);
			CAPTURE(in);
			for (char mark : {0, 1}) {
				bytes e = esc(in, t.plain, t.code, mark);
				REQUIRE(all_printable(e));
				REQUIRE(unesc(e, t.plain, t.code, mark) == in);
			}
			bytes e = besc(in, t.plain, t.code);
			REQUIRE(all_printable(e));
			REQUIRE(bunesc(e, t.plain, t.code) == in);
		}
	}
}

TEST_CASE("decoders accept any text")
{
	std::mt19937 rng(777);
	std::uniform_int_distribution<int> any(1, 255);

	for (const tableset &t : sets)
		for (int i = 0; i < 1000; i++) {
			bytes in = random_bytes(rng, 30);
			/* the decoders read up to the terminator */
			for (char &c : in)
				if (!c)
					c = (char)any(rng);
			unesc(in, t.plain, t.code, 0);
			unesc(in, t.plain, t.code, 1);
			bunesc(in, t.plain, t.code);
		}
	/* tables of different lengths pair up only their common part */
	CHECK(unesc("\\n\\t", "\n", "nt", 0) == "\n\\t");
	CHECK(esc("\n\t", "\n\t", "n", 0) == "\\n\t");
}
