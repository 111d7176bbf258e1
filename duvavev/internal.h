/* What the library's own sources share and its callers do not see: the
 * growth policy of its buffers, its checked string copies and the text
 * builder of the codecs.  C linkage, like the rest of the library. */
#ifndef DUVAVEV_INTERNAL_H
#define DUVAVEV_INTERNAL_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory (alloc.cpp) ---- */

/* running out of memory: one line on standard error, status 1 */
__attribute__((noreturn)) void dv_oom(void);

/* The bytes of n elements of size bytes each, for a block of the lists.
 * The caller works n out in a long long, so the sums that make it cannot
 * wrap; a negative n, more elements than an int counts or more bytes than
 * one block can hold is reported as running out of memory, never handed
 * on as a short block. */
static inline size_t
dv_size(long long n, size_t size)
{
	if (n < 0 || n > INT_MAX ||
	    (size && (unsigned long long)n > PTRDIFF_MAX / size))
		dv_oom();
	return (size_t)n * size;
}

/* A block of at least need bytes in place of buf (*cap bytes, which the
 * call updates).  The size doubles; when that much cannot be had, the
 * extra over need is halved until it can, the last attempt asking for
 * need alone.  Only then is running out of memory reported, as dv_malloc
 * does.  Sizes stay within an int, which is what the callers count in. */
void *dv_grow(void *buf, size_t *cap, size_t need);

/* copies of s (of at most n bytes of s) that never return null */
char *dv_strdup(const char *s);
char *dv_strndup(const char *s, size_t n);

/* ---- the codecs' text builder (str.cpp) ---- */

/* A text that grows by doubling, so that building it costs time linear
 * in its length.  All zero is empty; once it holds a byte it is always
 * terminated.  It may hold zero bytes: len counts them. */
typedef struct strbuf {
	char *s;
	size_t len, cap;
} strbuf;

void strbuf_put(strbuf *b, char c);
void strbuf_puts(strbuf *b, const char *s);	/* up to its terminator */
/* the text as a heap string of its own size (an empty one for none); the
 * builder is left empty and owns nothing */
char *strbuf_take(strbuf *b);

#ifdef __cplusplus
}
#endif

#endif
