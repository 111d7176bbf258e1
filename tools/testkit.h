/* What the unit tests (doctest suites) share: a call run in a child, what
 * a call writes on standard output or error, a pipe that holds given
 * bytes, an allocated string taken over, and scratch files and folders in
 * the suite's own TMPDIR (the test runner gives every suite one; /tmp
 * without it).  Nothing here leaves a file behind: a captured stream goes
 * through a file unlinked as soon as it is made, and a scratch folder goes
 * with all it holds. */
#ifndef TESTKIT_H
#define TESTKIT_H

#include <doctest/doctest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

/* a string the callee allocated, as a copy; the block is freed */
static inline std::string
take(char *s)
{
	std::string r = s;

	free(s);
	return r;
}

/* ---- a call in a child ---- */

/* how a child ended: its wait status and all it wrote on standard error */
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

/* runs f in a child that then ends with status 0; its standard error is
 * caught, its other descriptors are this process's */
template <class F> static Ended
in_child(F f)
{
	Ended e = {-1, ""};
	int p[2];
	char buf[256];
	ssize_t n;

	REQUIRE(pipe(p) == 0);
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork();
	REQUIRE(pid >= 0);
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
	REQUIRE(waitpid(pid, &e.status, 0) == pid);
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

/* runs each row's call in a child and checks how it ended */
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

/* ---- scratch names ---- */

/* a template for mkstemp or mkdtemp: NAME in the scratch folder */
static inline std::string
scratch_name(const char *name)
{
	const char *t = getenv("TMPDIR");

	return std::string(t && *t ? t : "/tmp") + "/" + name + "XXXXXX";
}

/* removes path, and first all it holds when it is a folder; links are
 * removed, not followed */
static inline void
remove_tree(const std::string &path)
{
	struct stat st;

	if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
		DIR *d = opendir(path.c_str());
		struct dirent *e;

		while (d && (e = readdir(d)))
			if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
				remove_tree(path + "/" + e->d_name);
		if (d)
			closedir(d);
		if (rmdir(path.c_str()) != 0)
			fprintf(stderr, "could not remove %s\n", path.c_str());
	} else {
		unlink(path.c_str());
	}
}

/* a folder of its own in the scratch folder, gone with all it holds at
 * the end of the scope */
struct ScratchDir {
	std::string path;

	explicit ScratchDir(const char *name = "scratch")
	{
		std::string tmpl = scratch_name(name);

		REQUIRE(mkdtemp(tmpl.data()) != NULL);
		path = tmpl;
	}
	~ScratchDir() { remove_tree(path); }
	ScratchDir(const ScratchDir &) = delete;
	ScratchDir &operator=(const ScratchDir &) = delete;

	/* the name of an entry */
	std::string operator/(const std::string &name) const
	{
		return path + "/" + name;
	}
	/* a file holding body */
	void file(const std::string &name, const std::string &body = "") const
	{
		std::string fn = *this / name;
		int fd = open(fn.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

		REQUIRE(fd >= 0);
		REQUIRE(write(fd, body.data(), body.size()) == (ssize_t)body.size());
		close(fd);
	}
	void dir(const std::string &name) const
	{
		REQUIRE(mkdir((*this / name).c_str(), 0755) == 0);
	}
};

/* ---- output caught, input given ---- */

/* all that f writes on descriptor fd (1 standard output, 2 standard
 * error), through the C streams or not */
template <class F> static std::string
output_of(int fd, F f)
{
	std::string name = scratch_name("testkit_out");
	int tmp = mkstemp(name.data()), saved;
	std::string out;
	char buf[4096];
	ssize_t n;

	REQUIRE(tmp >= 0);
	unlink(name.c_str());
	fflush(stdout);
	fflush(stderr);
	saved = dup(fd);
	dup2(tmp, fd);
	f();
	fflush(stdout);
	fflush(stderr);
	dup2(saved, fd);
	close(saved);
	lseek(tmp, 0, SEEK_SET);
	while ((n = read(tmp, buf, sizeof buf)) > 0)
		out.append(buf, n);
	close(tmp);
	return out;
}

template <class F> static std::string
stdout_of(F f)
{
	return output_of(1, f);
}

template <class F> static std::string
stderr_of(F f)
{
	return output_of(2, f);
}

/* the read end of a pipe that holds s, its write end closed; s may be as
 * large as the system lets a pipe grow (1 MiB unless it is set higher) */
static inline int
pipe_with(const std::string &s)
{
	int p[2];

	REQUIRE(pipe(p) == 0);
	/* more than a pipe holds by default: make room, so the write does
	 * not wait for a reader */
	if (s.size() > 65536)
		REQUIRE(fcntl(p[1], F_SETPIPE_SZ, (int)s.size()) >= (int)s.size());
	REQUIRE(write(p[1], s.data(), s.size()) == (ssize_t)s.size());
	close(p[1]);
	return p[0];
}

static inline void
nonblocking(int fd)
{
	REQUIRE(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0);
}

#endif
