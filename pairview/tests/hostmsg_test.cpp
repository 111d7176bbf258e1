/* The host's reader of client commands: every layout, every cut-short
 * prefix, the string rules and what makes a stream unreadable; and the
 * encoders of the events. */
#include <doctest/doctest.h>

#include <string.h>
#include <string>

#include "hostmsg.h"

// Builds client commands byte by byte and checks how the host's parser splits them into a code,
// numbers and text, then checks the event encoders against the same byte layouts. The small
// builders produce the wire fields and the test cases join them into whole commands. The parser's
// result is the number of bytes a command took, 0 when more input is needed, or -1 with a message
// when the stream cannot be read. The test cases share one message record, so its fields are
// looked at only after a parse that succeeded.
typedef std::string Bytes;

static Bytes
b1(int v)
{
	return Bytes(1, (char)v);
}

static Bytes
i4(int v)
{
	// Shifting an unsigned copy gives the two's complement bytes, lowest first: -5 becomes fb ff
	// ff ff.
	unsigned u = v;
	char b[4] = { (char)u, (char)(u >> 8), (char)(u >> 16), (char)(u >> 24) };

	return Bytes(b, 4);
}

/* a string as a sender must pad it */
static Bytes
s8(const Bytes &t)
{
	// The outer remainder keeps a full block from gaining eight more blanks: "abcdefg" and its
	// line feed fill 8 bytes and get none, while "mark:2" makes 7 and gets one.
	return t + "\n" + Bytes((8 - (t.size() + 1) % 8) % 8, ' ');
}

static int
parse(const Bytes &b, HostMsg *m, const char **err = NULL)
{
	const char *e = NULL;
	int k = hostmsg_parse((const unsigned char *)b.data(), b.size(), m, &e);

	if (err)
		*err = e;
	return k;
}

static HostMsg m;

TEST_CASE("every command layout, and every prefix of it is incomplete")
{
	static const struct {
		const char *what;
		Bytes wire;
		int code, nval, v[6];
		const char *str;
	} cases[] = {
		{ "select image", b1(1) + s8("mark:2") + i4(7) + i4(-1),
		  1, 2, { 7, -1 }, "mark:2" },
		{ "copy rectangle", b1(2) + i4(0) + i4(1) + i4(1428) + i4(1984) +
		  i4(-5) + i4(0x7fffffff) + s8("1f"),
		  2, 6, { 0, 1, 1428, 1984, -5, 0x7fffffff }, "1f" },
		{ "frame mark", b1(3) + b1(9), 3, 1, { 9 }, NULL },
		{ "colour", b1(4) + b1(0) + i4((int)0xffc0c0c0),
		  4, 2, { 0, (int)0xffc0c0c0 }, NULL },
		{ "present", b1(5), 5, 0, {}, NULL },
		{ "reset", b1(6), 6, 0, {}, NULL },
		{ "option", b1(7) + b1(72), 7, 1, { 72 }, NULL },
		{ "marker setting", b1(13) + b1(1) + i4(0), 13, 2, { 1, 0 }, NULL },
	};

	for (const auto &c : cases) {
		CAPTURE(c.what);
		// The extra byte starts another command, so a result equal to the wire size shows that the
		// parser stops at the end of the first.
		REQUIRE(parse(c.wire + "\x05", &m) == (int)c.wire.size());
		CHECK(m.code == c.code);
		REQUIRE(m.nval == c.nval);
		for (int i = 0; i < c.nval; i++)
			CHECK(m.v[i] == c.v[i]);
		CHECK(m.has_str == (c.str != NULL));
		if (c.str)
			CHECK(std::string(m.str) == c.str);
		for (size_t n = 0; n < c.wire.size(); n++) {
			CAPTURE(n);
			CHECK(parse(c.wire.substr(0, n), &m) == 0);
		}
	}
}

