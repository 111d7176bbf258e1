/* Whole-file and line readers, on real pipes.  A feeder child writes the
 * input in small pieces with pauses between them, so the readers meet
 * lines (and CR LF pairs) split across reads. */
#include <doctest/doctest.h>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "duvavev.h"
#include "../../tools/testkit.h"

typedef std::vector<std::string> Lines;

static pid_t feeder;

/* A pipe whose read end is returned; a child writes the pieces into it,
 * 2 ms apart, and closes it. */
static int
feed(const std::vector<std::string> &pieces, unsigned pause_us = 2000)
{
	int fds[2];

	REQUIRE(pipe(fds) == 0);
	feeder = fork();
	REQUIRE(feeder >= 0);
	if (feeder == 0) {
		close(fds[0]);
		for (const std::string &p : pieces) {
			if (write(fds[1], p.data(), p.size()) < 0)
				_exit(1);
			usleep(pause_us);
		}
		_exit(0);
	}
	close(fds[1]);
	return fds[0];
}

static void
feed_done(int fd)
{
	int st;

	close(fd);
	REQUIRE(waitpid(feeder, &st, 0) == feeder);
}

/* the text cut into pieces of at most k bytes */
static std::vector<std::string>
pieces_of(const std::string &s, size_t k)
{
	std::vector<std::string> v;

	for (size_t i = 0; i < s.size(); i += k)
		v.push_back(s.substr(i, k));
	return v;
}

/* Lines as LF, CR and CR LF end them; a piece after the last line end is
 * a line when it is not empty. */
static Lines
model_lines(const std::string &s)
{
	Lines v;
	std::string cur;
	size_t i = 0;

	while (i < s.size()) {
		char c = s[i++];
		if (c == '\r' || c == '\n') {
			if (c == '\r' && i < s.size() && s[i] == '\n')
				i++;
			v.push_back(cur);
			cur.clear();
		} else {
			cur += c;
		}
	}
	if (!cur.empty())
		v.push_back(cur);
	return v;
}

static Lines
lines_readline_dup(int fd, char *state)
{
	Lines v;
	char *l;

	while ((l = readline_dup(fd, state))) {
		v.push_back(l);
		free(l);
	}
	return v;
}

static Lines
lines_strreadline(const char *text)
{
	Lines v;
	char *cur = (char *)text;
	char st[2] = {0, 0};
	char **l;

	while (*(l = strreadline_imp(&cur, st))) {
		v.push_back(*l);
		REQUIRE(cur >= text);
		REQUIRE(cur <= text + strlen(text));
	}
	CHECK(*cur == 0);
	return v;
}

static Lines
lines_strline(const char *text)
{
	Lines v;
	const char **a = strline(text);

	for (int i = 0; a[i]; i += 2) {
		REQUIRE(a[i + 1] != NULL);
		v.push_back(std::string(a[i], a[i + 1] - a[i]));
		/* the end points at the line end or the terminator */
		CHECK((*a[i + 1] == '\r' || *a[i + 1] == '\n' || *a[i + 1] == 0));
	}
	free(a);
	return v;
}

TEST_CASE("line readers on the listed inputs")
{
	static const struct {
		const char *in;
		Lines out;
	} cases[] = {
		{"", {}},
		{"a", {"a"}},
		{"a\r\nb\nc", {"a", "b", "c"}},
		{"a\r\rb", {"a", "", "b"}},
		{"a\rb\nc", {"a", "b", "c"}},	/* LF after b ends b */
		{"a\r", {"a"}},
		{"a\r\n", {"a"}},
		{"\r", {""}},
		{"a\r\r", {"a", ""}},
		{"\n", {""}},
		{"a\n\n", {"a", ""}},
		{"\r\n\r\n", {"", ""}},
		{"\n\r", {"", ""}},
		{"\r\r\n\n", {"", "", ""}},
		{"one line that is longer than sixteen bytes, twice over\r\nx",
			{"one line that is longer than sixteen bytes, twice over", "x"}},
	};

	for (const auto &c : cases) {
		CAPTURE(c.in);
		CHECK(lines_strreadline(c.in) == c.out);
		CHECK(lines_strline(c.in) == c.out);
		for (size_t k : {(size_t)1, (size_t)2, (size_t)100}) {
			char st[2] = {0, 0};
			int fd = feed(pieces_of(c.in, k), 300);
			CAPTURE(k);
			CHECK(lines_readline_dup(fd, st) == c.out);
			CHECK(st[1] == 0);
			feed_done(fd);
		}
	}
}

/* Every text of up to seven bytes over a, CR and LF, by all three
 * line-end-aware readers, against the model. */
