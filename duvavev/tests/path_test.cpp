/* Path handling.  The tests of the program's own file put a stand-in
 * "which" first on the PATH that reports the arguments it was given, to
 * show that a name full of shell syntax arrives as one argument after the
 * end of the options and runs nothing. */
#include <doctest/doctest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "duvavev.h"
#include "../../tools/testkit.h"

static char *
heap(const char *s)
{
	return strdup(s);
}

static std::string
cwd(void)
{
	char buf[PATH_MAX];

	REQUIRE(getcwd(buf, sizeof buf) != NULL);
	return buf;
}

TEST_CASE("add_path, extensions, nextto")
{
	CHECK(take(add_path(heap("a"), "b")) == "a/b");
	CHECK(take(add_path(heap(""), "b")) == "/b");
	CHECK(take(add_path(heap("a/"), "b")) == "a//b");
	CHECK(take(add_path(NULL, "b")) == "/b");

	CHECK(check_ext("file.txt", ".txt") == 1);
	CHECK(check_ext(".txt", "file.txt") == 0);
	CHECK(check_ext("file.txt", "") == 1);
	CHECK(check_ext("file.txt.gz", ".txt") == 0);
	CHECK(check_ext(".txt", ".txt") == 1);

	char *p = heap("file.txt");
	CHECK(add_ext(p, ".txt") == p);		/* unchanged, same block */
	free(p);
	CHECK(take(add_ext(heap("file"), ".txt")) == "file.txt");
	CHECK(take(add_ext(heap("file.tx"), ".txt")) == "file.tx.txt");

	char buf[] = "file.txt";
	CHECK(rem_ext(buf, ".txt") == buf);
	CHECK(std::string(buf) == "file");
	char buf2[] = "file.txt";
	CHECK(std::string(rem_ext(buf2, ".gz")) == "file.txt");

	CHECK(take(nextto("/a/b/prog", "data")) == "/a/b/data");
	CHECK(take(nextto("prog", "data")) == "data");
	CHECK(take(nextto("/prog", "data")) == "/data");
	CHECK(take(nextto("a/b/", "c")) == "a/b/c");
}

TEST_CASE("dirname_safe and basename_safe")
{
	static const struct {
		const char *path, *dir, *base;
	} cases[] = {
		{"a/b/c", "a/b", "c"},
		{"a/b/", "a/b", "."},
		{"name", ".", "name"},
		{"/name", "/", "name"},
		{"/", "/", "."},
		{"", ".", "."},
		{"a//b", "a", "b"},
		{"./x", ".", "x"},
	};

	for (const auto &c : cases) {
		CAPTURE(c.path);
		CHECK(take(dirname_safe(heap(c.path))) == c.dir);
		CHECK(take(basename_safe(heap(c.path))) == c.base);
	}
}

TEST_CASE("normpath")
{
	static const struct {
		const char *in, *out;
	} cases[] = {
		{"a//b", "a/b"},
		{"/a/./b", "/a/b"},
		{"./a", "a"},
		{"a/b/../c", "a/c"},
		{"/a/b/../../c", "/c"},
		{"../a", "a"},
		{"a/../../b", "b"},
		{"/a//b///c/", "/a/b/c/"},
		{"a/..", ""},
		{"x/.hidden", "x/.hidden"},
		{"a/.../b", "a/.../b"},
		{"a/..b/b..", "a/..b/b.."},
		{"", ""},
		{"/", "/"},
		{"//", "/"},
		{".", ""},
		{"./", ""},
		{"..", ""},
		{"/.", ""},
		{"/..", ""},
		{"/../a", "/a"},
		{"/a/..", ""},
		{"/a/../", "/"},
		{"a/../", ""},
		{"a/./", "a/"},
		{"a/.", "a"},
		{"a/b/..", "a"},
		{"a/b/../", "a/"},
		{"../../x/../y", "y"},
		{"/a/b/c/../../../../d", "/d"},
		{"./../a/./b/../c", "a/c"},
		{"abc", "abc"},
	};

	for (const auto &c : cases) {
		char *p = heap(c.in);
		CAPTURE(c.in);
		CHECK(normpath(p) == p);
		CHECK(std::string(p) == c.out);
		free(p);
	}
}

