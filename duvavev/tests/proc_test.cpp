/* Child processes, with real programs.  Every case also checks the open
 * descriptors: none may be left behind in the parent, and a child that
 * lists its own descriptors must see exactly the ones the parent had
 * (with its standard streams changed as asked), no pipe ends besides.
 * A stream asked to be absent or quiet is /dev/null in the child. */
#include <doctest/doctest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "duvavev.h"
#include "../../tools/testkit.h"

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
		int fd = pipe_with(data);

		saved = dup(0);
		dup2(fd, 0);
		close(fd);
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
		/* absent: cat meets the end of /dev/null, none of the text */
		Stdin in("fed text\n");
		CHECK(take(read_cmdv(cat_rc, 1)) == "rc=0\n");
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
	child = parse_fds(take(read_cmdv(list_argv, 1)));	/* 0: /dev/null */
	CHECK(child == before);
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

	/* quiet: standard error on /dev/null, no descriptor more */
	modes[0] = 0;
	modes[1] = 1;
	pid = cmd_pipe(list_argv, modes, 1);
	REQUIRE(pid > 0);
	out = readall(modes[0], NULL);
	close(modes[0]);
	CHECK(parse_fds(out) == before);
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

	/* input piped, output absent */
	char *const count[] = {(char *)"sh", (char *)"-c",
		(char *)"n=$(wc -c); [ \"$(readlink /proc/$$/fd/1)\" = /dev/null ]"
		" || exit 1; exit $n", NULL};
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

static std::string
file_text(const std::string &name)
{
	int fd = open(name.c_str(), O_RDONLY);

	if (fd < 0)
		return "(none)";
	std::string r = take(readall(fd, NULL));
	close(fd);
	return r;
}

/* what descriptor fd of this process is, as a child's readlink gives it */
static std::string
own_stream(int fd)
{
	char buf[256];
	ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(),
		buf, sizeof buf);

	return n < 0 ? "closed" : std::string(buf, n);
}

/* our standard output or error into a file for a while */
struct Redirect {
	int fd, saved;
	Redirect(int which, const std::string &file) : fd(which)
	{
		int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

		REQUIRE(f >= 0);
		fflush(stdout);
		saved = dup(fd);
		dup2(f, fd);
		close(f);
	}
	~Redirect()
	{
		dup2(saved, fd);
		close(saved);
	}
};

TEST_CASE("streams asked to be absent or quiet are /dev/null")
{
	Deadline d;
	ScratchDir dir("proctest.");
	std::string out = dir / "streams";
	/* The child writes what its descriptors 0 to 2 are into the file, one
	 * letter each: n /dev/null, o the same as the caller's, p another
	 * pipe, c closed.  (Only the shell's own tests look, as any
	 * redirection would change what it looks at.) */
	char *const show[] = {(char *)"sh", (char *)"-c",
		(char *)"for i in 0 1 2; do f=/proc/$$/fd/$i; "
		"if [ $f -ef /dev/null ]; then r=${r}n; "
		"elif [ $f -ef /proc/$PPID/fd/$i ]; then r=${r}o; "
		"elif [ -p $f ]; then r=${r}p; "
		"elif [ -e $f ]; then r=${r}?; else r=${r}c; fi; done; "
		"echo $r >\"$0\"", (char *)out.c_str(), NULL};
	enum { RUN, RUN1, READV, PIPE_ };
	static const struct {
		int call;
		int in, out, quiet;
		const char *want;
	} cases[] = {
		{RUN, 0, 0, 0, "ooo"}, {RUN, 1, 0, 0, "noo"},
		{RUN, 0, 1, 0, "ono"}, {RUN, 0, 0, 1, "oon"},
		{RUN, 1, 1, 0, "nno"}, {RUN, 1, 0, 1, "non"},
		{RUN, 0, 1, 1, "onn"}, {RUN, 1, 1, 1, "nnn"},
		{RUN1, 0, 0, 0, "ooo"}, {RUN1, 1, 0, 0, "noo"},
		{READV, 0, 0, 0, "opo"}, {READV, 1, 0, 0, "npo"},
		/* cmd_pipe takes the modes themselves */
		{PIPE_, 2, 2, 1, "nnn"}, {PIPE_, 1, 2, 0, "pno"},
		{PIPE_, 2, 1, 1, "npn"}, {PIPE_, 0, 0, 1, "oon"},
	};
	Stdin in("");	/* so that an inherited input is no /dev/null */
	Fds before = open_fds();

	for (const auto &c : cases) {
		CAPTURE(c.call);
		CAPTURE(c.in);
		CAPTURE(c.out);
		CAPTURE(c.quiet);
		unlink(out.c_str());
		if (c.call == RUN) {
			CHECK(cmd_run(show, c.in, c.out, c.quiet) == 0);
		} else if (c.call == RUN1) {
			CHECK(cmd_run1(show, c.in) == 0);
		} else if (c.call == READV) {
			CHECK(take(read_cmdv(show, c.in)) == "");
		} else {
			int modes[2] = {c.in, c.out};
			pid_t pid = cmd_pipe(show, modes, c.quiet);
			REQUIRE(pid > 0);
			if (modes[1] >= 0)
				close(modes[1]);
			if (modes[0] >= 0) {
				free(readall(modes[0], NULL));
				close(modes[0]);
			}
			int code = -5;
			waitpid_ex(pid, &code, 0);
			CHECK(code == 0);
		}
		std::string want = c.want;
		for (int fd = 1; fd < 3; fd++)
			if (want[fd] == 'o' && own_stream(fd) == "/dev/null")
				want[fd] = 'n';	/* the test run's own */
		CHECK(file_text(out) == want + "\n");
	}
	CHECK(open_fds() == before);
}

