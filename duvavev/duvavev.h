/* duvavev: containers, string building, line readers, field cutting,
 * escape codecs, undo history, child processes and paths for text tools.
 * C linkage throughout; records are passed and returned by value. */
#ifndef DUVAVEV_H
#define DUVAVEV_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory (alloc.cpp) ---- */

/* malloc and realloc that never return null: out of memory prints one
 * line on standard error and ends the process with status 1 */
void *dv_malloc(size_t n);
void *dv_realloc(void *p, size_t n);

/* ---- pointer lists and growable arrays (list.cpp) ---- */

/* Growing functions take a null block as an empty one and return the
 * block, which may have moved: store the result back.  Slot numbers are
 * absolute, header slots included.  Here and in the typed lists, a size
 * past what an int counts or one block can hold ends the process as
 * running out of memory does; it never makes a shorter block. */

/* a list of pointers behind hdr header slots; the array holds exactly
 * hdr + len slots, no terminator */
typedef struct plist {
	void **items;
	int len;
	signed char hdr;
} plist;

/* frees *(void **)slot; the variable is left as it is.  Meant for
 * __attribute__((cleanup(discard_callback))) on owning locals. */
void discard_callback(void *slot);

/* null-terminated pointer lists */
int listlen(void **list);
void **listcopy(void **dst, void **src);	/* no terminator written */
void **listncopy(void **dst, void **src, int n);
/* n > 0: src[n-1..0] to dst[0..-(n-1)], returns dst - n;
 * n = -m < 0: src[-(m-1)..0] to dst[0..m-1], returns dst + m */
void **listnmove(void **dst, void **src, int n);
/* the entry at slot goes, the rest moves down; a null slot or one that
 * holds the terminator leaves the list as it is */
void listremove(void **slot);

/* list with the entries of src appended (array sized exactly) */
plist listp(plist list, plist src);
void **strlistfind(plist list, const char *key);
int strlistfind_off(plist list, const char *key);	/* hdr - 1: none */
/* appends n pointers of src; the array keeps one unset spare slot */
void **nlistp_(void **items, int *count, void **src, int n);

/* counted arrays: an int count of data bytes in front of the data; the
 * caller holds the data address and releases it with arrfree */
void *arralloc(int n);
int arrfree(void *a);
void *arrrealloc(void *a, int n);	/* count unchanged, null: arralloc */
void *arrp_(void *a, const void *src, int n, char replace);
int arrlen(const void *a);		/* the count; 0 for null */

/* a charplist is a tlist of heap strings with one header slot (entries
 * 1 to len); it owns its strings and its array */
typedef struct tlist charplist;
void charplist_free(charplist *list);

/* a strv is a null-terminated array of heap strings that it owns,
 * handled through the address of the variable holding it (null: empty) */
int strv_len(char ***vector);
void strv_free(char ***vector);		/* sets *vector to null */
char *strv_add(char ***vector, char *s);	/* the vector takes s */
/* Takes s back out of the vector: the first entry that is the same
 * pointer as s is removed, the entries after it move down one slot and
 * the vector stays null-terminated.  The vector no longer owns s; the
 * caller does.  Without such an entry (or with a null s) nothing
 * changes.  Returns s. */
char *strv_dup_(char ***vector, char *s);

/* ---- typed lists and edit actions (tlist.cpp) ---- */

/* A growable array of fixed-size elements behind hdr header slots, with
 * one spare element after the entries: hdr + len + 1 elements.  The
 * element size and header count are passed on every call. */
typedef struct tlist {
	void *items;
	int len;
} tlist;

/* an edit action: replaces old_len elements at slot off by the new_len
 * elements at new_items; saved holds the removed ones once applied and
 * belongs to the action (free it when the action is dropped) */
typedef struct tlistrep {
	long kind;		/* free for the code that builds actions */
	int off;
	int old_len;
	void *saved;
	int new_len;
	void *new_items;
} tlistrep;

extern const tlistrep new_tlistrep_item;	/* all zero */

/* appends count elements of src, skipping its first hdr elements */
tlist tlistp_(tlist list, size_t elem_size, unsigned char hdr,
	const void *src, int count);
/* n > 0 opens n unset slots at off; n < 0 removes the -n entries before
 * off (never a header slot); off must lie in hdr..hdr+len */
tlist tlist_insert_(tlist list, size_t elem_size, unsigned char hdr,
	int off, int n);
/* applies (revert 0) or reverts the action; the spare element moves with
 * the tail */
