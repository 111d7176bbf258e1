/* Sorted directory listing and the per-directory control files.
 *
 * A listing is a directory's entries in natural order: names are split
 * into words (runs of ASCII letters, runs of digits), letter words compare
 * case-blind, digit words by value, and the whole names break ties.  The
 * file "sort.fm" in the directory can give an entry a sort key to use in
 * place of its name: one key, a TAB and the file name to a line.  The file
 * "follow.fm" is a list of names, one to a line.  Both are read with
 * readline; only the newline is taken off a line, a CR stays in it. */
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "varok.h"

enum { SEP, LETTER, DIGIT };

/* a word copied out of a name: in the small buffer when it fits */
typedef struct Word {
	char *s;
	char small[64];
} Word;

/* the line without its newline; the line is readline's own buffer */
static char *
chomp(char *line)
{
	size_t n = strlen(line);

	if (n > 0 && line[n - 1] == '\n')
		line[n - 1] = '\0';
	return line;
}

static int
charclass(unsigned char c)
{
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
		return LETTER;
	if (c >= '0' && c <= '9')
		return DIGIT;
	return SEP;
}

/* the next word at or after *s: its start, with its length and class;
 * null when no word is left.  *s is moved past the word. */
static const char *
nextword(const char **s, size_t *len, int *cls)
{
	const char *p = *s, *w;

	while (*p && charclass((unsigned char)*p) == SEP)
		p++;
	if (!*p) {
		*s = p;
		return NULL;
	}
	*cls = charclass((unsigned char)*p);
	for (w = p; *p && charclass((unsigned char)*p) == *cls; p++)
		;
	*len = (size_t)(p - w);
	*s = p;
	return w;
}

static char *
word_get(Word *w, const char *s, size_t n)
{
	w->s = n < sizeof w->small ? w->small : (char *)mem_malloc(n + 1);
	memcpy(w->s, s, n);
	w->s[n] = '\0';
	return w->s;
}

static void
word_free(Word *w)
{
	if (w->s != w->small)
		free(w->s);
}

/* compare two words of the same class */
static int
cmpword(const char *a, size_t na, const char *b, size_t nb, int cls)
{
	Word wa, wb;
	int r;

	word_get(&wa, a, na);
	word_get(&wb, b, nb);
	if (cls == LETTER) {
		tolower_s(wa.s);
		tolower_s(wb.s);
		r = strverscmp(wa.s, wb.s);
	} else {
		/* base 0: a leading 0 reads as octal, up to the first 8 or 9 */
		long x = strtol(wa.s, NULL, 0), y = strtol(wb.s, NULL, 0);

		r = x < y ? -1 : x > y;
	}
	word_free(&wa);
	word_free(&wb);
	return r;
}

KEEP int
strverscmp2(const char *a, const char *b)
{
	const char *pa = a, *pb = b;

	for (;;) {
		size_t na = 0, nb = 0;
		int ca = SEP, cb = SEP, r;
		const char *wa = nextword(&pa, &na, &ca);
		const char *wb = nextword(&pb, &nb, &cb);

		if (!wa && !wb)
			break;
		if (!wa)
			return -1;
		if (!wb)
			return 1;
		if (ca != cb)
			return ca == DIGIT ? -1 : 1;
		if ((r = cmpword(wa, na, wb, nb, ca)) != 0)
			return r;
	}
	return strverscmp(a, b);
}

KEEP void
tolower_s(char *s)
{
	for (; *s; s++)
		*s = (char)tolower((unsigned char)*s);
}

KEEP int
cmpstringp(const void *a, const void *b)
{
	const DirEntry *x = (const DirEntry *)a, *y = (const DirEntry *)b;

	return strverscmp2(x->sortname ? x->sortname : x->name,
	    y->sortname ? y->sortname : y->name);
}

KEEP char *
getsortname(DirEntry *table, const char *name)
{
	for (; table->name; table++)
		if (strcmp(table->name, name) == 0)
			return table->sortname ? mem_strdup(table->sortname) :
			    NULL;
	return NULL;
}

