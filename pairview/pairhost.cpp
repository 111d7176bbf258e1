/* pairhost: a display host for clients that draw through the display pipe.
 *
 * It starts the client with pipes on its standard input and output, sends
 * it the start-up header, carries out the drawing commands it writes and
 * turns the user's input into events.  The client draws into a view of
 * 1428 by 3968 units, which is shown scaled in the window and scrolls.
 *
 * The messages, their codes and the layouts of their fields are those of
 * wire.h.  What this host makes of them: CMD_IMAGE names an image file or
 * a marker "mark:N", which is a translucent square; CMD_MARK with
 * MARK_BEGIN starts a frame, and its other values draw nothing;
 * CMD_COLOUR sets the background when its first field is
 * COLOUR_BACKGROUND; CMD_PRESENT shows the frame built since; CMD_RESET,
 * CMD_OPTION and CMD_MARKER are accepted and do nothing.  The header it
 * sends is one byte HEADER_PLAIN; each EV_CLICK is followed by an
 * EV_LABEL with the label of the topmost rectangle under the click, or
 * ""; EV_REDRAW says the window was exposed or resized.
 *
 * The client's output is read between window events, never waited for; a
 * command the host cannot read ends it with a message.  When the window is
 * closed or Escape is pressed, the client's input is closed, the client
 * reaped and the host ends with status 0; when the client ends first, the
 * host ends with its status.
 *
 * Memory: every block the host allocates comes from mem_realloc or
 * mem_strdup (common/alloc.h), which never return null: running out of
 * memory ends the host with a message and status 1, as a client it cannot
 * serve does.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include "hostmsg.h"
#include "../common/alloc.h"
#include "../common/fdio.h"
#include "../common/startup.h"

#define VIEW_W 1428
#define VIEW_H 3968

enum {
	MAX_ITEMS = 65536,	/* rectangles in one frame */
	MAX_IMAGES = 64,
	IN_MAX = 65536 + HOSTMSG_STR_MAX + 64,
	OUT_MAX = 1 << 20,	/* events queued for a client that does not read */
};

/* one rectangle copy of the frame */
typedef struct {
	int img;
	SDL_Rect s, d;
	char *label;
} Item;

typedef struct {
	Item *v;
	int len, cap;
} ItemList;

typedef struct {
	char *name;
	SDL_Texture *tex;
	int mark;		/* a marker: drawn as a square, no texture */
	SDL_Color colour;
} Image;

static SDL_Window *win;
static SDL_Renderer *ren;
static int win_w, win_h;
#define SCALE_MIN 0.05	/* the range of -z */
#define SCALE_MAX 4.0
static double scale = 0.5;	/* window pixels per view unit */
static double zoomf = 1;	/* scale over the one that fits the width */
static double top_x, top_y;	/* view point at the window's corner */

static pid_t child = -1;
static int to_child = -1, from_child = -1;
static unsigned char inbuf[IN_MAX];
static size_t inlen;
static unsigned char *outbuf;
static size_t outlen, outcap;

static ItemList building, shown;
static Image images[MAX_IMAGES];
static int nimages, cur = -1, too_many_said;
static Uint32 background = 0xff303030;
static int done, dirty;

static const SDL_Color mark_colours[8] = {
	{ 0x20, 0x60, 0xe0, 0x70 }, { 0x20, 0xa0, 0x40, 0x70 },
	{ 0xe0, 0x20, 0x20, 0x70 }, { 0xe0, 0xa0, 0x00, 0x70 },
	{ 0xa0, 0x30, 0xc0, 0x70 }, { 0x00, 0xa0, 0xa0, 0x70 },
	{ 0x80, 0x80, 0x80, 0x70 }, { 0x00, 0x00, 0x00, 0x70 },
};

static void
usage(void)
{
	fprintf(stderr, "usage: pairhost [-z scale] client [argument ...]\n");
	exit(1);
}

/* Ends the client: its input is closed (a client ends at end of input),
 * then it gets a moment before it is sent SIGTERM and at last SIGKILL.
 * Returns its status as a shell would give it. */
