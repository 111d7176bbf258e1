/* Number text: worked examples, base prefixes, the edges of the 64-bit
 * range and the write/read round trip in every base. */
#include <doctest/doctest.h>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "varok.h"

// Checks the conversion between 64-bit integers and number text in both directions. A positive
// base means bijective text, whose digits run from 1 up to the base, and a negative base means
// ordinary positional text with a zero digit. Tables of worked examples pin down tostrdup_,
// fromstr_base and fromstr_ separately, then the round trips write a value, check its digits and
// read it back. The writer hands over a heap string, so the helper here copies and frees it; it
// must not be given a value whose text is null.
static std::string
text(int64_t v, int base)
{
	char *s = tostrdup_(v, base);
	std::string r = s;

	free(s);
	return r;
}

/* splitmix64: a fixed stream of well-spread 64-bit values */
static uint64_t
next64(uint64_t *state)
{
	// The state itself just steps by an odd constant and the mixing below works on a copy, so one
	// seed gives the same values on every run.
	uint64_t z = (*state += 0x9e3779b97f4a7c15u);

	// A product carries changes upwards, so the shifts fold the high bits back into the low ones
	// before each multiplication.
	z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
	z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
	return z ^ (z >> 31);
}

// In bijective base 10 the digit X is ten, so 100 is 9 * 10 + 10, written "9X". In base 16 the
// letters move up by one to make room for X: E is 15 and F is 16, hence 255 = 15 * 16 + 15 is
// "EE".
TEST_CASE("tostrdup_ writes both notations")
{
	static const struct {
		int64_t v;
		int base;
		const char *want;
	} cases[] = {
		{ 10, 10, "X" },
		{ 100, 10, "9X" },
		{ 1000, 10, "99X" },
		{ 20, 10, "1X" },
		{ 123456789, 10, "123456789" },
		{ 255, 16, "EE" },
		{ 255, -16, "FF" },
		{ -255, -16, "-FF" },
		{ 5, 2, "21" },
		{ 5, -2, "101" },
		{ 5, 1, "11111" },
		{ -3, 1, "-111" },
		{ 16, 16, "F" },
		{ 17, 16, "11" },
		{ -10, -10, "-10" },
		/* the bases without a notation */
		{ 7, 0, "" },
		{ 7, -1, "" },
		{ 0, 0, "" },
		{ 7, 17, "" },
		{ 7, -17, "" },
		{ 7, INT_MAX, "" },
		{ 7, INT_MIN, "" },
		/* zero is "0" in either notation */
		{ 0, 1, "0" },
		{ 0, 10, "0" },
		{ 0, -2, "0" },
		{ 0, 16, "0" },
		/* the extremes, written from their true magnitude */
		{ INT64_MAX, -16, "7FFFFFFFFFFFFFFF" },
		{ INT64_MIN, -16, "-8000000000000000" },
		{ INT64_MIN, -10, "-9223372036854775808" },
		{ INT64_MAX, -2,
		  "111111111111111111111111111111111111111111111111111111111111111" },
	};

	for (const auto &c : cases) {
		CAPTURE(c.v);
		CAPTURE(c.base);
		CHECK(text(c.v, c.base) == c.want);
	}
}

TEST_CASE("tostrdup_ keeps every digit of a long text")
{
	/* 64 binary digits take several growths of a 16-byte buffer */
	CHECK(text(INT64_MIN, -2) == "-1" + std::string(63, '0'));
	// The value is -0x5555555555555556, so its magnitude ends in binary 0110 and breaks the
	// alternating pattern.
	CHECK(text(-1 - (int64_t)0x5555555555555555, -2) ==
	    "-101010101010101010101010101010101010101010101010101010101010110");

	// The magnitude is 2^63 - 1: 63 ones and the sign make 64 characters, and the terminator needs
	// a 65th byte.
	char *s = tostrdup_(INT64_MIN + 1, -2);
	CHECK(strlen(s) == 64);
	free(s);
}

TEST_CASE("unary text of a value too long to hold is null, not a crash")
{
	// Called directly, because text() would build a std::string from the null result.
	CHECK(tostrdup_(INT64_MAX, 1) == nullptr);
	CHECK(tostrdup_(INT64_MIN, 1) == nullptr);
}

TEST_CASE("fromstr_base recognises the four prefixes")
{
	static const struct {
		const char *s;
		int base;
		// How far the pointer must move: past both prefix characters, or not at all when the
		// default base 10 is returned.
		int skip;
	} cases[] = {
		{ "0b1", 2, 2 },
		{ "0c1", 8, 2 },
		{ "0x1", -16, 2 },
		{ "0h1", 16, 2 },
		{ "0h", 16, 2 },
		{ "0X1", 10, 0 },
		{ "0B1", 10, 0 },
		{ "0d1", 10, 0 },
		{ "0", 10, 0 },
		{ "", 10, 0 },
		{ "x1", 10, 0 },
		{ "-0x1", 10, 0 },
	};

	for (const auto &c : cases) {
		const char *p = c.s;

		std::string in = c.s;

		CAPTURE(in);
		CHECK(fromstr_base(&p) == c.base);
		CHECK(p == c.s + c.skip);
	}
}

