/* Checked allocation: a request that cannot be met reaches the program's
 * mem_out, never the caller as null, and leaves a block being grown as
 * it was; mem_die writes its whole message and ends with status 1. */
#include <doctest/doctest.h>

#include <setjmp.h>
#include <stdint.h>

#include <string>

#include "../alloc.h"
#include "../../tools/testkit.h"

/* the sanitizers' allocator gives null for a request it cannot meet, as
 * the C library's does, instead of ending the test */
extern "C" const char *
__asan_default_options(void)
{
	return "allocator_may_return_null=1";
}

static jmp_buf out_jump;
static int outs;

static void
mem_out(void)
{
	outs++;
	longjmp(out_jump, 1);
}

/* more than a 32-bit process can have */
static const size_t too_much = SIZE_MAX / 4 * 3;

TEST_CASE("a request that cannot be met goes to mem_out")
{
	static const struct {
		const char *what;
		void (*call)(void);
	} cases[] = {
		{ "mem_malloc", [] { (void)mem_malloc(too_much); } },
		{ "mem_realloc of null", [] { (void)mem_realloc(NULL, too_much); } },
	};

	for (const auto &c : cases) {
		CAPTURE(c.what);
		outs = 0;
		if (!setjmp(out_jump))
			c.call();
		CHECK(outs == 1);
	}

	/* a block that cannot grow stays the caller's, as it was */
	char *p = (char *)mem_malloc(16);
	memcpy(p, "kept", 5);
	outs = 0;
	if (!setjmp(out_jump))
		p = (char *)mem_realloc(p, too_much);
	CHECK(outs == 1);
	CHECK(std::string(p) == "kept");
	free(p);
}

TEST_CASE("a request for nothing is a block of its own")
{
	void *a = mem_malloc(0), *b = mem_malloc(0);

	CHECK(a != NULL);
	CHECK(b != NULL);
	CHECK(a != b);
	a = mem_realloc(a, 0);
	CHECK(a != NULL);
	free(a);
	free(b);
	char *s = mem_strndup("abcdef", 3);
	CHECK(std::string(s) == "abc");
	free(s);
	s = mem_strdup("");
	CHECK(std::string(s) == "");
	free(s);
}

TEST_CASE("mem_die: the message on standard error, then status 1")
{
	Ended e = in_child([] { mem_die("prog: out of memory\n"); });

	CHECK(WIFEXITED(e.status));
	CHECK(WEXITSTATUS(e.status) == 1);
	CHECK(e.err == "prog: out of memory\n");
}