static int
stop_child(void)
{
	int st = 0, waited, sig = 0;
	pid_t r;
	struct timespec ms = { 0, 1000000 };

	if (to_child >= 0)
		close(to_child);
	if (from_child >= 0)
		close(from_child);
	to_child = from_child = -1;
	if (child < 0)
		return 0;
	for (waited = 0;; waited++) {
		r = waitpid(child, &st, WNOHANG);
		if (r == child || (r < 0 && errno != EINTR))
			break;
		if (waited == 2000 || waited == 4000) {
			sig = waited == 2000 ? SIGTERM : SIGKILL;
			kill(child, sig);
		}
		nanosleep(&ms, NULL);
	}
	child = -1;
	if (r < 0)
		return 1;
	if (WIFEXITED(st))
		return WEXITSTATUS(st);
	if (WIFSIGNALED(st))
		return 128 + WTERMSIG(st);
	return 1;
}

[[noreturn]] static void
quit(int status)
{
	if (ren)
		SDL_DestroyRenderer(ren);
	if (win)
		SDL_DestroyWindow(win);
	IMG_Quit();
	SDL_Quit();
	exit(status);
}

/* a client that cannot be served any further */
[[gnu::format(printf, 1, 2)]] [[noreturn]] static void
fail(const char *fmt, ...)
{
	va_list ap;

	fprintf(stderr, "pairhost: ");
	va_start(ap, fmt);
	vfprintf(stderr, fmt, ap);
	va_end(ap);
	fprintf(stderr, "\n");
	stop_child();
	quit(1);
}

/* what mem_realloc and mem_strdup do when memory runs out */
static void
mem_out(void)
{
	fail("out of memory");
}

static void
spawn(char **argv)
{
	int in[2], out[2];

	if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0)
		fail("pipe: %s", strerror(errno));
	fflush(NULL);
	child = fork();
	if (child < 0)
		fail("fork: %s", strerror(errno));
	if (child == 0) {
		signal(SIGPIPE, SIG_DFL);
		if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0)
			_exit(127);
		execvp(argv[0], argv);
		dprintf(2, "pairhost: cannot run %s: %s\n", argv[0],
		    strerror(errno));
		_exit(127);
	}
	close(in[0]);
	close(out[1]);
	to_child = in[1];
	from_child = out[0];
	fcntl(to_child, F_SETFL, fcntl(to_child, F_GETFL) | O_NONBLOCK);
	fcntl(from_child, F_SETFL, fcntl(from_child, F_GETFL) | O_NONBLOCK);
}

/* events to the client go through a queue, written as the pipe takes them */
static void
flush_out(void)
{
	ssize_t r;

	while (outlen > 0 && to_child >= 0) {
		r = write(to_child, outbuf, outlen);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0 && fd_would_block())
			return;
		if (r <= 0) {
			/* the client no longer reads: nothing more to say */
			close(to_child);
			to_child = -1;
			outlen = 0;
			return;
		}
		memmove(outbuf, outbuf + r, outlen - r);
		outlen -= r;
	}
}

static unsigned char *
out_room(size_t n)
{
	if (outlen + n > OUT_MAX)
		fail("the client does not read its input");
	if (outlen + n > outcap) {
		outcap = (outlen + n) * 2;
		outbuf = (unsigned char *)mem_realloc(outbuf, outcap);
	}
	return outbuf + outlen;
}

static void
send_1(int v)
{
	outlen += put_1(out_room(1), v);
}

static void
send_int(int v)
{
	outlen += put_int(out_room(4), v);
}

static void
send_str(const char *s)
{
	outlen += put_str(out_room(put_str_size(s)), s);
}

static const WireWriter to_client = { send_1, send_int, send_str };

/* one event: its code and its fields (wire_send), queued */
static void
send_event(int code, const int *v, const char *s)
{
	wire_send(&to_client, code, event_fields(code), v, s);
}

static void
list_clear(ItemList *l)
{
	int i;

	for (i = 0; i < l->len; i++)
		free(l->v[i].label);
	l->len = 0;
}

static void
list_add(ItemList *l, Item it)
{
	if (l->len == l->cap) {
		l->cap = l->cap ? l->cap * 2 : 64;
		l->v = (Item *)mem_realloc(l->v, l->cap * sizeof l->v[0]);
	}
	l->v[l->len++] = it;
}

/* the frame built so far becomes the one shown */
static void
present(void)
{
	Item it;
	int i;

	list_clear(&shown);
	for (i = 0; i < building.len; i++) {
		it = building.v[i];
		it.label = mem_strdup(it.label);
		list_add(&shown, it);
	}
	dirty = 1;
}

