/* The line readers on hostile text.  The input goes whole through a pipe
 * to readline_dup and freadline, and (up to its first zero byte) to
 * strline and strreadline_imp.  Checked: the three readers that know CR
 * and CR LF split the text alike, and the lines freadline lends add up
 * to the text. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "duvavev.h"

typedef std::vector<std::string> Lines;

static std::string joined;

static char
collect(char *line)
{
	joined += line;
	return 0;
}

/* a pipe holding the bytes, its write end closed */
static int
piped(const char *d, size_t n)
{
	int p[2];

	if (pipe(p) != 0)
		abort();
	if (n && write(p[1], d, n) != (ssize_t)n)
		abort();
	close(p[1]);
	return p[0];
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	/* stays within what a pipe holds without a reader */
	if (size > 60000)
		return 0;
	const char *d = (const char *)data;
	std::string text(d, strnlen(d, size));
	Lines a, b, c;

	const char **sl = strline(text.c_str());
	for (int i = 0; sl[i]; i += 2) {
		if (sl[i + 1] < sl[i])
			abort();
		a.push_back(std::string(sl[i], sl[i + 1] - sl[i]));
	}
	free(sl);

	char *cur = (char *)text.c_str();
	char st[2] = {0, 0};
	char **l;
	while (*(l = strreadline_imp(&cur, st))) {
		b.push_back(*l);
		if (b.size() > text.size() + 1)
			abort();	/* would never end */
	}

	int fd = piped(text.data(), text.size());
	char *line;
	st[0] = st[1] = 0;
	while ((line = readline_dup(fd, st))) {
		c.push_back(line);
		free(line);
	}
	close(fd);
	if (a != b || a != c)
		abort();

	/* the whole input, zero bytes included */
	fd = piped(d, size);
	st[0] = st[1] = 0;
	while ((line = readline_dup(fd, st)))
		free(line);
	close(fd);

	joined.clear();
	fd = piped(text.data(), text.size());
	freadline(fd, collect);
	close(fd);
	if (joined != text)
		abort();
	fd = piped(d, size);
	freadline(fd, collect);
	close(fd);
	return 0;
}
