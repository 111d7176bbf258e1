/* The "sort.fm" reader and the listing it sorts: the input is the file.
 * Every entry must carry the key of the first line that names it, and the
 * listing must be in order for every pair of entries. */
#include <map>

#include "varok.h"
#define FM_CTL "sort.fm"
#include "varok_dirfm.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::map<std::string, std::string> keys;
	DirEntry *d, *e;
	int n = 0;

	for (const std::string &line : fm_lines(data, size)) {
		size_t tab = line.find('\t');

		if (tab != std::string::npos)
			keys.emplace(line.substr(tab + 1), line.substr(0, tab));
	}
	fm_write(FM_CTL, data, size);

	d = opendir2(fm_dir);
	for (e = d; e->name; e++, n++) {
		auto k = keys.find(e->name);

		if (k == keys.end() ? e->sortname != nullptr :
		    !e->sortname || k->second != e->sortname)
			abort();
		if (e > d && readdir2(e - 1) != e)
			abort();
	}
	if (n != fm_nfiles + 3 || (n > 0 && readdir2(d + n - 1)))
		abort();
	for (int i = 0; i < n; i++)
		for (int j = i; j < n; j++) {
			int ij = cmpstringp(d + i, d + j);
			int ji = cmpstringp(d + j, d + i);

			if (ij > 0 || (ij < 0) != (ji > 0))
				abort();
		}
	closedir2(d);
	return 0;
}
