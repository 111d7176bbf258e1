/* For the varok unit tests: scratch names, and what a function writes on
 * standard output, caught in a scratch file. */
#ifndef CAPTURE_H
#define CAPTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

/* a template for mkstemp or mkdtemp: NAME in the scratch folder, which
 * is $TMPDIR (the test runner gives every suite its own) or /tmp */
static inline std::string
scratch_name(const char *name)
{
	const char *t = getenv("TMPDIR");

	return std::string(t && *t ? t : "/tmp") + "/" + name + "XXXXXX";
}

static inline std::string
stdout_of(void (*f)(void))
{
	std::string name = scratch_name("varok_out");
	char *path = name.data();
	int fd = mkstemp(path), save;
	std::string s;
	char buf[4096];
	ssize_t n;

	fflush(stdout);
	save = dup(1);
	dup2(fd, 1);
	f();
	fflush(stdout);
	dup2(save, 1);
	close(save);
	lseek(fd, 0, SEEK_SET);
	while ((n = read(fd, buf, sizeof buf)) > 0)
		s.append(buf, n);
	close(fd);
	unlink(path);
	return s;
}

#endif