TEST_CASE("abspath")
{
	static const struct {
		const char *base, *path, *out;
	} cases[] = {
		{"/home/u", "../x", "/home/x"},
		{"/", "x", "/x"},
		{"/home/u/", "x", "/home/u/x"},
		{"/home/u", "./a//b/", "/home/u/a/b/"},
		{"/", "..", "/"},		/* never empty */
		{"/a", "../..", "/"},
		{"/a", "..", "/"},
		{"/a", "", "/a/"},
		{"", "x", "/x"},
	};

	for (const auto &c : cases) {
		CAPTURE(c.base);
		CAPTURE(c.path);
		CHECK(take(abspath(c.base, heap(c.path))) == c.out);
	}

	/* an absolute path comes back as the same block, not normalised */
	char *p = heap("/a/../b//");
	CHECK(abspath("/base", p) == p);
	CHECK(std::string(p) == "/a/../b//");
	free(p);
}

/* a directory with a stand-in which, first on the PATH */
struct FakeWhich {
	ScratchDir scratch{"pathtest."};
	std::string dir = scratch.path, old_path, old_cwd;

	FakeWhich()
	{
		std::string script = dir + "/which";
		FILE *f = fopen(script.c_str(), "w");
		REQUIRE(f != NULL);
		fputs("#!/bin/sh\n"
		      "[ \"$1\" = -- ] || { echo 'options not ended'; exit; }\n"
		      "shift\n"
		      "printf '%s\\n' \"$#\"\n"
		      "for a; do printf '[%s]\\n' \"$a\"; done\n", f);
		fclose(f);
		chmod(script.c_str(), 0755);
		old_path = getenv("PATH");
		setenv("PATH", (dir + ":" + old_path).c_str(), 1);
		/* commands that should not run would leave their marks here */
		old_cwd = cwd();
		REQUIRE(chdir(dir.c_str()) == 0);
	}
	~FakeWhich()
	{
		setenv("PATH", old_path.c_str(), 1);
		REQUIRE(chdir(old_cwd.c_str()) == 0);
	}
};

TEST_CASE("get_filename_self: one argument for which, nothing else runs")
{
	FakeWhich fw;
	std::string mark = fw.dir + "/ran";
	static const char *const names[] = {
		"it's",
		"a b  c",
		"$(touch ran)",
		"`touch ran`",
		"x;touch ran",
		"x' ; touch ran ; '",
		"x\"; touch ran; \"",
		"a|touch ran",
		"a&&touch ran",
		"a\ntouch ran",
		"$HOME*?[a]",
		"'",
		"''",
		"\\",
		"-n",
		"--help",
		"-a",
		"--",
		"",
	};

	for (std::string n : names) {
		CAPTURE(n);
		CHECK(take(get_filename_self(n.c_str())) == "1\n[" + n + "]\n");
		CHECK(access(mark.c_str(), F_OK) != 0);
	}
}

TEST_CASE("get_filename_self and set_home")
{
	std::string here = cwd();

	/* a name with a slash is made absolute against the working
	 * directory, without looking at the file system */
	CHECK(take(get_filename_self("./bin/prog")) == here + "/bin/prog");
	CHECK(take(get_filename_self("a/../b")) == here + "/b");
	CHECK(take(get_filename_self("/usr/bin/x")) == "/usr/bin/x");

	/* a bare name through which */
	std::string sh = take(get_filename_self("sh"));
	CHECK(sh.size() > 4);
	CHECK(sh[0] == '/');
	CHECK(sh.substr(sh.size() - 4) == "/sh\n");
	CHECK(take(get_filename_self("no-such-program-q7")) == "");
	/* names that which would take for options are looked for instead */
	for (const char *opt : {"--help", "-a", "-s", "--"}) {
		CAPTURE(opt);
		CHECK(take(get_filename_self(opt)) == "");
		CHECK(std::string(set_home(opt)) == ".");
	}

	/* home: the directory of the program's file */
	CHECK(std::string(set_home("./some/dir/prog")) == here + "/some/dir");
	CHECK(std::string(getenv("home")) == here + "/some/dir");
	std::string shdir = sh.substr(0, sh.size() - 4);
	CHECK(std::string(set_home("sh")) == shdir);	/* line end gone */
	CHECK(std::string(set_home("no-such-program-q7")) == ".");
	CHECK(std::string(set_home("/prog")) == "/");
}
