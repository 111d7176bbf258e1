/* The host's side of the display pipe: reading the client's drawing
 * commands out of a byte buffer, and encoding the fields of the events it
 * is sent.  The fields, codes and layouts are those of wire.h. */
#ifndef HOSTMSG_H
#define HOSTMSG_H

#include <stddef.h>

#include "wire.h"

extern "C" {

/* longest string text the host accepts from a client */
enum { HOSTMSG_STR_MAX = 4096 };

/* one command from the client, its fields in the order sent */
typedef struct {
	int code;
	int nval;		/* bytes and ints, in v[] */
	int v[WIRE_MAX_NUMS];
	int has_str;
	int len;		/* text length, up to the terminator */
	char str[HOSTMSG_STR_MAX + 1];	/* text, zero-terminated */
} HostMsg;

/* Reads one command from the n bytes at p.  Returns the number of bytes it
 * took, 0 when p holds only the start of a command (or nothing), or -1
 * for a stream that cannot be read any further, with a one-line reason in
 * *err: an unknown command code or an over-long string. */
int hostmsg_parse(const unsigned char *p, size_t n, HostMsg *m,
    const char **err);

/* name of a command code, for messages */
const char *hostmsg_name(int code);

/* Encoders: each writes the field at out and returns its size.  out must
 * have room for 4 bytes (put_1, put_int) or put_str_size(s) bytes. */
size_t put_1(unsigned char *out, int v);
size_t put_int(unsigned char *out, int v);
size_t put_str_size(const char *s);
size_t put_str(unsigned char *out, const char *s);

}

#endif