/* "mark:N" names marker N (a colour); anything else is an image file */
static int
image_index(const char *name)
{
	SDL_Surface *s;
	Image *im;
	int i;

	for (i = 0; i < nimages; i++)
		if (strcmp(images[i].name, name) == 0)
			return i;
	if (nimages == MAX_IMAGES) {
		if (!too_many_said)
			fprintf(stderr, "pairhost: more than %d images, "
			    "%s not shown\n", MAX_IMAGES, name);
		too_many_said = 1;
		return -1;
	}
	im = &images[nimages];
	im->name = mem_strdup(name);
	im->tex = NULL;
	im->mark = strncmp(name, "mark:", 5) == 0;
	if (im->mark) {
		i = atoi(name + 5);
		im->colour = mark_colours[i >= 0 && i < 8 ? i : 0];
	} else if ((s = IMG_Load(name)) == NULL) {
		fprintf(stderr, "pairhost: cannot load %s: %s\n", name,
		    IMG_GetError());
	} else {
		im->tex = SDL_CreateTextureFromSurface(ren, s);
		if (!im->tex)
			fprintf(stderr, "pairhost: cannot show %s: %s\n", name,
			    SDL_GetError());
		SDL_FreeSurface(s);
	}
	return nimages++;
}

static void
command(const HostMsg *m)
{
	Item it;

	switch (m->code) {
	case CMD_IMAGE:
		cur = image_index(m->str);
		break;
	case CMD_COPY:
		if (building.len == MAX_ITEMS)
			fail("more than %d rectangles in one frame", MAX_ITEMS);
		it.img = cur;
		it.s.x = m->v[0];
		it.s.y = m->v[1];
		it.s.w = m->v[2];
		it.s.h = m->v[3];
		it.d.x = m->v[4];
		it.d.y = m->v[5];
		it.d.w = m->v[2];
		it.d.h = m->v[3];
		it.label = mem_strdup(m->str);
		list_add(&building, it);
		break;
	case CMD_MARK:
		if (m->v[0] == MARK_BEGIN)
			list_clear(&building);
		break;
	case CMD_COLOUR:
		if (m->v[0] == COLOUR_BACKGROUND)
			background = (Uint32)m->v[1];
		break;
	case CMD_PRESENT:
		present();
		break;
	default:
		break;
	}
}

/* Reads what the client has written and carries out every whole command.
 * At the end of its output the client has ended: so does the host. */
static void
read_child(void)
{
	HostMsg m;
	const char *err = "";
	size_t at = 0;
	ssize_t r;
	int k;

	/* what is left unread is at most one incomplete command, far less
	 * than the buffer; a full buffer would read as the end of output */
	if (inlen == sizeof inbuf)
		fail("bad output from the client: a command longer than %zu bytes",
		    sizeof inbuf);
	r = read(from_child, inbuf + inlen, sizeof inbuf - inlen);
	if (r < 0 && fd_transient())
		return;
	if (r > 0)
		inlen += r;
	while ((k = hostmsg_parse(inbuf + at, inlen - at, &m, &err)) > 0) {
		command(&m);
		at += k;
	}
	if (k < 0)
		fail("bad output from the client: %s", err);
	memmove(inbuf, inbuf + at, inlen - at);
	inlen -= at;
	if (r <= 0) {
		if (r < 0)
			fprintf(stderr, "pairhost: reading from the client: "
			    "%s\n", strerror(errno));
		if (inlen > 0)
			fail("the client's output ends inside a %s command",
			    hostmsg_name(inbuf[0]));
		quit(stop_child());
	}
}

/* The scale follows the window's width, times the zoom factor: at the
 * least the whole view fits, at the most a unit is 4 pixels.  The corner
 * stays inside the view as far as the window allows. */
static void
fit(void)
{
	double w = (double)win_w / VIEW_W, h = (double)win_h / VIEW_H;

	if (zoomf * w < (w < h ? w : h))
		zoomf = h / w < 1 ? h / w : 1;
	if (zoomf * w > 4)
		zoomf = 4 / w;
	scale = zoomf * w;
	if (top_x > VIEW_W - win_w / scale)
		top_x = VIEW_W - win_w / scale;
	if (top_y > VIEW_H - win_h / scale)
		top_y = VIEW_H - win_h / scale;
	if (top_x < 0)
		top_x = 0;
	if (top_y < 0)
		top_y = 0;
	dirty = 1;
}

/* window pixel to view unit */
static int
view_x(int px)
{
	return (int)SDL_floor(top_x + px / scale);
}

static int
view_y(int py)
{
	return (int)SDL_floor(top_y + py / scale);
}