tlist tlistact_(tlist list, size_t elem_size, unsigned char hdr,
	tlistrep *action, char revert);

/* ---- string building (str.cpp) ---- */

/* Appenders: a null string is empty; the block is sized exactly and may
 * move, store the result back. */
char *strp_c(char *s, char c);
char *strp_n(char *s, const char *src, int n);
/* appends the null-terminated part list; with replace set the result is
 * a fresh block of the parts alone and s is freed after (parts may point
 * into s) */
char *strp_(char *s, const char *const *parts, char replace);
/* counted: appends c at *len (0 when s is null), zero bytes included */
char *lstrp_c(char *s, int *len, char c);

/* owned static results, replaced by the next call */
const char *singlequote(const char *s);
const char *tostr(long long v);

void pargs(const char *const *argv);
char *shell_esc(const char *s);		/* new string, one shell word */

int strchr_off(const char *s, char c);	/* -1: none */
int rangechr(const char *range, char c);	/* range[0] <= c <= range[1] */
/* mode bit 0: a becomes b; bit 1: b becomes a; both: swap */
void str_replace_c(char *s, char a, char b, int mode);

/* ---- undo history (undo.cpp) ---- */

/* Actions sit in slots 1 to len of items (one header slot); slots 1 to
 * pos are applied, the rest undone and redoable.  A fresh history is
 * all zero; after reset_undo(h, 0) the caller frees items. */
typedef struct undo_action undo_action;
typedef struct undo_history {
	undo_action *items;
	int len;
	int pos;
} undo_history;

/* unact is called with direction 0, react with 1; while either runs, pos
 * is the slot of the action concerned (items[pos]).  Only the head of a
 * group gets the caller's argument, the others get null.  A null
 * callback is skipped (a null act keeps data as given). */
typedef void *(*undo_fn)(undo_history *h, int direction, void *arg);

#define UNDO_JOINED	0x00ffUL	/* byte 0 of flags */
#define UNDO_TRANSIENT	0xff00UL	/* byte 1 of flags */

struct undo_action {
	void *data;		/* what act returned */
	unsigned long flags;	/* joined, transient; higher bytes are the caller's */
	undo_fn unact;
	undo_fn react;
	void *(*act)(void);	/* run once, by push_undo */
	void (*destroy)(undo_action *a);
};

/* slot of the head of the group holding slot */
int ua_head_(const undo_history *h, int slot);
/* drops the undone actions (keep set) or all of them, last first */
undo_history *reset_undo(undo_history *h, char keep);
/* undo the last group / redo the next one; non-zero while more remains */
char unact_undo(undo_history *h, void *arg);
char react_undo(undo_history *h, void *arg);
/* performs a.act, drops the redo part and records a; returns a's data.
 * A transient action replaces a transient group before it. */
void *push_undo(undo_history *h, undo_action a, char joined, char transient);

/* ---- printable escape codecs (printable.cpp) ---- */

/* Printable: 0x20 to 0x7E, TAB, CR, LF.  Any other byte is written as
 * backslash, x and two upper-case hex digits.  Byte i of the plain table
 * is written as backslash and byte i of the code table (null plain: no
 * table; null code: the plain table).  Code bytes should be printable
 * and neither x, slash nor backslash.  Pass the same tables both ways.
 * Results are new strings; decoders report the byte length, zero bytes
 * included, at *length (when not null). */

/* null for a printable byte, else its hex form in a static buffer that
 * the next call rewrites */
const char *get_printable(char c);
/* n of -1: up to the terminator.  endmark appends a slash after a final
 * slash or backslash; decode such text with dropslash set. */
char *printable_escape(const char *text, int n, const char *plain,
	const char *code, char endmark);
char *printable_unescape(const char *text, int *length, const char *plain,
	const char *code, char dropslash);
/* the same escapes with a backslash written as two, no end marker */
char *printable_backsl_escape(const char *text, int n, const char *plain,
	const char *code);
char *printable_backsl_unescape(const char *text, int *length,
	const char *plain, const char *code);

/* ---- whole-file and line readers (read.cpp) ---- */

/* A line-end state is two bytes kept by the caller between calls on the
 * same input, both zero before the first call; it lets a CR LF pair that
 * is split across two calls count as one line end.
 * readall, writeall, readline_dup and freadline wait (poll) on a
 * non-blocking descriptor that is not ready: the same bytes as blocking. */

