/* Child processes, with real programs.  Every case also checks the open
 * descriptors: none may be left behind in the parent, and a child that
 * lists its own descriptors must see exactly the ones the parent had
 * (with its standard streams changed as asked), no pipe ends besides. */
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "duvavev.h"

typedef std::set<int> Fds;

namespace doctest {
template <> struct StringMaker<Fds> {
	static String convert(const Fds &s)
	{
		std::string r = "{";

		for (int fd : s)
			r += " " + std::to_string(fd);
		return (r + " }").c_str();
	}
};
}

static Fds
open_fds(void)
{
	Fds s;
	DIR *d = opendir("/proc/self/fd");
	struct dirent *e;

	REQUIRE(d != NULL);
	while ((e = readdir(d)))
		if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(d))
			s.insert(atoi(e->d_name));
	closedir(d);
	return s;
}

/* the descriptor numbers in the output of ls */
static Fds
parse_fds(const std::string &out)
{
	Fds s;
	std::istringstream in(out);
	int n;

	while (in >> n)
		s.insert(n);
	return s;
}

static std::string
take(char *s)
{
	std::string r = s;

	free(s);
	return r;
}

/* the shell lists the descriptors it was started with */
static char *const list_argv[] = {(char *)"sh", (char *)"-c",
	(char *)"ls /proc/$$/fd", NULL};

/* a hang turns into a failure instead of a stuck test run */
struct Deadline {
	Deadline() { alarm(20); }
	~Deadline() { alarm(0); }
};

TEST_CASE("waitpid_ex")
{
	Deadline d;
	int code = 77;
	pid_t pid = fork();

	REQUIRE(pid >= 0);
	if (pid == 0)
		_exit(5);
	CHECK(waitpid_ex(pid, &code, 0) == pid);
	CHECK(code == 5);

	pid = fork();
	if (pid == 0)
		_exit(6);
	CHECK(waitpid_ex(pid, NULL, 0) == pid);	/* just waits */

	/* killed by a signal: the code is left as it was */
	pid = fork();
	if (pid == 0) {
		pause();
		_exit(0);
	}
	code = 77;
	CHECK(waitpid_ex(pid, &code, WNOHANG) == 0);	/* still running */
	CHECK(code == 77);
	kill(pid, SIGKILL);
	CHECK(waitpid_ex(pid, &code, 0) == pid);
	CHECK(code == 77);

	CHECK(waitpid_ex(pid, &code, 0) == -1);	/* already reaped */
	CHECK(code == 77);
}

TEST_CASE("read_cmd")
{
	Deadline d;
	Fds before = open_fds();

	CHECK(take(read_cmd("echo one; echo two")) == "one\ntwo\n");
	CHECK(take(read_cmd("true")) == "");
	CHECK(take(read_cmd("exit 9")) == "");
	CHECK(take(read_cmd("printf 'a\\0b'")) == "a");	/* text up to a zero */
	CHECK(take(read_cmd("no-such-program-q7 2>/dev/null")) == "");
	std::string big = take(read_cmd("yes 0123456789 | head -n 20000"));
	CHECK(big.size() == 20000 * 11);

	/* the shell sees the parent's descriptors, with a pipe as its
	 * standard output and no other pipe end */
	CHECK(parse_fds(take(read_cmd("ls /proc/$$/fd"))) == before);
	CHECK(open_fds() == before);
}

TEST_CASE("cmd_run and cmd_run1: exit codes")
{
	Deadline d;
	Fds before = open_fds();
	static const struct {
		const char *argv[4];
		int code;
	} cases[] = {
		{{"sh", "-c", "exit 3", NULL}, 3},
		{{"true", NULL}, 0},
		{{"sh", "-c", "exit 255", NULL}, 255},
		{{"no-such-program-q7", NULL}, 255},
		{{"./no/such/path", NULL}, 255},
		{{"sh", "-c", "kill -9 $$", NULL}, -1},
		{{"sh", "-c", "kill -TERM $$", NULL}, -1},
	};

	for (const auto &c : cases) {
		char *const *argv = (char *const *)c.argv;
		CAPTURE(c.argv[0]);
		CAPTURE(c.argv[2] ? c.argv[2] : "");
		CHECK(cmd_run(argv, 0, 0, 0) == c.code);
		CHECK(cmd_run(argv, 1, 1, 1) == c.code);
		CHECK(cmd_run1(argv, 0) == c.code);
		CHECK(cmd_run1(argv, 1) == c.code);
	}
	CHECK(open_fds() == before);
}

