/* `make tiers`: the tier each vector kernel family takes on this
 * processor (common/simd.h), and the tiers each has.  A report from
 * another machine can then say which code ran there. */
#include <stdio.h>

#include "../../common/simd.h"
#include "../filters.h"
#include "varok.h"

static void
show(const char *family, unsigned have)
{
	const char *sep = "";
	int k;

	printf("%-11s %-7s (of", family, simd_name(simd_pick(SIMD_AUTO, have)));
	for (k = 0; k < SIMD_TIERS; k++)
		if (have & SIMD_HAS(k)) {
			printf("%s %s", sep, simd_name(k));
			sep = ",";
		}
	printf(")\n");
}

int
main(void)
{
	printf("%-11s %s\n", "processor", simd_name(simd_cpu()));
	show("tablook", tablook_tiers);
	show("z80norm", z80norm_tiers);
	show("hexline", hexline_tiers);
	show("box loader", obj_load_tiers);
	return 0;
}
