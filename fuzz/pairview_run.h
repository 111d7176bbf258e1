/* Shared by the pairview harnesses: the whole program compiled in, its
 * main renamed pairview_main and its exits turned into a jump back to
 * run_end, which setjmp then returns as status + 1. */
#ifndef PAIRVIEW_RUN_H
#define PAIRVIEW_RUN_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static jmp_buf run_end;

[[noreturn]] static void
run_exit(int status)
{
	longjmp(run_end, status + 1);
}

#define exit run_exit
#define main pairview_main
#include "../pairview/main.cpp"
#undef main
#undef exit

#endif