/* a pipe in place of the test's own standard input, for the children
 * that inherit it */
struct Stdin {
	int saved;
	explicit Stdin(const char *data)
	{
		int p[2];

		REQUIRE(pipe(p) == 0);
		REQUIRE(write(p[1], data, strlen(data)) == (ssize_t)strlen(data));
		close(p[1]);
		saved = dup(0);
		dup2(p[0], 0);
		close(p[0]);
	}
	~Stdin()
	{
		dup2(saved, 0);
		close(saved);
	}
};

TEST_CASE("standard input: inherited or closed")
{
	Deadline d;
	Fds before = open_fds();
	char *const read_exit[] = {(char *)"sh", (char *)"-c",
		(char *)"read x && exit $x; exit 99", NULL};
	char *const cat_rc[] = {(char *)"sh", (char *)"-c",
		(char *)"cat 2>/dev/null; echo rc=$?", NULL};

	{
		Stdin in("7\n");
		CHECK(cmd_run(read_exit, 0, 0, 0) == 7);
	}
	{
		Stdin in("8\n");
		CHECK(cmd_run1(read_exit, 0) == 8);
	}
	{
		Stdin in("9\n");
		CHECK(cmd_run(read_exit, 1, 0, 0) == 99);	/* read fails */
		CHECK(cmd_run1(read_exit, 1) == 99);
	}
	{
		Stdin in("fed text\n");
		CHECK(take(read_cmdv(cat_rc, 0)) == "fed text\nrc=0\n");
	}
	{
		/* closed: cat's read fails */
		Stdin in("fed text\n");
		CHECK(take(read_cmdv(cat_rc, 1)) == "rc=1\n");
	}
	CHECK(open_fds() == before);
}

TEST_CASE("read_cmdv")
{
	Deadline d;
	Fds before = open_fds();
	char *const two[] = {(char *)"printf", (char *)"%s\\n",
		(char *)"a b", (char *)"c", NULL};
	char *const none[] = {(char *)"true", NULL};
	char *const missing[] = {(char *)"no-such-program-q7", NULL};

	CHECK(take(read_cmdv(two, 0)) == "a b\nc\n");	/* no shell between */
	CHECK(take(read_cmdv(none, 0)) == "");
	CHECK(take(read_cmdv(missing, 0)) == "");

	Fds child = parse_fds(take(read_cmdv(list_argv, 0)));
	CHECK(child == before);
	Fds want = before;
	want.erase(0);
	child = parse_fds(take(read_cmdv(list_argv, 1)));
	CHECK(child == want);
	CHECK(open_fds() == before);
}

