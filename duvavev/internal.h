/* What the library's own sources share and its callers do not see: the
 * growth policy of its buffers, its checked string copies and the text
 * builder of the codecs.  C linkage, like the rest of the library. */
#ifndef DUVAVEV_INTERNAL_H
#define DUVAVEV_INTERNAL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory (alloc.cpp) ---- */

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
