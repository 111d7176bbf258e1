/* Round trips of the separator codecs: unescape(escape(x)) must give x
 * back, within what each codec can carry.  Byte 0 picks the codec and its
 * separator or tables; for the list codecs the rest is the list, its
 * strings divided by zero bytes, for the chars codec the bytes
 * themselves, zero bytes included. */
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "duvavev.h"

typedef std::vector<std::string> Strs;

static const char seps[] = ";\t <'a";

static const struct {
	const char *plain, *coded;
} tables[] = {
	{"\n\t", "nt"},
	{" ", "_"},
	{"\n\r\t <>", "nrt_[]"},
	{"", ""},
	{"ab", NULL},
};

static Strs
charplist_strs(charplist l)
{
	Strs r;

	for (int i = 1; i <= l.len; i++)
		r.push_back(((char **)l.items)[i]);
	charplist_free(&l);
	return r;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 4096)
		return 0;
	int codec = data[0] % 4, arg = data[0] / 4;
	const char *d = (const char *)data + 1;
	size_t n = size - 1;

	if (codec == 3) {
		const char *plain = tables[arg % 5].plain;
		const char *coded = tables[arg % 5].coded;
		char mode = (arg / 5) & 1;
		char *e = chars_escape(d, (int)n, plain, coded, mode);
		/* the escape of a zero byte holds a zero byte and the
		 * length is not returned; the block is sized exactly */
		int len = (int)malloc_usable_size(e) - 1;
		if (e[len] != 0)
			abort();
		if (len == 0)
			len = -1;
		char *r = chars_unescape(e, &len, plain, coded, mode);
		if (n == 0 ? len != 0 : (len != (int)n || memcmp(r, d, n)))
			abort();
		free(e);
		free(r);
		return 0;
	}

	Strs in;
	std::vector<char *> items(1, NULL);	/* slot 0: header */
	size_t at = 0;
	while (at < n) {
		size_t z = strnlen(d + at, n - at);
		in.push_back(std::string(d + at, z));
		at += z + 1;
	}
	for (std::string &s : in)
		items.push_back(&s[0]);

	Strs out, want = in;
	if (codec == 0) {
		char sep = seps[arg % (sizeof seps - 1)];
		std::string t = char_sep_escape(items.data(), in.size(), sep);
		/* every field reads back by cut_esc */
		for (size_t i = 0; i < in.size(); i++) {
			char *f = cut_esc(t.c_str(), i + 1, sep);
			if (!f || in[i] != f)
				abort();
			free(f);
		}
		out = charplist_strs(char_sep_unescape(t.c_str(), sep));
		/* an empty last field after a separator is not read back; an
		 * empty list reads as one empty field */
		if (want.size() > 1 && want.back().empty())
			want.pop_back();
		if (want.empty())
			want.push_back("");
	} else if (codec == 1) {
		std::string t = carrot_sep_escape(items.data() + 1, in.size());
		plist p = carrot_sep_unescape(t.c_str());
		for (int i = 0; i < p.len; i++) {
			out.push_back((char *)p.items[i]);
			free(p.items[i]);
		}
		free(p.items);
		if (want.empty())
			want.push_back("");
	} else {
		std::string t = sp_sep_escape(items.data(), in.size());
		out = charplist_strs(sp_sep_unescape(t.c_str()));
	}
	if (out != want)
		abort();
	return 0;
}
