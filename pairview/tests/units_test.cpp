/* pairview's own routines where no byte stream shows them: the owned
 * results of tostr and tostr16, and write_str leaving its caller's text
 * alone.  The program is compiled in whole, its main renamed. */
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>

#include <string>

#define main pairview_main
#include "../main.cpp"
#undef main

TEST_CASE("tostr and tostr16 own their last result")
{
	static const struct {
		long v;
		const char *dec, *hex;
	} cases[] = {
		{ 0, "0", "0" },
		{ -5, "-5", "fffffffb" },
		{ 255, "255", "ff" },
		{ 0x7fffffffL, "2147483647", "7fffffff" },
		{ -0x7fffffffL - 1, "-2147483648", "80000000" },
	};

	for (const auto &c : cases) {
		CAPTURE(c.v);
		std::string d = tostr(c.v), h = tostr16(c.v);	/* frees the last */
		CHECK(d == c.dec);
		CHECK(h == c.hex);
	}
	/* the two keep separate buffers */
	char *d = tostr(12), *h = tostr16(12);
	CHECK(std::string(d) == "12");
	CHECK(std::string(h) == "c");
}

TEST_CASE("write_str sends a copy with line feeds as blanks")
{
	int p[2];
	char text[] = "a\nb\nc", got[64];
	ssize_t n;

	REQUIRE(pipe(p) == 0);
	fd = p[1];
	write_str(text);
	fd = 1;
	close(p[1]);
	n = read(p[0], got, sizeof got);
	close(p[0]);
	CHECK(std::string(got, n > 0 ? n : 0) == "a b c\n  ");
	CHECK(std::string(text) == "a\nb\nc");
}