/* The child opens a file of its own, then reads its input and writes a
 * warning and a line of output: with a standard stream closed, the file
 * would take that descriptor and the warning or the output would land in
 * it, or the input would be the file. */
TEST_CASE("the child's own files never take a standard descriptor")
{
	Deadline d;
	ScratchDir dir("proctest.");
	std::string data = dir / "data.txt";
	std::string shown = dir / "stdout", warned = dir / "stderr";
	char *const awk[] = {(char *)"awk", (char *)
		"BEGIN { printf \"data\\n\" > ARGV[1]; fflush(ARGV[1]);"
		" r = getline l < \"-\"; print \"warning \" r > \"/dev/stderr\";"
		" print \"out\" }", (char *)data.c_str(), NULL};
	static const struct {
		char in, out, quiet;
		const char *out_text, *err_text;
	} cases[] = {
		{0, 0, 0, "out\n", "warning 1\n"},
		{0, 0, 1, "out\n", ""},
		{0, 1, 0, "", "warning 1\n"},
		{0, 1, 1, "", ""},
		{1, 0, 0, "out\n", "warning 0\n"},	/* empty input */
		{1, 0, 1, "out\n", ""},
		{1, 1, 0, "", "warning 0\n"},
		{1, 1, 1, "", ""},
	};
	Fds before = open_fds();

	for (const auto &c : cases) {
		CAPTURE((int)c.in);
		CAPTURE((int)c.out);
		CAPTURE((int)c.quiet);
		unlink(data.c_str());
		{
			Stdin in("payload\n");
			Redirect o(1, shown), e(2, warned);
			CHECK(cmd_run(awk, c.in, c.out, c.quiet) == 0);
		}
		CHECK(file_text(data) == "data\n");
		CHECK(file_text(shown) == c.out_text);
		CHECK(file_text(warned) == c.err_text);
	}
	CHECK(open_fds() == before);
}

TEST_CASE("the caller's pipe ends reach no other child")
{
	Deadline d;
	Fds before = open_fds();
	char *const cat[] = {(char *)"cat", NULL};
	int a[2] = {1, 1}, b[2] = {1, 1}, code;
	pid_t pa, pb;

	/* the second cat holding the first one's input would keep the
	 * first from ever seeing the end of it */
	pa = cmd_pipe(cat, a, 0);
	pb = cmd_pipe(cat, b, 0);
	REQUIRE(pa > 0);
	REQUIRE(pb > 0);
	CHECK((fcntl(a[0], F_GETFD) & FD_CLOEXEC) != 0);
	CHECK((fcntl(a[1], F_GETFD) & FD_CLOEXEC) != 0);
	writeall(a[1], "first\n", 6);
	close(a[1]);
	CHECK(take(readall(a[0], NULL)) == "first\n");
	close(a[0]);
	code = -5;
	CHECK(waitpid_ex(pa, &code, 0) == pa);
	CHECK(code == 0);
	close(b[1]);
	CHECK(take(readall(b[0], NULL)) == "");
	close(b[0]);
	waitpid_ex(pb, NULL, 0);
	CHECK(open_fds() == before);

	/* children started while a pipe is live list none of its ends */
	a[0] = a[1] = 1;
	pa = cmd_pipe(cat, a, 0);
	REQUIRE(pa > 0);
	CHECK(parse_fds(take(read_cmdv(list_argv, 0))) == before);
	CHECK(parse_fds(take(read_cmd("ls /proc/$$/fd"))) == before);
	b[0] = 0;
	b[1] = 1;
	pb = cmd_pipe(list_argv, b, 1);
	REQUIRE(pb > 0);
	CHECK(parse_fds(take(readall(b[0], NULL))) == before);
	close(b[0]);
	waitpid_ex(pb, NULL, 0);
	close(a[1]);
	close(a[0]);
	waitpid_ex(pa, NULL, 0);
	CHECK(open_fds() == before);
}

