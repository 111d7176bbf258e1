/* Field cutting on hostile text: cut, cut_esc, and cut_esc2 and catstr_get
 * over the same text split into pieces at random places.  Checked: the
 * escaped field read from pieces equals the one read from the whole text,
 * the second text follows it byte for byte, and catstr_get reads the
 * concatenation (zero outside it).
 *
 * Input: byte 0 picks the field number (-1 to 4) and the separator, byte 1
 * seeds the split, the rest up to a zero byte is the text. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "duvavev.h"

static const char seps[] = ";\t :";

/* the second text: every byte changed, never to zero */
static char
other(char c)
{
	return (char)(c ^ 0x20) ? (char)(c ^ 0x20) : 'x';
}

/* text split into pieces of exact-size heap blocks, so that a read past
 * a piece shows; entries from 1 */
static int
split(const char *text, size_t len, unsigned *seed, char **pieces, int *ends,
	int map)
{
	int k = 0;
	size_t i = 0;

	while (i < len || (k == 0 && len == 0)) {
		size_t n = rand_r(seed) % 5;	/* empty pieces too */
		/* but never two in a row, so 2 len + 1 pieces at most */
		if (n == 0 && k > 0 && ends[k] == (k > 1 ? ends[k - 1] : 0))
			n = 1;
		if (n > len - i)
			n = len - i;
		k++;
		pieces[k] = (char *)malloc(n + 1);
		for (size_t j = 0; j < n; j++)
			pieces[k][j] = map ? other(text[i + j]) : text[i + j];
		pieces[k][n] = 0;
		i += n;
		ends[k] = (int)i;
		if (len == 0)
			break;
	}
	return k;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2 || size > 4096)
		return 0;
	int n = data[0] % 6 - 1;
	char sep = seps[(data[0] / 6) % 4];
	unsigned seed = data[1];
	size_t len = strnlen((const char *)data + 2, size - 2);
	char *text = (char *)malloc(len + 1);
	memcpy(text, data + 2, len);
	text[len] = 0;

	char *c = cut(text, n, sep);
	if (c && strlen(c) > len)
		abort();
	free(c);

	char *e = cut_esc(text, n, sep);
	if (e && strlen(e) > len)
		abort();

	/* slot 0 is the header slot */
	size_t slots = 2 * len + 2;
	char **pa = (char **)malloc(slots * sizeof *pa);
	char **pb = (char **)malloc(slots * sizeof *pb);
	int *ea = (int *)malloc(slots * sizeof *ea);
	int *eb = (int *)malloc(slots * sizeof *eb);
	int ka = split(text, len, &seed, pa, ea, 0);
	int kb = split(text, len, &seed, pb, eb, 1);

	char *o2 = (char *)"unset";
	char *e2 = cut_esc2(pa, ka, ea, ka, pb, kb, eb, kb, n, sep, &o2);
	if (!e != !e2 || (!e2 && o2))
		abort();
	if (e) {
		if (strcmp(e, e2) != 0 || strlen(o2) != strlen(e2))
			abort();
		for (size_t i = 0; e2[i]; i++)
			if (o2[i] != other(e2[i]))
				abort();
	}
	free(e);
	free(e2);
	free(o2);

	/* reads across the whole text and beyond both ends */
	int pos = (int)(seed % (len + 9)) - 4;
	int cnt = (int)(rand_r(&seed) % (len + 9));
	char *out = (char *)malloc(cnt + 1);
	catstr_get(pa, ka, ea, ka, pos, cnt, out);
	for (int i = 0; i < cnt; i++) {
		int p = pos + i;
		char want = p >= 0 && (size_t)p < len ? text[p] : 0;
		if (out[i] != want)
			abort();
	}
	free(out);

	for (int i = 1; i <= ka; i++)
		free(pa[i]);
	for (int i = 1; i <= kb; i++)
		free(pb[i]);
	free(pa);
	free(pb);
	free(ea);
	free(eb);
	free(text);
	return 0;
}
