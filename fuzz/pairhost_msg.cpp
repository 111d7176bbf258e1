/* pairhost's reader of client commands on any byte stream.  The stream is
 * read twice: from one buffer, and arriving in pieces (sizes from the
 * first input byte) into a bounded buffer as pairhost reads its pipe.
 * Both must read the same commands and come to the same end (an error, or
 * a command still incomplete); every command read must fit its layout. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../pairview/hostmsg.h"

enum { MAXMSG = 4096 };

typedef struct {
	int code, nval, v[6], has_str, len;
	char str[HOSTMSG_STR_MAX + 1];
} Seen;

static Seen seen[MAXMSG];
static HostMsg m;

/* ints and bytes of each command */
static int
nvals(int code)
{
	switch (code) {
	case 1: case 4: case 13:
		return 2;
	case 2:
		return 6;
	case 3: case 7:
		return 1;
	case 5: case 6:
		return 0;
	}
	abort();	/* read a command that does not exist */
}

static void
check_layout(const HostMsg *p, int took)
{
	int s = p->code == 1 || p->code == 2;

	/* code, fields, and a string of whole 8-byte blocks */
	if (p->nval != nvals(p->code) || p->has_str != s || p->len < 0 ||
	    p->len > HOSTMSG_STR_MAX || (int)strlen(p->str) > p->len ||
	    took <= 0 || (s && took % 8 != 1))
		abort();
	for (int i = 0; i < p->len; i++)
		if (p->str[i] == '\n' || p->str[i] == '\r')
			abort();
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static unsigned char buf[2 * HOSTMSG_STR_MAX + 64];
	const char *err = NULL, *err2 = NULL;
	size_t at = 0, fed = 0, len = 0, piece, n;
	int k, count = 0, i = 0, end1, end2;

	if (size == 0)
		return 0;
	piece = 1 + data[0] % 64;
	data++;
	size--;

	/* at once */
	while ((k = hostmsg_parse(data + at, size - at, &m, &err)) > 0) {
		check_layout(&m, k);
		if (count < MAXMSG) {
			Seen *s = &seen[count];
			s->code = m.code;
			s->nval = m.nval;
			memcpy(s->v, m.v, sizeof s->v);
			s->has_str = m.has_str;
			s->len = m.len;
			memcpy(s->str, m.str, m.len + 1);
		}
		count++;
		at += k;
	}
	end1 = k;
	char why[128] = "";
	if (end1 < 0)
		strncpy(why, err, sizeof why - 1);	/* the reader reuses its text */

	/* in pieces, into a buffer that keeps only what is not read yet */
	for (;;) {
		n = size - fed < piece ? size - fed : piece;
		if (n > sizeof buf - len)
			abort();	/* an incomplete command outgrew the buffer */
		memcpy(buf + len, data + fed, n);
		len += n;
		fed += n;
		at = 0;
		while ((k = hostmsg_parse(buf + at, len - at, &m, &err2)) > 0) {
			if (i < MAXMSG) {
				const Seen *s = &seen[i];
				if (m.code != s->code || m.nval != s->nval ||
				    memcmp(m.v, s->v, m.nval * sizeof m.v[0]) != 0 ||
				    m.has_str != s->has_str || m.len != s->len ||
				    memcmp(m.str, s->str, m.len + 1) != 0)
					abort();
			}
			i++;
			at += k;
		}
		memmove(buf, buf + at, len - at);
		len -= at;
		if (k < 0 || fed == size)
			break;
		piece = piece * 5 % 61 + 1;
	}
	end2 = k;
	if (i != count || end1 != end2 || (end1 < 0 && strcmp(why, err2) != 0))
		abort();
	return 0;
}
