/* pairview's own routines where no byte stream shows them: the owned
 * results of tostr and tostr16, write_str leaving its caller's text
 * alone, and what happens when memory runs out.  The program is compiled
 * in whole, its main renamed and its malloc one that can be made to
 * fail. */
#include <doctest/doctest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "../../tools/testkit.h"

static int no_memory;

static void *
test_malloc(size_t n)
{
	return no_memory ? NULL : malloc(n);
}

#define malloc(n) test_malloc(n)
#define main pairview_main
#include "../main.cpp"
#undef main
#undef malloc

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

TEST_CASE("out of memory ends the program with a message, nothing sent")
{
	static const struct {
		const char *what;
		void (*call)(void);
	} cases[] = {
		{ "write_str copying a text with a line feed",
		  [] { write_str("a\nb"); } },
		{ "tostr", [] { tostr(5); } },
		{ "tostr16", [] { tostr16(5); } },
	};

	for (const auto &c : cases) {
		int out[2];
		char got;

		CAPTURE(c.what);
		REQUIRE(pipe(out) == 0);
		Ended e = in_child([&] {
			fd = out[1];
			no_memory = 1;
			c.call();
			_exit(99);	/* went on without the memory */
		});
		close(out[1]);
		ssize_t sent = read(out[0], &got, 1);
		close(out[0]);
		CHECK(WIFEXITED(e.status));
		CHECK(WEXITSTATUS(e.status) == 1);
		CHECK(e.err == "pairview: out of memory\n");
		CHECK(sent == 0);
	}
}
