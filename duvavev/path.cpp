/* Path strings: joining, extensions, directory and last component,
 * lexical normalisation, absolute paths, the program's own file and the
 * "home" variable.  Only get_filename_self and set_home look outside the
 * strings they are given. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
/* last: the POSIX basename, not the GNU one of string.h */
#include <libgen.h>

#include "duvavev.h"
#include "internal.h"

char *
add_path(char *path, const char *name)
{
	const char *parts[] = {"/", name, NULL};

	return strp_(path, parts, 0);
}

int
check_ext(const char *path, const char *ext)
{
	size_t lp = strlen(path), le = strlen(ext);

	return lp >= le && memcmp(path + lp - le, ext, le) == 0;
}

char *
add_ext(char *path, const char *ext)
{
	const char *parts[] = {ext, NULL};

	if (path && check_ext(path, ext))
		return path;
	return strp_(path, parts, 0);
}

char *
rem_ext(char *path, const char *ext)
{
	if (check_ext(path, ext))
		path[strlen(path) - strlen(ext)] = 0;
	return path;
}

/* A trailing slash names the directory itself: a/b/ is taken as a/b/.
 * The POSIX function may answer with a pointer into the path, so the
 * path is released only after the answer has been copied. */
static char *
path_part(char *path, char *(*part)(char *))
{
	const char *parts[2] = {NULL, NULL};

	if (path && *path && path[strlen(path) - 1] == '/')
		path = strp_c(path, '.');
	parts[0] = part(path);
	return strp_(path, parts, 1);
}

static char *
posix_dirname(char *p)
{
	return dirname(p);
}

static char *
posix_basename(char *p)
{
	return basename(p);
}

char *
dirname_safe(char *path)
{
	return path_part(path, posix_dirname);
}

char *
basename_safe(char *path)
{
	return path_part(path, posix_basename);
}

/* Works on the components between slashes, writing the kept ones back
 * over the path (the result is never longer than what has been read):
 * "." goes, ".." takes the component before it along, or just goes when
 * there is none, so a path never climbs above its start.  Runs of
 * slashes become one; a trailing slash stays when a component is left
 * before it, and the root alone stays "/". */
char *
normpath(char *path)
{
	char *r, *w, *base, *start, *q;
	size_t len;
	int ncomp = 0, absolute, trailing;

	if (!path || !*path)
		return path;
	absolute = path[0] == '/';
	trailing = path[strlen(path) - 1] == '/';
	base = w = path + absolute;
	r = path;
	for (;;) {
		while (*r == '/')
			r++;
		if (!*r)
			break;
		start = r;
		while (*r && *r != '/')
			r++;
		len = r - start;
		if (len == 1 && start[0] == '.')
			continue;
		if (len == 2 && start[0] == '.' && start[1] == '.') {
			if (ncomp > 0) {
				for (q = w; q > base && q[-1] != '/'; q--)
					;
				/* q is the start of the last component;
				 * its slash goes with it */
				w = q > base ? q - 1 : base;
				ncomp--;
			}
			continue;
		}
		if (ncomp > 0)
			*w++ = '/';
		memmove(w, start, len);
		w += len;
		ncomp++;
	}
	if (ncomp == 0) {
		/* nothing left: the root stays when the path still ends
		 * with a slash, otherwise the result is empty */
		if (absolute && trailing)
			path[0] = '/', path[1] = 0;
		else
			path[0] = 0;
		return path;
	}
	if (trailing)
		*w++ = '/';
	*w = 0;
	return path;
}

char *
abspath(const char *base, char *path)
{
	char *p;

	if (path && path[0] == '/')
		return path;
	p = dv_strdup(strcmp(base, "/") == 0 ? "" : base);
	p = add_path(p, path ? path : "");
	free(path);
	p = normpath(p);
	if (!*p)
		p = strp_c(p, '/');	/* climbed to the root */
	return p;
}

/* the working directory as a new string, null when it cannot be had */
static char *
cwd_dup(void)
{
	size_t size = 256;
	char *buf;

	for (;;) {
		buf = (char *)dv_malloc(size);
		if (getcwd(buf, size))
			return buf;
		free(buf);
		if (errno != ERANGE)
			return NULL;
		size *= 2;
	}
}

char *
get_filename_self(const char *name)
{
	char *cwd, *q, *out;
	/* "--": a name that starts with a dash is no option */
	const char *parts[3] = {"which -- ", NULL, NULL};

	if (strchr(name, '/')) {
		cwd = cwd_dup();
		if (!cwd)
			return dv_strdup(name);
		out = abspath(cwd, dv_strdup(name));
		free(cwd);
		return out;
	}
	/* the name reaches the shell as one quoted word */
	q = shell_esc(name);
	parts[1] = q;
	out = strp_(NULL, parts, 0);
	free(q);
	q = read_cmd(out);
	free(out);
	return q;
}

const char *
set_home(const char *name)
{
	char *dir = dirname_safe(get_filename_self(name));

	setenv("home", dir, 1);
	free(dir);
	return getenv("home");
}

char *
nextto(const char *path, const char *name)
{
	char *p = dv_strdup(path);
	char *slash = strrchr(p, '/');
	const char *parts[] = {name, NULL};

	if (slash)
		slash[1] = 0;
	else
		p[0] = 0;
	return strp_(p, parts, 0);
}