/* reads fd to its end: a new buffer (never null) with a zero byte after
 * the data, which may hold zero bytes; *count gets the data length.
 * A buffer that cannot double grows by what is needed before the read
 * gives up as out of memory.
 * Not varok's readall(fd, &out): that returns the count, keeps the buffer. */
char *readall(int fd, int *count);
/* writes len bytes in calls of 512 bytes; errors are not reported.
 * Not varok's writeall: int length, 100-byte calls, returns len % 100. */
void writeall(int fd, const void *data, unsigned len);
/* One line from fd, read a byte at a time so nothing past the line is
 * consumed; a new string without its line end, or null at the end of
 * input.  state[1]: the end of the previous line (CR, LF, 0 after the
 * end of input); state[0]: LF when this call skipped the LF of a CR LF
 * pair. */
char *readline_dup(int fd, char *state);
/* reads fd in chunks and lends each line, with its LF (the last one may
 * have none), to callback; a non-zero result stops the reading */
void freadline(int fd, char (*callback)(char *line));
/* Reads one line of the text at *cursor and moves the cursor past it.
 * Returns the address of a library variable holding the line (a buffer
 * the next call reuses) or null at the end of the text.  state[0]: CR
 * when the line ended with CR; state[1]: the byte read after that CR,
 * LF after an LF, 0 at the end of the text. */
char **strreadline_imp(char **cursor, char *state);
/* every line of text as (first byte, line end) pairs, then a null entry;
 * a new array (free the array only) pointing into text */
const char **strline(const char *text);

/* ---- field cutting (cut.cpp) ---- */

/* Fields are numbered from 1; k separators make k + 1 fields.  Under the
 * separator escaping (separator neither slash nor backslash) a backslash
 * before the separator makes it part of the field, and a slash at the end
 * of a field is an end marker that reading drops. */

/* field n as it stands: a new string, or null when there is none */
char *cut(const char *text, int n, char sep);
/* field n decoded: a new string, or null when there is none */
char *cut_esc(const char *text, int n, char sep);

/* A catstr is a text in pieces: the strings in entries 1 to k of a piece
 * list and, in entries 1 to k of an end list, the offset just past each
 * piece in the concatenation (k is the end list's len).  catstr_get
 * copies the n bytes at offsets pos onward to out, no terminator; offsets
 * outside the text read as zero bytes. */
void catstr_get(char *const *pieces, int pieces_len, const int *ends,
	int ends_len, int pos, int n, char *out);
/* field n of the catstr A, decoded, as a new string; *out2 gets a new
 * string of the B bytes at the offsets of the A bytes kept (zero bytes of
 * B add nothing).  No field n: both null. */
char *cut_esc2(char *const *a_pieces, int a_pieces_len, const int *a_ends,
	int a_ends_len, char *const *b_pieces, int b_pieces_len,
	const int *b_ends, int b_ends_len, int n, char sep, char **out2);

/* a pairlist is a tlist of pair_entry with one header slot; it owns the
 * keys, the caller manages the values */
typedef struct pair_entry {
	char *key;
	void *value;
} pair_entry;
typedef struct tlist pairlist;

/* index (1 to len) of the entry with key, or 0; with create set a missing
 * key is appended (a copy, null value) and *list updated; *created (when
 * not null) tells whether an entry was appended */
int pair_get(pairlist *list, const char *key, char create, char *created);
/* the same, giving the entry's address (or null) */
pair_entry *pair_getp(pairlist *list, const char *key, char create,
	char *created);

/* ---- child processes (proc.cpp) ---- */

/* Argument vectors are null-terminated, program name first, searched
 * along the PATH.  An exit code is what the child passed to exit, or -1
 * when it did not start or did not end normally; a program that cannot
 * be run ends with 255.  Every call but cmd_pipe waits for the child.
 * A caller that ignores SIGCHLD gets -1 from every wait, as from system(). */

/* the result of waitpid; *code (when not null) gets the exit code of a
 * child that exited normally and is left alone otherwise.  A wait that a
 * caught signal interrupts is taken up again. */
pid_t waitpid_ex(pid_t pid, int *code, int options);
/* runs the command line through the shell; a new string with everything
 * it wrote to standard output (empty when nothing) */
char *read_cmd(const char *command);
/* Starts argv with modes[0] for its standard input and modes[1] for its
 * standard output: 1 a new pipe, 2 closed, 0 inherited; quiet closes its
 * standard error.  On return modes[0] is the descriptor to read the
 * child's output from and modes[1] the one to write its input to, -1
 * where not piped.  Returns the child's id, 0 when fork failed; does not
 * wait.
 * A closed stream is /dev/null in the child: its files never take 0-2.
 * The caller's pipe ends are close-on-exec: no later child inherits them.
 * No pipe or /dev/null to be had: no child, 0 as when fork fails. */