/* The descriptor table filled below a lowered limit, leaving `room`
 * descriptors free; all undone on leaving. */
struct FullTable {
	struct rlimit old;
	std::vector<int> fill;
	FullTable(int room)
	{
		struct rlimit low;
		int fd;

		REQUIRE(getrlimit(RLIMIT_NOFILE, &old) == 0);
		low = old;
		if (low.rlim_max == RLIM_INFINITY || low.rlim_max > 64)
			low.rlim_cur = 64;
		REQUIRE(setrlimit(RLIMIT_NOFILE, &low) == 0);
		while ((fd = dup(2)) >= 0)
			fill.push_back(fd);
		REQUIRE((int)fill.size() >= room);
		for (int i = 0; i < room; i++) {
			close(fill.back());
			fill.pop_back();
		}
	}
	~FullTable()
	{
		for (int fd : fill)
			close(fd);
		setrlimit(RLIMIT_NOFILE, &old);
	}
};

/* true when this process has no child at all, running or ended */
static bool
no_children(void)
{
	return waitpid(-1, NULL, WNOHANG) < 0 && errno == ECHILD;
}

TEST_CASE("nothing is started when its streams cannot be made")
{
	Deadline d;
	ScratchDir dir("proctest.");
	std::string shown = dir / "stdout";
	char *const leak[] = {(char *)"sh", (char *)"-c",
		(char *)"echo LEAKED; exit 5", NULL};
	enum { READ_CMD, READV, RUN, RUN1, PIPE_ };
	static const struct {
		int call;
		int room;	/* free descriptors */
		int in, out, quiet;
	} cases[] = {
		{READ_CMD, 1, 0, 0, 0},
		{READV, 1, 0, 0, 0},
		{READV, 2, 1, 0, 0},	/* the pipe, then no /dev/null */
		{PIPE_, 1, 1, 1, 0},
		{PIPE_, 3, 1, 1, 0},	/* the first pipe made, the second not */
		{PIPE_, 2, 1, 2, 0},
		{PIPE_, 2, 0, 1, 1},
		{PIPE_, 0, 2, 0, 0},
		{RUN, 0, 1, 0, 0},
		{RUN, 0, 0, 1, 0},
		{RUN, 0, 0, 0, 1},
		{RUN1, 0, 1, 0, 0},
	};
	Fds before = open_fds();

	REQUIRE(no_children());
	for (const auto &c : cases) {
		CAPTURE(c.call);
		CAPTURE(c.room);
		CAPTURE(c.in);
		CAPTURE(c.out);
		CAPTURE(c.quiet);
		{
			Redirect o(1, shown);
			FullTable t(c.room);
			if (c.call == READ_CMD) {
				CHECK(take(read_cmd("echo LEAKED")) == "");
			} else if (c.call == READV) {
				CHECK(take(read_cmdv(leak, c.in)) == "");
			} else if (c.call == RUN) {
				CHECK(cmd_run(leak, c.in, c.out, c.quiet) == -1);
			} else if (c.call == RUN1) {
				CHECK(cmd_run1(leak, c.in) == -1);
			} else {
				int modes[2] = {c.in, c.out};
				CHECK(cmd_pipe(leak, modes, c.quiet) == 0);
				CHECK(modes[0] == -1);
				CHECK(modes[1] == -1);
			}
			CHECK(no_children());
		}
		while (waitpid(-1, NULL, 0) > 0)
			;
		CHECK(file_text(shown) == "");
		CHECK(open_fds() == before);
	}
}