static const char *
label_at(int x, int y)
{
	const Item *it;
	int i;

	for (i = shown.len - 1; i >= 0; i--) {
		it = &shown.v[i];
		if (x >= it->d.x && y >= it->d.y &&
		    (long long)x < (long long)it->d.x + it->d.w &&
		    (long long)y < (long long)it->d.y + it->d.h)
			return it->label;
	}
	return "";
}

/* Where a rectangle of the view lands in the window.  Ordinary ones go to
 * SDL as they are; one reaching far outside the window is cut to it first,
 * with its source cut in proportion, to keep SDL's arithmetic in range.
 * Returns 0 when nothing of it shows. */
static int
place(const Item *it, SDL_Rect *s, SDL_FRect *d)
{
	double x = (it->d.x - top_x) * scale, y = (it->d.y - top_y) * scale;
	double w = it->d.w * scale, h = it->d.h * scale;
	double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
	const double far = 16384;

	*s = it->s;
	if (it->d.w <= 0 || it->d.h <= 0 || s->w <= 0 || s->h <= 0)
		return 0;
	if (x1 <= 0 || y1 <= 0 || x0 >= win_w || y0 >= win_h)
		return 0;
	if (x0 < -far || y0 < -far || x1 > far || y1 > far) {
		x0 = x0 < 0 ? 0 : x0;
		y0 = y0 < 0 ? 0 : y0;
		x1 = x1 > win_w ? win_w : x1;
		y1 = y1 > win_h ? win_h : y1;
		s->x = it->s.x + (int)((x0 - x) / w * it->s.w);
		s->y = it->s.y + (int)((y0 - y) / h * it->s.h);
		s->w = (int)((x1 - x0) / w * it->s.w) + 1;
		s->h = (int)((y1 - y0) / h * it->s.h) + 1;
		x = x0;
		y = y0;
		w = x1 - x0;
		h = y1 - y0;
	}
	d->x = (float)x;
	d->y = (float)y;
	d->w = (float)w;
	d->h = (float)h;
	return 1;
}

static void
render(void)
{
	const Image *im;
	SDL_Rect s;
	SDL_FRect d;
	int i;

	SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
	SDL_SetRenderDrawColor(ren, background >> 16 & 0xff,
	    background >> 8 & 0xff, background & 0xff, 0xff);
	SDL_RenderClear(ren);
	for (i = 0; i < shown.len; i++) {
		if (shown.v[i].img < 0 || !place(&shown.v[i], &s, &d))
			continue;
		im = &images[shown.v[i].img];
		if (im->mark) {
			SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
			SDL_SetRenderDrawColor(ren, im->colour.r,
			    im->colour.g, im->colour.b, im->colour.a);
			SDL_RenderFillRectF(ren, &d);
			SDL_SetRenderDrawColor(ren, im->colour.r,
			    im->colour.g, im->colour.b, 0xff);
			SDL_RenderDrawRectF(ren, &d);
		} else if (im->tex) {
			SDL_RenderCopyF(ren, im->tex, &s, &d);
		}
	}
	SDL_RenderPresent(ren);
	dirty = 0;
}

/* zooms by k, keeping the view point under the pointer in its place */
static void
zoom(double k, int px, int py)
{
	double vx = top_x + px / scale, vy = top_y + py / scale;

	zoomf *= k;
	fit();
	top_x = vx - px / scale;
	top_y = vy - py / scale;
	fit();
}

static void
event(const SDL_Event *e)
{
	int x, y, v[WIRE_MAX_NUMS];

	switch (e->type) {
	case SDL_QUIT:
		done = 1;
		break;
	case SDL_WINDOWEVENT:
		switch (e->window.event) {
		case SDL_WINDOWEVENT_SIZE_CHANGED:
			win_w = e->window.data1;
			win_h = e->window.data2;
			fit();
			/* fall through */
		case SDL_WINDOWEVENT_EXPOSED:
			send_event(EV_REDRAW, NULL, NULL);
			dirty = 1;
			break;
		}
		break;
	case SDL_KEYDOWN:
		if (e->key.keysym.sym == SDLK_ESCAPE) {
			done = 1;	/* as the window's close */
			break;
		}
		v[0] = e->key.keysym.sym;
		v[1] = e->key.keysym.mod;
		send_event(EV_KEY, v, NULL);
		break;
	case SDL_MOUSEBUTTONDOWN:
		v[0] = x = view_x(e->button.x);
		v[1] = y = view_y(e->button.y);
		v[2] = e->button.button;
		send_event(EV_CLICK, v, NULL);
		send_event(EV_LABEL, v, label_at(x, y));
		break;
	case SDL_MOUSEWHEEL:
		SDL_GetMouseState(&x, &y);
		if (SDL_GetModState() & KMOD_CTRL) {
			zoom(e->wheel.y > 0 ? 1.25 : 0.8, x, y);
		} else {
			top_y -= e->wheel.y * win_h / scale / 10;
			top_x += e->wheel.x * win_w / scale / 10;
			fit();
		}
		break;
	}
}

