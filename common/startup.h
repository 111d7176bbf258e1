/* What a program that opens a window (varok, pairhost) makes sure of
 * before anything else, and how it tells that nobody can see its window.
 * Header-only, so any program can use it without linking a library of
 * the system.
 *
 * Standard descriptors: a program started with descriptor 0, 1 or 2
 * closed would hand that number to the first thing it opens, such as the
 * connection to the X server, and its own output would then go there.
 * std_fds_open puts /dev/null on each of them that is closed.
 *
 * A display: with no display to reach, SDL makes the window with a
 * driver that shows nothing (offscreen, dummy), and the program would run
 * on with no window anyone can see and no way to quit but a signal.
 * Unless the user chose the driver (SDL_VIDEODRIVER), such a program says
 * so in one line (no_display_say) and ends with status 1. */
#ifndef COMMON_STARTUP_H
#define COMMON_STARTUP_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* /dev/null, read-only for 0 and write-only for 1 and 2, on each of
 * them that is closed; done in that order, so each open takes the
 * number it is meant for */
static inline void
std_fds_open(void)
{
	int d, n;

	for (d = 0; d <= 2; d++) {
		if (fcntl(d, F_GETFD) >= 0 || errno != EBADF)
			continue;
		n = open("/dev/null", d == 0 ? O_RDONLY : O_WRONLY);
		if (n >= 0 && n != d) {
			dup2(n, d);
			close(n);
		}
	}
}

static inline int
env_set(const char *name)
{
	const char *v = getenv(name);

	return v && *v;
}

/* the user chose SDL's video driver: it is obeyed, whatever it shows */
static inline int
driver_chosen(void)
{
	return env_set("SDL_VIDEODRIVER");
}

/* a display is named that a window could be shown on */
static inline int
display_named(void)
{
	return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY");
}

/* the driver SDL made the window with (SDL_GetCurrentVideoDriver, null
 * if none) shows nobody anything */
static inline int
driver_unseen(const char *driver)
{
	return !driver || strcmp(driver, "offscreen") == 0 ||
	    strcmp(driver, "dummy") == 0;
}

/* the one line on standard error for a window nobody could see */
static inline void
no_display_say(const char *prog)
{
	fprintf(stderr, "%s: no display to show the window on; start it in a "
	    "desktop session, or without one under Xvfb: xvfb-run -a %s\n",
	    prog, prog);
}

#endif