static volatile sig_atomic_t ticks;

static void
tick(int)
{
	ticks = ticks + 1;
}

TEST_CASE("waits are not cut short by a signal")
{
	Deadline d;
	struct sigaction sa, old;
	struct sigevent ev;
	struct itimerspec every = {{0, 20000000}, {0, 20000000}};
	timer_t timer;
	char *const exit3[] = {(char *)"sh", (char *)"-c",
		(char *)"sleep 0.3; exit 3", NULL};
	char *const late_end[] = {(char *)"sh", (char *)"-c",
		(char *)"echo out; exec >&-; sleep 0.3", NULL};
	Fds before = open_fds();
	int code;

	/* a handler that does not restart what it interrupts */
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = tick;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;
	REQUIRE(sigaction(SIGUSR1, &sa, &old) == 0);
	memset(&ev, 0, sizeof ev);
	ev.sigev_notify = SIGEV_SIGNAL;
	ev.sigev_signo = SIGUSR1;
	REQUIRE(timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0);
	REQUIRE(timer_settime(timer, 0, &every, NULL) == 0);
	ticks = 0;

	CHECK(cmd_run(exit3, 0, 0, 0) == 3);
	CHECK(cmd_run(exit3, 1, 1, 1) == 3);
	CHECK(cmd_run1(exit3, 0) == 3);
	CHECK(no_children());
	CHECK(take(read_cmdv(late_end, 0)) == "out\n");
	CHECK(no_children());
	CHECK(take(read_cmd("echo out; exec >&-; sleep 0.3")) == "out\n");
	CHECK(no_children());
	pid_t pid = fork();
	REQUIRE(pid >= 0);
	if (pid == 0) {
		usleep(300000);
		_exit(4);
	}
	code = -5;
	CHECK(waitpid_ex(pid, &code, 0) == pid);
	CHECK(code == 4);
	CHECK(ticks > 10);	/* the waits were interrupted indeed */

	timer_delete(timer);
	sigaction(SIGUSR1, &old, NULL);
	while (waitpid(-1, NULL, 0) > 0)
		;
	CHECK(open_fds() == before);
}

/* With SIGCHLD ignored the system keeps no status of an ended child: the
 * waits come back with -1 once the child has ended, as system() does,
 * and a child that lives on elsewhere holds none of them up. */
TEST_CASE("a caller that ignores SIGCHLD gets -1 from the waits")
{
	Deadline d;
	struct sigaction ign, old;
	char *const exit3[] = {(char *)"sh", (char *)"-c", (char *)"exit 3", NULL};
	char *const echo[] = {(char *)"echo", (char *)"out", NULL};
	char *const cat[] = {(char *)"cat", NULL};
	Fds before = open_fds();
	int modes[2] = {1, 1}, code;
	pid_t pid, lives_on;

	memset(&ign, 0, sizeof ign);
	ign.sa_handler = SIG_IGN;
	sigemptyset(&ign.sa_mask);
	REQUIRE(sigaction(SIGCHLD, &ign, &old) == 0);

	/* a child that ends only when its input does, all through the case */
	lives_on = cmd_pipe(cat, modes, 0);
	REQUIRE(lives_on > 0);

	CHECK(system("exit 3") == -1);	/* what the waits follow */
	CHECK(cmd_run(exit3, 0, 0, 0) == -1);
	CHECK(cmd_run(exit3, 1, 1, 1) == -1);
	CHECK(cmd_run1(exit3, 0) == -1);
	CHECK(cmd_run1(exit3, 1) == -1);
	pid = fork();
	REQUIRE(pid >= 0);
	if (pid == 0)
		_exit(4);
	code = 77;
	CHECK(waitpid_ex(pid, &code, 0) == -1);
	CHECK(code == 77);
	/* the output is still all there */
	CHECK(take(read_cmd("echo out")) == "out\n");
	CHECK(take(read_cmdv(echo, 0)) == "out\n");

	writeall(modes[1], "last\n", 5);
	close(modes[1]);
	CHECK(take(readall(modes[0], NULL)) == "last\n");
	close(modes[0]);
	code = 77;
	CHECK(waitpid_ex(lives_on, &code, 0) == -1);
	CHECK(code == 77);

	sigaction(SIGCHLD, &old, NULL);
	CHECK(no_children());
	CHECK(open_fds() == before);
}
