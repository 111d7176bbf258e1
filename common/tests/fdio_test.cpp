/* Descriptor calls made again: reads and writes that a signal interrupts
 * (a handler installed without SA_RESTART, a timer firing every few
 * milliseconds) or that meet a non-blocking descriptor before the other
 * end is ready give the bytes a plain blocking call gives; real errors
 * still come back. */
#include <doctest/doctest.h>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../fdio.h"
#include "../../tools/testkit.h"

static volatile sig_atomic_t ticks;

static void
tick(int)
{
	ticks = ticks + 1;
}

/* SIGALRM every 2 ms while it is on, interrupting whatever blocks; the
 * handler is there before the first tick and stays until the last */
static void
interrupts(bool on)
{
	struct sigaction sa;
	struct itimerval it;

	memset(&sa, 0, sizeof sa);
	sa.sa_handler = on ? tick : SIG_DFL;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;	/* no SA_RESTART: the calls fail with EINTR */
	memset(&it, 0, sizeof it);
	if (on) {
		ticks = 0;
		it.it_interval.tv_usec = it.it_value.tv_usec = 2000;
		REQUIRE(sigaction(SIGALRM, &sa, NULL) == 0);
		REQUIRE(setitimer(ITIMER_REAL, &it, NULL) == 0);
	} else {
		REQUIRE(setitimer(ITIMER_REAL, &it, NULL) == 0);
		REQUIRE(sigaction(SIGALRM, &sa, NULL) == 0);
	}
}

/* a child that writes data to w after a pause, then ends */
static pid_t
late_writer(int r, int w, const std::string &data)
{
	pid_t pid = fork();

	REQUIRE(pid >= 0);
	if (pid == 0) {
		close(r);
		usleep(60000);
		_exit(write(w, data.data(), data.size()) == (ssize_t)data.size()
		    ? 0 : 1);
	}
	close(w);
	return pid;
}

/* a child that starts reading r after a pause, slowly, and ends with
 * status 0 when it got exactly want */
static pid_t
late_reader(int r, int w, const std::string &want)
{
	pid_t pid = fork();

	REQUIRE(pid >= 0);
	if (pid == 0) {
		std::string in;
		char buf[4096];
		ssize_t n;

		close(w);
		usleep(60000);
		while ((n = read(r, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
			if (n > 0)
				in.append(buf, n);
		_exit(in == want ? 0 : 1);
	}
	close(r);
	return pid;
}

static int
ended(pid_t pid)
{
	int st = -1;

	while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
		;
	return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/* a pipe's bytes: far more than a pipe holds */
static std::string
body(void)
{
	std::string s(1 << 18, 0);

	for (size_t i = 0; i < s.size(); i++)
		s[i] = (char)(i * 131 + i / 4096);
	return s;
}

TEST_CASE("reads and writes a signal interrupts or a descriptor holds up "
    "give every byte")
{
	static const struct {
		const char *what;
		bool signals, nonblock;
	} cases[] = {
		{ "interrupted", true, false },
		{ "would block", false, true },
		{ "both", true, true },
	};

	for (const auto &c : cases) {
		CAPTURE(c.what);
		int p[2];
		char buf[64];
		std::string all = body();

		/* a read before the writer writes, then to the end */
		REQUIRE(pipe(p) == 0);
		pid_t pid = late_writer(p[0], p[1], "late bytes");
		if (c.nonblock)
			nonblocking(p[0]);
		interrupts(c.signals);
		ssize_t n = fd_read(p[0], buf, sizeof buf);
		ssize_t end = fd_read(p[0], buf + (n > 0 ? n : 0), 1);
		int was = ticks;
		interrupts(false);
		CHECK(std::string(buf, n > 0 ? n : 0) == "late bytes");
		CHECK(end == 0);
		if (c.signals)
			CHECK(was > 0);
		close(p[0]);
		CHECK(ended(pid) == 0);

		/* a write of more than the pipe holds, read late and slowly */
		REQUIRE(pipe(p) == 0);
		pid = late_reader(p[0], p[1], all);
		if (c.nonblock)
			nonblocking(p[1]);
		interrupts(c.signals);
		int r = fd_write_all(p[1], all.data(), all.size());
		was = ticks;
		interrupts(false);
		CHECK(r == 0);
		if (c.signals)
			CHECK(was > 0);
		close(p[1]);
		CHECK(ended(pid) == 0);
	}
}

TEST_CASE("a failure that is no hold-up comes back")
{
	int p[2];
	char c = 0;

	errno = 0;
	CHECK(fd_read(-1, &c, 1) == -1);
	CHECK(errno == EBADF);
	CHECK(fd_write_all(-1, "x", 1) == -1);
	CHECK(errno == EBADF);

	/* a pipe without a reader, SIGPIPE ignored */
	REQUIRE(pipe(p) == 0);
	close(p[0]);
	signal(SIGPIPE, SIG_IGN);
	CHECK(fd_write_all(p[1], "x", 1) == -1);
	CHECK(errno == EPIPE);
	signal(SIGPIPE, SIG_DFL);
	close(p[1]);

	/* after a failure, fd_again makes only a hold-up again */
	REQUIRE(pipe(p) == 0);
	errno = EBADF;
	CHECK(fd_again(p[0], POLLIN) == 0);
	errno = EINTR;
	CHECK(fd_again(p[0], POLLIN) == 1);
	close(p[0]);
	close(p[1]);
}

TEST_CASE("a wait with a limit ends when the time runs out or the "
    "descriptor is ready")
{
	int p[2];

	REQUIRE(pipe(p) == 0);
	interrupts(true);
	CHECK(fd_wait(p[0], POLLIN, 30) == 0);
	CHECK(fd_wait(p[1], POLLOUT, 30) == 1);
	REQUIRE(write(p[1], "x", 1) == 1);
	CHECK(fd_wait(p[0], POLLIN, 30) == 1);
	CHECK(fd_wait(p[0], POLLIN, -1) == 1);
	interrupts(false);
	close(p[0]);
	close(p[1]);
}