/*
 * The first window's size.  With -z it is the view at that scale, cut to
 * the display's usable area; without, at the default scale, or smaller
 * where the whole view would not fit the usable height (so that both
 * images are seen).  An area of 0 by 0 is not known.
 */
static void
first_size(int scaled, SDL_Rect usable)
{
	if (!scaled && usable.h > 0 && VIEW_H * scale > usable.h) {
		scale = (double)usable.h / VIEW_H;
		win_w = (int)(VIEW_W * scale);
		win_h = usable.h;
	} else {
		win_w = (int)(VIEW_W * scale + 0.5);
		win_h = (int)(VIEW_H * scale + 0.5);
	}
	if (usable.w > 0 && win_w > usable.w)
		win_w = usable.w;
	if (usable.h > 0 && win_h > usable.h)
		win_h = usable.h;
}

int
main(int argc, char *argv[])
{
	struct pollfd p[2];
	SDL_Rect usable;
	SDL_Event e;
	const char *title;
	char *end;
	int c, scaled = 0;

	/* before anything can take a closed standard descriptor */
	std_fds_open();
	opterr = 0;
	while ((c = getopt(argc, argv, "+z:")) != -1) {
		switch (c) {
		case 'z':
			scale = strtod(optarg, &end);
			if (*end || !(scale >= SCALE_MIN && scale <= SCALE_MAX)) {
				fprintf(stderr, "pairhost: -z %s: the scale is a "
				    "number from %g to %g\n", optarg, SCALE_MIN,
				    SCALE_MAX);
				usage();
			}
			scaled = 1;
			break;
		default:
			usage();
		}
	}
	if (optind >= argc)
		usage();
	signal(SIGPIPE, SIG_IGN);

	/* no window made where nobody could see it, unless the user chose
	 * the driver */
	if (!driver_chosen() && !display_named()) {
		no_display_say("pairhost");
		return 1;
	}
	if (SDL_Init(SDL_INIT_VIDEO) < 0) {
		fprintf(stderr, "pairhost: SDL_Init: %s\n", SDL_GetError());
		if (!driver_chosen())
			no_display_say("pairhost");
		return 1;
	}
	if (!driver_chosen() && driver_unseen(SDL_GetCurrentVideoDriver())) {
		no_display_say("pairhost");
		quit(1);
	}
	IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
	if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
		usable.w = usable.h = 0;
	first_size(scaled, usable);
	title = strrchr(argv[optind], '/');
	title = title ? title + 1 : argv[optind];
	win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED,
	    SDL_WINDOWPOS_UNDEFINED, win_w, win_h, SDL_WINDOW_RESIZABLE);
	if (!win) {
		fprintf(stderr, "pairhost: SDL_CreateWindow: %s\n",
		    SDL_GetError());
		if (!driver_chosen())
			no_display_say("pairhost");
		quit(1);
	}
	SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
	ren = SDL_CreateRenderer(win, -1, 0);
	if (!ren)
		ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
	if (!ren) {
		fprintf(stderr, "pairhost: SDL_CreateRenderer: %s\n",
		    SDL_GetError());
		quit(1);
	}
	SDL_GetWindowSize(win, &win_w, &win_h);
	fit();

	spawn(argv + optind);
	send_1(HEADER_PLAIN);
	dirty = 1;

	while (!done) {
		p[0].fd = from_child;
		p[0].events = POLLIN;
		p[1].fd = outlen > 0 ? to_child : -1;
		p[1].events = POLLOUT;
		p[0].revents = p[1].revents = 0;
		if (poll(p, 2, 10) > 0 && p[0].revents)
			read_child();
		flush_out();
		while (!done && SDL_PollEvent(&e))
			event(&e);
		flush_out();
		if (dirty)
			render();
	}
	stop_child();
	quit(0);
}