TEST_CASE("strings: padding, terminators, lengths")
{
	static const struct {
		Bytes wire;	/* the string field */
		const char *text;
	} cases[] = {
		{ "\n       ", "" },
		{ "abcdefg\n", "abcdefg" },
		{ "abcdefgh\n       ", "abcdefgh" },
		{ "ab\r\n    ", "ab" },
		{ "ab\rcd   ", "ab" },	/* the rest of the block is padding */
		{ "a\n\n\n\n\n\n\n", "a" },
	};

	for (const auto &c : cases) {
		CAPTURE(c.wire);
		// The two ints after the string come out right only if the parser skips exactly to the end
		// of the padded block.
		Bytes w = b1(1) + c.wire + i4(1) + i4(2);
		REQUIRE(parse(w, &m) == (int)w.size());
		CHECK(std::string(m.str) == c.text);
		CHECK(m.len == (int)strlen(c.text));
		CHECK(m.v[0] == 1);
		CHECK(m.v[1] == 2);
	}

	/* 600 bytes are whole, nothing wraps on this side */
	Bytes w = b1(1) + s8(Bytes(600, 'x')) + i4(3) + i4(4);
	REQUIRE(parse(w, &m) == (int)w.size());
	CHECK(m.len == 600);
	CHECK(std::string(m.str) == Bytes(600, 'x'));
	CHECK(m.v[1] == 4);
}

TEST_CASE("the longest string, and one byte more")
{
	const char *err;
	// The 24 zero bytes are the six ints that come before the label in a copy command.
	Bytes longest = b1(2) + Bytes(24, '\0') + s8(Bytes(HOSTMSG_STR_MAX, 'y'));

	REQUIRE(parse(longest, &m) == (int)longest.size());
	CHECK(m.len == HOSTMSG_STR_MAX);

	/* no terminator yet, but not too long: wait for more */
	CHECK(parse(b1(1) + Bytes(HOSTMSG_STR_MAX, 'y'), &m, &err) == 0);
	/* the text can no longer fit */
	CHECK(parse(b1(1) + Bytes(HOSTMSG_STR_MAX + 1, 'y'), &m, &err) == -1);
	CHECK(std::string(err) == "string longer than 4096 bytes in command 1");
	/* a terminator whose block is not complete yet: wait */
	CHECK(parse(b1(1) + "abc\n  ", &m) == 0);
}

TEST_CASE("unknown codes make the stream unreadable")
{
	const char *err;

	for (int code : { 0, 8, 9, 12, 14, 99, 255 }) {
		CAPTURE(code);
		CHECK(parse(b1(code) + "rest", &m, &err) == -1);
		CHECK(std::string(err) == "unknown command " + std::to_string(code));
	}
	CHECK(std::string(hostmsg_name(2)) == "copy rectangle");
	CHECK(std::string(hostmsg_name(99)) == "unknown");
	CHECK(parse("", &m) == 0);
}

TEST_CASE("a stream of commands is read one after the other")
{
	Bytes s = b1(4) + b1(0) + i4((int)0xffc0c0c0) + b1(6) + b1(7) + b1(72) +
	    b1(1) + s8("mark:2") + i4(0) + i4(0) + b1(13) + b1(1) + i4(0) +
	    b1(3) + b1(0) + b1(5);
	const int codes[] = { 4, 6, 7, 1, 13, 3, 5 };
	size_t at = 0;
	int k;

	for (int c : codes) {
		k = parse(s.substr(at), &m);
		// A result of 0 or -1 must stop the test here, since adding it to the offset would lose
		// the place in the stream.
		REQUIRE(k > 0);
		CHECK(m.code == c);
		at += k;
	}
	CHECK(at == s.size());
}

TEST_CASE("event encoders")
{
	unsigned char out[64];

	CHECK(put_1(out, 300) == 1);
	// Only the low eight bits are kept: 300 - 256 = 44.
	CHECK(out[0] == 44);
	CHECK(put_int(out, 1) == 4);
	CHECK(Bytes((char *)out, 4) == i4(1));
	CHECK(put_int(out, -2) == 4);
	CHECK(Bytes((char *)out, 4) == Bytes("\xfe\xff\xff\xff", 4));

	static const struct {
		const char *text;
		Bytes wire;
	} strs[] = {
		{ "", "\n       " },
		{ "abcdefg", "abcdefg\n" },
		{ "abcdefgh", "abcdefgh\n       " },
		{ "a\nb", "a b\n    " },
	};
	for (const auto &c : strs) {
		CAPTURE(c.text);
		// The announced size must match the bytes written, padding included: "a b" and its line
		// feed make 4, so four blanks bring it to 8.
		CHECK(put_str_size(c.text) == c.wire.size());
		CHECK(put_str(out, c.text) == c.wire.size());
		CHECK(Bytes((char *)out, c.wire.size()) == c.wire);
	}
}
