/* The "follow.fm" reader: the input is the file.  The list must hold its
 * lines, in order, and dofollow must find exactly those. */
#include "varok.h"
#define FM_CTL "follow.fm"
#include "varok_dirfm.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<std::string> want = fm_lines(data, size);
	FollowList f;

	fm_write(FM_CTL, data, size);
	f = openfollow(fm_dir);
	if (f.count != (int)want.size())
		abort();
	for (int i = 0; i < f.count; i++)
		if (want[(size_t)i] != f.items[i] ||
		    !dofollow(f.items, f.count, want[(size_t)i].c_str()))
			abort();
	if (dofollow(f.items, f.count, "\n"))
		abort();
	closefollow(&f);
	if (f.count != 0 || f.items)
		abort();
	return 0;
}
