/* hexline in-process on the input, once on each tier this processor runs,
 * every tier's result compared with the plain tier's (tier 0, the
 * reference), messages and their order against the output included. */
#include "filter_feed.h"

static const TierFilter hexline = {
	"hexline", hexline_run, &hexline_simd, &hexline_tiers, feed, 0, 0
};

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *argv[] = { (char *)"hexline", 0 };

	tiers_agree(&hexline, 1, argv, data, size);
	return 0;
}
