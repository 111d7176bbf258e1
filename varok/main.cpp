/* varok: a viewer of a scene of boxes read from "rand_objs_1-l". */
#include "varok.h"

int
main(int, char **)
{
	testinit();
	for (;;)
		testhook();
}
