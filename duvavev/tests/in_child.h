/* For the unit tests of calls that end the process: the call runs in a
 * child, whose end and standard error the test then looks at. */
#ifndef IN_CHILD_H
#define IN_CHILD_H

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

/* how a child ended: its wait status and all it wrote to standard error */
struct Ended {
	int status;
	std::string err;
};

/* the wait status of a child that ended with exit(code) */
static inline int
exited(int code)
{
	return (code & 0xff) << 8;
}

/* runs f in a child that then ends with status 0 */
template <class F> static Ended
in_child(F f)
{
	Ended e = {-1, ""};
	int p[2];
	char buf[256];
	ssize_t n;

	if (pipe(p) < 0)
		return e;
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork();
	if (pid == 0) {
		close(p[0]);
		dup2(p[1], 2);
		close(p[1]);
		f();
		_exit(0);
	}
	close(p[1]);
	while ((n = read(p[0], buf, sizeof buf)) > 0)
		e.err.append(buf, n);
	close(p[0]);
	if (pid > 0)
		waitpid(pid, &e.status, 0);
	return e;
}

/* a row of a table of calls that end the process: its name, the call,
 * and the wait status and standard error it must end with */
struct EndRow {
	const char *name;
	std::function<void()> f;
	int status;
	const char *err;
};

/* runs each row's call in a child and checks how it ended (doctest's
 * checks: include doctest before this header) */
template <size_t N> static void
check_ends(const EndRow (&rows)[N])
{
	for (const EndRow &r : rows) {
		INFO(r.name);
		Ended e = in_child(r.f);
		CHECK(e.status == r.status);
		CHECK(e.err == r.err);
	}
}

#endif