TEST_CASE("line readers over every line-end combination")
{
	static const char alpha[] = {'a', '\r', '\n'};
	std::string all;	/* every text, each followed by a zero byte */
	std::vector<std::string> texts;

	for (int len = 0; len <= 7; len++) {
		int total = 1;
		for (int i = 0; i < len; i++)
			total *= 3;
		for (int code = 0; code < total; code++) {
			std::string s;
			for (int i = 0, c = code; i < len; i++, c /= 3)
				s += alpha[c % 3];
			texts.push_back(s);
		}
	}
	for (const std::string &s : texts) {
		Lines want = model_lines(s);
		CAPTURE(s);
		REQUIRE(lines_strreadline(s.c_str()) == want);
		REQUIRE(lines_strline(s.c_str()) == want);

		/* a pipe written in full: readline_dup reads a byte at a time
		 * whatever the pieces are */
		char st[2] = {0, 0};
		int fd = pipe_with(s);
		REQUIRE(lines_readline_dup(fd, st) == want);
		close(fd);
	}
}

TEST_CASE("readline_dup state bytes and what it leaves unread")
{
	char st[2] = {0, 0};
	char rest[16];
	char *l;
	int fd = pipe_with("a\r\nb\nc\rd");

	l = readline_dup(fd, st);
	CHECK(std::string(l) == "a");
	CHECK(st[1] == '\r');
	CHECK(st[0] == 0);
	free(l);

	l = readline_dup(fd, st);	/* skips the LF of the pair */
	CHECK(std::string(l) == "b");
	CHECK(st[0] == '\n');
	CHECK(st[1] == '\n');
	free(l);

	l = readline_dup(fd, st);
	CHECK(std::string(l) == "c");
	CHECK(st[0] == 0);
	CHECK(st[1] == '\r');
	free(l);

	/* nothing past the line end was consumed: the descriptor still
	 * holds exactly d */
	CHECK(read(fd, rest, sizeof rest) == 1);
	CHECK(rest[0] == 'd');
	close(fd);

	/* a, CR, LF: the next call skips the LF, finds the end and says so */
	fd = pipe_with("a\r\n");
	st[0] = st[1] = 0;
	l = readline_dup(fd, st);
	free(l);
	CHECK(readline_dup(fd, st) == NULL);
	CHECK(st[0] == '\n');
	CHECK(st[1] == 0);
	close(fd);

	/* a pair split across two writes seconds apart is still one end */
	fd = feed({"a\r", "\nb"}, 20000);
	st[0] = st[1] = 0;
	CHECK(lines_readline_dup(fd, st) == Lines{"a", "b"});
	feed_done(fd);
}

TEST_CASE("readline_dup on a closed descriptor")
{
	int fds[2];
	char st[2] = {'\r', '\r'};

	REQUIRE(pipe(fds) == 0);
	close(fds[0]);
	close(fds[1]);
	CHECK(readline_dup(fds[0], st) == NULL);	/* read fails: the end */
	CHECK(st[0] == 0);
	CHECK(st[1] == 0);
}

static Lines got;
static int stop_after;

static char
collect(char *line)
{
	got.push_back(line);
	return stop_after > 0 && (int)got.size() >= stop_after;
}

static Lines
freadline_over(const std::vector<std::string> &pieces, int stop = 0)
{
	int fd = feed(pieces, 300);

	got.clear();
	stop_after = stop;
	freadline(fd, collect);
	feed_done(fd);
	return got;
}

TEST_CASE("freadline")
{
	/* lines with their LF; the last without one; CR stays */
	CHECK(freadline_over({"a\nb"}) == Lines{"a\n", "b"});
	CHECK(freadline_over({"a\n", "b\n"}) == Lines{"a\n", "b\n"});
	CHECK(freadline_over({"a\r\nb\rc\n"}) == Lines{"a\r\n", "b\rc\n"});
	CHECK(freadline_over({""}).empty());
	CHECK(freadline_over({"\n\n"}) == Lines{"\n", "\n"});

	/* lines split across reads are joined */
	CHECK(freadline_over({"ab", "c", "d\ne", "f"}) == Lines{"abcd\n", "ef"});
	CHECK(freadline_over(pieces_of("one\ntwo\nthree", 1)) ==
		Lines{"one\n", "two\n", "three"});

	/* stopping on the first line: nothing more is delivered */
	CHECK(freadline_over({"a\nb\nc\n"}, 1) == Lines{"a\n"});
	CHECK(freadline_over({"a\n", "b\n", "c\n"}, 2) == Lines{"a\n", "b\n"});

	/* lines longer than a chunk */
	std::string big(2500, 'x');
	CHECK(freadline_over({big + "\n" + big}) == Lines{big + "\n", big});

	/* a zero byte ends the visible text of its line */
	CHECK(freadline_over({std::string("ab\0cd\nef", 8)}) ==
		Lines{"ab", "ef"});
}

