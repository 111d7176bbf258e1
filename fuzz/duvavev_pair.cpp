/* The key/value list lookup against a plain model.  Input: lines; the
 * first byte of a line says whether a missing key is created (low bit)
 * and whether pair_getp is used (next bit), the rest is the key. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "duvavev.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	pairlist l = {NULL, 0};
	std::vector<std::string> model;
	std::string in((const char *)data, size);
	size_t at = 0;

	while (at < in.size()) {
		size_t nl = in.find('\n', at);
		if (nl == std::string::npos)
			nl = in.size();
		std::string line = in.substr(at, nl - at);
		at = nl + 1;
		if (line.empty())
			continue;
		char create = line[0] & 1, usep = line[0] & 2;
		std::string key = line.substr(1).c_str();	/* up to a zero */

		int want = 0;
		for (size_t i = 0; i < model.size(); i++)
			if (model[i] == key) {
				want = (int)i + 1;
				break;
			}
		char created = 9;
		int got;
		if (usep) {
			pair_entry *e = pair_getp(&l, key.c_str(), create, &created);
			got = e ? (int)(e - (pair_entry *)l.items) : 0;
			if (e && (got < 1 || got > l.len || key != e->key))
				abort();
		} else {
			got = pair_get(&l, key.c_str(), create, &created);
		}
		if (!want && create) {
			model.push_back(key);
			want = (int)model.size();
			if (created != 1)
				abort();
		} else if (created != 0) {
			abort();
		}
		if (got != want || l.len != (int)model.size())
			abort();
	}
	for (int i = 1; i <= l.len; i++)
		free(((pair_entry *)l.items)[i].key);
	free(l.items);
	return 0;
}