pid_t cmd_pipe(char *const *argv, int *modes, char quiet);
/* runs argv with the chosen streams closed and gives its exit code */
int cmd_run(char *const *argv, char no_input, char no_output, char quiet);
/* runs argv and returns a new string with its standard output */
char *read_cmdv(char *const *argv, char no_input);
/* runs argv without pipes and gives its exit code; a closed input is
 * /dev/null too, and -1 without a child when that cannot be opened */
int cmd_run1(char *const *argv, char no_input);

/* ---- path handling (path.cpp) ---- */

/* Paths are heap strings separated by "/".  A function that consumes a
 * path returns it (possibly moved) or frees it: use only the result. */

/* consumes path: path + "/" + name, the slash always added.
 * Not varok's add_path, which borrows its directory (a new string). */
char *add_path(char *path, const char *name);
/* 1 when path ends with ext, else 0 */
int check_ext(const char *path, const char *ext);
/* consumes path: path + ext, unless it already ends with ext */
char *add_ext(char *path, const char *ext);
/* cuts ext off the end of path, in place; returns path */
char *rem_ext(char *path, const char *ext);
/* consume path: a new string with the directory part or the last
 * component; a trailing slash names the directory itself (a/b/ has the
 * directory a/b and the last component ".") */
char *dirname_safe(char *path);
char *basename_safe(char *path);
/* Lexical normalisation in place (never grows): single slashes, no "."
 * components, ".." takes the component before it along and never climbs
 * above the start of the path; a trailing slash stays.  Nothing left
 * gives the empty string. */
char *normpath(char *path);
/* consumes path: path itself when it starts with "/", otherwise base and
 * path joined and normalised as a new string, "/" at the least */
char *abspath(const char *base, char *path);
/* A new string naming the program's file for the name it was started
 * under: a name with a slash made absolute against the working
 * directory, otherwise the output of which (path and line end; empty
 * when not found).  which gets "--" before the name, so a name that
 * starts with a dash is looked for, never taken as an option. */
char *get_filename_self(const char *name);
/* sets the environment variable "home" to the directory of the program's
 * file ("." when not found) and returns the stored value */
const char *set_home(const char *name);
/* a new string: path up to its last "/", then name */
char *nextto(const char *path, const char *name);

/* ---- separator escape codecs (sep.cpp) ---- */

/* Lists of strings to one line and back.  The escape functions return a
 * text they own, replaced by their next call; the unescape functions
 * return new lists (charplist: free with charplist_free; the plist of
 * carrot_sep_unescape: free its strings and array).  A backslash before
 * a special byte makes it literal; a slash before one, or at the end of
 * a value, is an end marker that reading drops.  A null string is
 * written as an empty one, by carrot_sep_escape as "(null)". */

/* slots 1 to count joined with sep, each escaped as for cut_esc */
const char *char_sep_escape(char *const *items, int count, char sep);
/* the fields of text; a last field after the final sep only when not
 * empty, but always at least one field */
charplist char_sep_unescape(const char *text, char sep);
/* slots 0 to count - 1, each as "<" value ">" with "<" and ">" escaped */
const char *carrot_sep_escape(char *const *items, int count);
/* the pieces of text (entries from 0): "<...>" taken exactly, text
 * outside brackets without its whitespace; at least one piece */
plist carrot_sep_unescape(const char *text);
/* slots 1 to count joined with one space: a quote as \', space runs and
 * the empty string between single quotes */
const char *sp_sep_escape(char *const *items, int count);
/* the words of text; none gives (null, 0) */
charplist sp_sep_unescape(const char *text);
/* Byte i of plain stands for byte i of coded (null coded: plain).  Mode
 * 0 writes plain bytes as their code bytes and escapes code bytes with a
 * backslash; mode 1 writes plain bytes as backslash and code byte.  n is
 * the input length, -1 up to the terminator.  A new string. */
char *chars_escape(const char *text, int n, const char *plain,
	const char *coded, char mode);
/* the inverse, with the same tables and mode; *length gives the input
 * length on entry (0 or -1: up to the terminator) and the result's byte
 * length on return; a null length reads the whole text */
char *chars_unescape(const char *text, int *length, const char *plain,
	const char *coded, char mode);

#ifdef __cplusplus
}
#endif

#endif
