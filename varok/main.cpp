/* varok: a viewer of a scene of boxes read from "rand_objs_1-l". */
#include "varok.h"
#include "../common/startup.h"

int
main(int, char **)
{
	/* before anything can take a closed standard descriptor */
	std_fds_open();
	/* nothing to show the window on: said before it is made */
	if (!driver_chosen() && !display_named()) {
		no_display_say("varok");
		return 1;
	}
	testinit();
	for (;;)
		testhook();
}
