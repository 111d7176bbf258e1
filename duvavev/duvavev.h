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

/* ---- typed lists and edit actions (tlist.cpp) ---- */

/* ---- string building (str.cpp) ---- */

/* ---- undo history (undo.cpp) ---- */

/* ---- printable escape codecs (printable.cpp) ---- */

/* ---- whole-file and line readers (read.cpp) ---- */

/* ---- field cutting (cut.cpp) ---- */

/* ---- child processes (proc.cpp) ---- */

/* ---- path handling (path.cpp) ---- */

/* ---- separator escape codecs (sep.cpp) ---- */

#ifdef __cplusplus
}
#endif

#endif