// Base 0 takes the base from the prefix. "0X1F" has no known prefix and is read as bijective
// decimal: F is skipped, 1 counts 1 and X counts 10 * 10, giving 101.
TEST_CASE("fromstr_ reads digits from the end and skips the rest")
{
	static const struct {
		const char *s;
		int base;
		int64_t want;
	} cases[] = {
		{ "123", 0, 123 },
		{ "0x1f", 0, 31 },
		{ "0h1f", 0, 32 },
		{ "0b101", 0, 5 },
		{ "0c17", 0, 15 },
		{ "-5", 0, -5 },
		{ "9X", 0, 100 },
		{ "1_000", 0, 1000 },
		{ "12a", 0, 12 },
		{ "0X1F", 0, 101 },
		{ "-0x10", 0, -1010 },
		{ "0", 0, 0 },
		{ "", 0, 0 },
		{ "0x", 0, 0 },
		{ "ff", -16, 255 },
		{ "FF", -16, 255 },
		{ "", -16, 0 },
		{ "5-", -10, -5 },
		{ "1--1", -10, -11 },
		{ "0x-ff", 0, -255 },
		{ "x", 10, 10 },
		{ "1f", 16, 32 },
		{ "0110", 2, 6 },	/* 0 is accepted in bijective text */
		{ "11111", 1, 5 },
		{ "0101", -2, 5 },
		{ "19", -8, 1 },	/* 9 is no octal digit */
		{ "aF", -10, 0 },
		/* sums and weights wrap modulo 2^64 */
		{ "0x10000000000000005", 0, 5 },
		{ "99999999999999999999999", -10, 200376420520689663 },
		{ "-9223372036854775808", -10, INT64_MIN },
		/* bases without a notation */
		{ "123", 17, 0 },
		{ "123", -17, 0 },
		{ "123", INT_MIN, 0 },
		{ "123", INT_MAX, 0 },
		{ "000", -1, 0 },
	};

	for (const auto &c : cases) {
		std::string in = c.s;

		CAPTURE(in);
		CAPTURE(c.base);
		CHECK(fromstr_(c.s, c.base) == c.want);
	}
}

/* the digits a text of the given notation may hold */
static bool
digits_ok(const std::string &s, int base)
{
	static const char ord[] = "0123456789ABCDEF";
	// Index equals digit value, so the digits of bijective base n are the n characters from index
	// 1.
	static const char bij[] = "0123456789XABCDEF";
	size_t i = s[0] == '-';

	if (s == "0")
		return true;
	// Rejects an empty text and a lone minus sign.
	if (i >= s.size())
		return false;
	if (base < 0) {
		if (s[i] == '0' && s.size() > i + 1)
			return false;	/* no leading zero */
		// The search starts after the sign, so a second minus further on counts as a wrong
		// character.
		return s.find_first_not_of(std::string(ord, -base), i) == std::string::npos;
	}
	return s.find_first_not_of(std::string(bij + 1, base), i) == std::string::npos;
}

TEST_CASE("round trip in every base")
{
	// Declared outside the loop over the bases, so each base is tested with different values.
	uint64_t state = 20240611;
	int64_t fixed[] = {
		0, 1, -1, 2, -2, 9, 10, 11, 15, 16, 17, 255, 256, -256,
		INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1,
		(int64_t)1 << 32, -((int64_t)1 << 32), INT32_MAX, INT32_MIN,
	};

	for (int b = -16; b <= 16; b++) {
		// Bases -1 and 0 have no notation, and unary cannot hold the large values used here.
		if (b >= -1 && b <= 1)
			continue;
		CAPTURE(b);
		for (int64_t v : fixed) {
			CAPTURE(v);
			std::string s = text(v, b);
			REQUIRE(digits_ok(s, b));
			CHECK(fromstr_(s.c_str(), b) == v);
		}
		for (int i = 0; i < 2000; i++) {
			/* spread over all magnitudes, not only huge values */
			uint64_t r = next64(&state);
			// A shift of 0 to 63 bits varies the magnitude; the low bit of the unshifted r then
			// decides on negation, done unsigned so that INT64_MIN does not overflow.
			int64_t v = (int64_t)(r >> (next64(&state) % 64));

			if (r & 1)
				v = (int64_t)(0 - (uint64_t)v);
			CAPTURE(v);
			std::string s = text(v, b);
			REQUIRE(digits_ok(s, b));
			CHECK(fromstr_(s.c_str(), b) == v);
		}
	}
}

TEST_CASE("round trip in unary for small values")
{
	for (int64_t v = -300; v <= 300; v++) {
		CAPTURE(v);
		std::string s = text(v, 1);
		// One character per unit plus the sign: -3 is "-111", 1 + 3 characters. Zero still takes
		// one.
		CHECK(s.size() == (size_t)(v < 0 ? 1 - v : v == 0 ? 1 : v));
		CHECK(fromstr_(s.c_str(), 1) == v);
	}
}
