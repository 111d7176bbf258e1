/* pairview's start-up and event loop fed any byte stream from a memory
 * file, as a host could send it.  The program is compiled in whole; its
 * exits (end of input, missing names) come back here, so one process runs
 * input after input.  The first byte picks how many file names it gets.
 * Key tracing on standard error goes to /dev/null during a run; sanitizer
 * reports keep the real standard error. */
#include <sanitizer/common_interface_defs.h>

#include "pairview_run.h"

static int in_fd = -1, null_fd = -1, err_fd = -1;

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	in_fd = memfd_create("pairview-in", 0);
	null_fd = open("/dev/null", O_WRONLY);
	err_fd = dup(2);
	__sanitizer_set_report_fd((void *)(intptr_t)err_fd);
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char a0[] = "pairview", a1[] = "first.png", a2[] = "second\nname";
	char *argv[] = { a0, a1, a2, NULL };
	int argc;

	if (size == 0)
		return 0;
	argc = 1 + data[0] % 3;
	argv[argc] = NULL;
	data++;
	size--;

	if (ftruncate(in_fd, 0) < 0 || pwrite(in_fd, data, size, 0) != (ssize_t)size ||
	    lseek(in_fd, 0, SEEK_SET) != 0)
		abort();
	fdin = in_fd;
	fd = null_fd;
	memset(sel, 0, sizeof sel);
	memset(sel_in, 0, sizeof sel_in);
	mset = 0;
	mx = my = 0;
	pr_next = 0;

	dup2(null_fd, 2);
	if (setjmp(run_end) == 0)
		pairview_main(argc, argv);	/* returns only for missing names */
	dup2(err_fd, 2);
	argv[2] = a2;
	return 0;
}