TEST_CASE("readall and writeall")
{
	int fds[2], n = -1;
	char *s;
	int fd = pipe_with("");

	s = readall(fd, &n);
	CHECK(s[0] == 0);
	CHECK(n == 0);
	free(s);
	close(fd);

	/* zero bytes kept, a terminator added, pieces joined */
	std::string data("ab\0c", 4);
	fd = feed({data, "d", "ef"});
	s = readall(fd, &n);
	CHECK(n == 7);
	CHECK(std::string(s, 8) == std::string("ab\0cdef\0", 8));
	free(s);
	feed_done(fd);

	/* a larger body through writeall, read back whole (the count may
	 * be left out) */
	std::string body;
	for (int i = 0; i < 40000; i++)
		body += (char)(i * 7 + i / 256);
	pid_t pid;
	REQUIRE(pipe(fds) == 0);
	pid = fork();
	REQUIRE(pid >= 0);
	if (pid == 0) {
		close(fds[0]);
		writeall(fds[1], body.data(), body.size());
		writeall(fds[1], "", 0);
		_exit(0);
	}
	close(fds[1]);
	s = readall(fds[0], &n);
	CHECK(n == (int)body.size());
	CHECK(memcmp(s, body.data(), body.size()) == 0);
	free(s);
	close(fds[0]);
	waitpid(pid, NULL, 0);

	REQUIRE(pipe(fds) == 0);
	writeall(fds[1], "xyz", 3);
	close(fds[1]);
	s = readall(fds[0], NULL);
	CHECK(std::string(s) == "xyz");
	free(s);
	close(fds[0]);

	/* a write error gives up quietly */
	REQUIRE(pipe(fds) == 0);
	close(fds[0]);
	signal(SIGPIPE, SIG_IGN);
	writeall(fds[1], body.data(), body.size());
	signal(SIGPIPE, SIG_DFL);
	close(fds[1]);
}

TEST_CASE("strreadline_imp reuses its buffer and keeps its state")
{
	char text[] = "first\r" "second line\n";
	char *cur = text;
	char st[2] = {0, 0};
	char **l;

	l = strreadline_imp(&cur, st);
	CHECK(std::string(*l) == "first");
	CHECK(st[0] == '\r');
	CHECK(st[1] == 's');		/* read after the CR, belongs to the next */
	CHECK(cur == text + 7);
	l = strreadline_imp(&cur, st);
	CHECK(std::string(*l) == "second line");
	CHECK(st[0] == 0);
	CHECK(st[1] == '\n');
	l = strreadline_imp(&cur, st);
	CHECK(*l == NULL);
	CHECK(st[1] == 0);
	CHECK(cur == text + strlen(text));
	l = strreadline_imp(&cur, st);	/* stays at the end */
	CHECK(*l == NULL);
}

/* The writer starts late and pauses between pieces, so the readers meet
 * a descriptor with nothing ready more than once. */
TEST_CASE("non-blocking descriptors give the same bytes as blocking ones")
{
	const unsigned late = 50000;
	int fd, n = -1;
	char st[2] = {0, 0};

	fd = feed({"", "late ", std::string("da\0ta", 5)}, late);
	nonblocking(fd);
	char *s = readall(fd, &n);
	CHECK(n == 10);
	CHECK(std::string(s, n) == std::string("late da\0ta", 10));
	free(s);
	feed_done(fd);

	fd = feed({"", "a\r", "\nb\n", "c"}, late);
	nonblocking(fd);
	CHECK(lines_readline_dup(fd, st) == Lines{"a", "b", "c"});
	feed_done(fd);

	fd = feed({"", "a\n", "b"}, late);
	nonblocking(fd);
	got.clear();
	stop_after = 0;
	freadline(fd, collect);
	CHECK(got == Lines{"a\n", "b"});
	feed_done(fd);

	/* far more than a pipe holds, to a reader that starts late: the
	 * reader sees every byte and the end */
	std::string body(1 << 20, 0);
	for (size_t i = 0; i < body.size(); i++)
		body[i] = (char)(i * 131 + i / 4096);
	int fds[2];
	REQUIRE(pipe(fds) == 0);
	pid_t pid = fork();
	REQUIRE(pid >= 0);
	if (pid == 0) {
		std::string in;
		char buf[65536];
		ssize_t r;

		close(fds[1]);
		usleep(late);
		while ((r = read(fds[0], buf, sizeof buf)) > 0) {
			in.append(buf, r);
			usleep(1000);
		}
		_exit(in == body ? 0 : 1);
	}
	close(fds[0]);
	nonblocking(fds[1]);
	writeall(fds[1], body.data(), body.size());
	close(fds[1]);
	int status = -1;
	REQUIRE(waitpid(pid, &status, 0) == pid);
	CHECK(WIFEXITED(status));
	CHECK(WEXITSTATUS(status) == 0);
}
