/* Shared by the control-file harnesses: a scratch directory made once per
 * process, with a few plain files, removed at exit.  A harness names its
 * control file before it includes this: #define FM_CTL "sort.fm". */
#ifndef VAROK_DIRFM_H
#define VAROK_DIRFM_H

#ifndef FM_CTL
#error "FM_CTL: the control file this harness fuzzes"
#endif

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

static char fm_dir[4096];	/* in $TMPDIR, or /tmp */
static const char *fm_files[] = { "a", "B9", "b10", "zeta", "2", "x\ty", "010", ".z" };
static const int fm_nfiles = sizeof fm_files / sizeof fm_files[0];

static void
fm_write(const std::string &name, const uint8_t *data, size_t size)
{
	std::string fn = std::string(fm_dir) + "/" + name;
	int fd = open(fn.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

	if (fd < 0 || write(fd, data, size) != (ssize_t)size) {
		perror(fn.c_str());
		abort();
	}
	close(fd);
}

static void
fm_cleanup(void)
{
	for (int i = 0; i < fm_nfiles; i++)
		unlink((std::string(fm_dir) + "/" + fm_files[i]).c_str());
	unlink((std::string(fm_dir) + "/" FM_CTL).c_str());
	rmdir(fm_dir);
}

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	const char *t = getenv("TMPDIR");

	snprintf(fm_dir, sizeof fm_dir, "%s/varok_fuzz.XXXXXX",
	    t && *t ? t : "/tmp");
	if (!mkdtemp(fm_dir)) {
		perror("mkdtemp");
		abort();
	}
	for (int i = 0; i < fm_nfiles; i++)
		fm_write(fm_files[i], (const uint8_t *)"", 0);
	atexit(fm_cleanup);
	return 0;
}

/* the texts of the lines of a control file as the readers see them: a
 * line ends at a newline or at the end of the data, and its text at the
 * first zero byte */
static std::vector<std::string>
fm_lines(const uint8_t *data, size_t size)
{
	std::vector<std::string> v;
	size_t i = 0;

	while (i < size) {
		size_t j = i;

		while (j < size && data[j] != '\n')
			j++;
		std::string line((const char *)data + i, j - i);

		v.push_back(line.substr(0, line.find('\0')));
		i = j + 1;
	}
	return v;
}

#endif