TEST_CASE("cmd_pipe")
{
	Deadline d;
	Fds before = open_fds();
	char *const cat[] = {(char *)"cat", NULL};
	int modes[2], code;
	pid_t pid;
	char *out;

	/* both streams piped: the child sees the end of its input once the
	 * caller closes its end, so it finishes */
	modes[0] = 1;
	modes[1] = 1;
	pid = cmd_pipe(cat, modes, 0);
	REQUIRE(pid > 0);
	REQUIRE(modes[0] >= 0);
	REQUIRE(modes[1] >= 0);
	writeall(modes[1], "through cat\n", 12);
	close(modes[1]);
	out = readall(modes[0], NULL);
	close(modes[0]);
	CHECK(std::string(out) == "through cat\n");
	free(out);
	code = -5;
	CHECK(waitpid_ex(pid, &code, 0) == pid);
	CHECK(code == 0);
	CHECK(open_fds() == before);

	/* output only: the read end first, -1 second */
	modes[0] = 0;
	modes[1] = 1;
	pid = cmd_pipe(list_argv, modes, 0);
	REQUIRE(pid > 0);
	CHECK(modes[0] >= 0);
	CHECK(modes[1] == -1);
	out = readall(modes[0], NULL);
	close(modes[0]);
	CHECK(parse_fds(out) == before);
	free(out);
	waitpid_ex(pid, NULL, 0);

	/* quiet: standard error closed */
	modes[0] = 0;
	modes[1] = 1;
	pid = cmd_pipe(list_argv, modes, 1);
	REQUIRE(pid > 0);
	out = readall(modes[0], NULL);
	close(modes[0]);
	Fds want = before;
	want.erase(2);
	CHECK(parse_fds(out) == want);
	free(out);
	waitpid_ex(pid, NULL, 0);

	/* input only: -1 first, the write end second */
	char *const read_exit[] = {(char *)"sh", (char *)"-c",
		(char *)"read x && exit $x", NULL};
	modes[0] = 1;
	modes[1] = 0;
	pid = cmd_pipe(read_exit, modes, 0);
	REQUIRE(pid > 0);
	CHECK(modes[0] == -1);
	REQUIRE(modes[1] >= 0);
	writeall(modes[1], "42\n", 3);
	close(modes[1]);
	code = -5;
	waitpid_ex(pid, &code, 0);
	CHECK(code == 42);

	/* input piped, output closed */
	char *const count[] = {(char *)"sh", (char *)"-c",
		(char *)"n=$(wc -c); [ -e /proc/$$/fd/1 ] && exit 1; exit $n",
		NULL};
	modes[0] = 1;
	modes[1] = 2;
	pid = cmd_pipe(count, modes, 1);
	REQUIRE(pid > 0);
	CHECK(modes[0] == -1);
	writeall(modes[1], "12345", 5);
	close(modes[1]);
	code = -5;
	waitpid_ex(pid, &code, 0);
	CHECK(code == 5);

	/* a program that cannot be run */
	char *const missing[] = {(char *)"no-such-program-q7", NULL};
	modes[0] = 1;
	modes[1] = 1;
	pid = cmd_pipe(missing, modes, 0);
	REQUIRE(pid > 0);
	close(modes[1]);
	out = readall(modes[0], NULL);
	close(modes[0]);
	CHECK(out[0] == 0);
	free(out);
	code = -5;
	waitpid_ex(pid, &code, 0);
	CHECK(code == 255);

	CHECK(open_fds() == before);
}

TEST_CASE("children of a caller whose standard streams are closed")
{
	Deadline d;
	char *const cat[] = {(char *)"cat", NULL};
	int saved0 = dup(0), saved1 = dup(1);
	int modes[2] = {1, 1};
	pid_t pid;
	char *out;

	/* the pipes land on descriptors 0 and 1 and must still end up in
	 * the right places in the child */
	close(0);
	close(1);
	pid = cmd_pipe(cat, modes, 0);
	/* our ends sit on 0 and 1 now: move them away before those are
	 * given back */
	for (int i = 0; i < 2; i++) {
		int fd = fcntl(modes[i], F_DUPFD, 10);
		close(modes[i]);
		modes[i] = fd;
	}
	dup2(saved0, 0);
	dup2(saved1, 1);
	close(saved0);
	close(saved1);
	REQUIRE(pid > 0);
	writeall(modes[1], "crossed\n", 8);
	close(modes[1]);
	out = readall(modes[0], NULL);
	close(modes[0]);
	CHECK(std::string(out) == "crossed\n");
	free(out);
	int code = -5;
	waitpid_ex(pid, &code, 0);
	CHECK(code == 0);

	/* read_cmd with standard output closed */
	saved1 = dup(1);
	close(1);
	out = read_cmd("echo still here");
	dup2(saved1, 1);
	close(saved1);
	CHECK(std::string(out) == "still here\n");
	free(out);
}
