/* tablook in-process on the input, once on each tier this processor
 * runs, every tier's result compared with the plain tier's (tier 0, the
 * reference).
 *
 * Input: one byte choosing the arguments (low two bits: query alone,
 * query and "-", query and "x", no arguments), the query up to the first
 * LF, then the table.  Built with tiny buffers, so that lines and CR LF
 * pairs fall across reads and the buffers have to grow.  The table is
 * read from a memory file. */
#include <string.h>

#include "filter_feed.h"

static const TierFilter tablook = {
	"tablook", tablook_run, &tablook_simd, &tablook_tiers, feed_file, 0, 0
};

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char dash[] = "-", other[] = "x", name[] = "tablook";
	const uint8_t *nl;
	char *query, *argv[4];
	size_t qlen;
	int argc;

	if (size < 1)
		return 0;
	nl = (const uint8_t *)memchr(data + 1, '\n', size - 1);
	qlen = nl ? (size_t)(nl - data - 1) : size - 1;
	query = strndup((const char *)data + 1, qlen);
	argv[0] = name;
	argv[1] = query;
	argv[2] = (data[0] & 3) == 1 ? dash : other;
	argv[3] = 0;
	argc = (data[0] & 3) == 3 ? 1 : (data[0] & 3) == 0 ? 2 : 3;
	if (argc < 3)
		argv[argc] = 0;
	data += 1 + qlen + (nl != 0);
	size -= 1 + qlen + (nl != 0);

	tiers_agree(&tablook, argc, argv, data, size);
	free(query);
	return 0;
}