/* an array of entries holding the end mark alone */
static DirEntry *
end_mark(void)
{
	DirEntry *d = (DirEntry *)mem_malloc(sizeof *d);

	d->name = NULL;
	d->sortname = NULL;
	return d;
}

/* append an entry to an array of n entries with room for cap, keeping a
 * slot free for the end mark */
static DirEntry *
entry_add(DirEntry *d, int *n, int *cap, char *name, char *sortname)
{
	if (*n + 1 >= *cap) {
		*cap = *cap ? *cap * 2 : 16;
		d = (DirEntry *)mem_realloc(d, (size_t)*cap * sizeof *d);
	}
	d[*n].name = name;
	d[*n].sortname = sortname;
	(*n)++;
	d[*n].name = NULL;
	d[*n].sortname = NULL;
	return d;
}

/* the sort table of a directory: its "sort.fm" lines with a TAB, key
 * before the first TAB, file name after it; empty without the file */
static DirEntry *
readsort(const char *path)
{
	DirEntry *t = end_mark();
	int n = 0, cap = 1, fd;
	char *fn = add_path(path, "sort.fm"), *line;

	fd = open(fn, O_RDONLY);
	free(fn);
	if (fd < 0)
		return t;
	while ((line = readline(fd))) {
		char *tab = strchr(chomp(line), '\t');

		if (!tab)
			continue;
		t = entry_add(t, &n, &cap, mem_strdup(tab + 1),
		    mem_strndup(line, (size_t)(tab - line)));
	}
	close(fd);
	return t;
}

KEEP DirEntry *
opendir2(const char *path)
{
	DirEntry *table = readsort(path);
	DirEntry *list = end_mark();
	int n = 0, cap = 1;
	struct dirent *de;
	DIR *dir;

	if ((dir = opendir(path))) {
		while ((de = readdir(dir)))
			list = entry_add(list, &n, &cap, mem_strdup(de->d_name),
			    getsortname(table, de->d_name));
		closedir(dir);
	}
	closedir2(table);
	qsort(list, (size_t)n, sizeof *list, cmpstringp);
	return list;
}

KEEP DirEntry *
readdir2(DirEntry *e)
{
	return e[1].name ? e + 1 : NULL;
}

KEEP void
closedir2(DirEntry *d)
{
	DirEntry *e;

	if (!d)
		return;
	for (e = d; e->name; e++) {
		free(e->name);
		free(e->sortname);
	}
	free(d);
}

KEEP FollowList
openfollow(const char *path)
{
	FollowList f = { NULL, 0 };
	int cap = 0, fd;
	char *fn = add_path(path, "follow.fm"), *line;

	fd = open(fn, O_RDONLY);
	free(fn);
	if (fd < 0)
		return f;
	while ((line = readline(fd))) {
		if (f.count == cap) {
			cap = cap ? cap * 2 : 16;
			f.items = (char **)mem_realloc(f.items,
			    (size_t)cap * sizeof *f.items);
		}
		f.items[f.count++] = mem_strdup(chomp(line));
	}
	close(fd);
	return f;
}

KEEP int
dofollow(char **items, int count, const char *name)
{
	for (int i = 0; i < count; i++)
		if (strcmp(items[i], name) == 0)
			return 1;
	return 0;
}

KEEP void
closefollow(FollowList *f)
{
	for (int i = 0; i < f->count; i++)
		free(f->items[i]);
	free(f->items);
	f->items = NULL;
	f->count = 0;
}

KEEP char *
add_path(const char *dir, const char *name)
{
	size_t nd = strlen(dir), nn = strlen(name);
	char *p = (char *)mem_malloc(nd + 1 + nn + 1);

	memcpy(p, dir, nd);
	p[nd] = '/';
	memcpy(p + nd + 1, name, nn + 1);
	return p;
}

KEEP const char *
file_bn(const char *path)
{
	const char *s = strrchr(path, '/');

	return s ? s + 1 : path;
}
