/* varok: shared state and functions of the viewer shell and the scene
 * engine.  The vector type and operations are in vec.h. */
#ifndef VAROK_H
#define VAROK_H

#include <stdint.h>
#include <SDL.h>

#include "vec.h"
#include "../common/alloc.h"

/*
 * Allocation: every block the program allocates comes from mem_malloc,
 * mem_realloc, mem_strdup and mem_strndup (common/alloc.h), and none of
 * them returns null: when memory runs out they print "varok: out of
 * memory" on standard error and end the process with status 1, so no
 * caller checks their results.  Blocks go back with free.
 */
[[noreturn]] static inline void
mem_out(void)
{
	mem_die("varok: out of memory\n");
}

/* C linkage, like the other interfaces: tests and harnesses wrap and
 * name these functions by their plain names */
#ifdef __cplusplus
extern "C" {
#endif

/* a rectangle of the 2D view, copied by value */
typedef struct ViewRect {
	int32_t x, y, w, h;
} ViewRect;

/* a spatial curve: end minus corner, start minus corner, the corner */
typedef struct Curve3Rec {
	Point3 u, w, O;
} Curve3Rec;

/* ---- shell: window, frame loop, view rectangles, 2D primitives,
 *      line reader (test.cpp) ---- */

/* the 2D view's rectangle in doubles */
typedef struct FRect {
	double x, y, w, h;
} FRect;

extern SDL_Window *window;
extern SDL_Renderer *renderer;
extern SDL_Texture *wintex;	/* frame target, the window's size */
extern SDL_Surface *winsurf;	/* overlays, transparent unless drawn into */
extern SDL_Surface *winsurf1;
extern intptr_t sdl_v;		/* result of the last tested SDL call */
extern SDL_Event event;
extern int done;		/* a quit has been requested */
extern bool redraw;		/* rebuild the frame: script1(0, 0) */
extern bool select_redraw;	/* redraw_selecions() */
extern bool dirty;		/* present the frame: present_wrap() */
extern double zoom2;		/* box units to world units, 10.0 */

/* tested SDL calls: store the result in sdl_v; a null pointer or a
 * negative number prints "SDL_<name> failed: <error>" on standard output.
 * The result is handed back unchanged.  sdl_testi, which every drawing
 * call goes through, also hands the renderer its queued drawing every
 * thousand calls, so that a frame's memory stays bounded. */
void *sdl_testp(void *p, const char *name);
int sdl_testi(int v, const char *name);

void testinit(void);
void testhook(void);
/* asked by a frame build as it goes: true once a quit request (SDL_QUIT,
 * the window's close, an Escape press) waits in the queue; the queue is
 * looked at every quit_peek_ns of the build, nothing taken out of it */
bool quit_waiting(void);
extern long quit_peek_ns;
void script1(int dx, int dy);	/* shift the 2D view, rebuild the frame */
void present_wrap(void);
void present_wrap1(void);
void quit(int status);
void init1(void);		/* camera start values */
void win_sized(void);		/* projection distance, half view angles */
void func_init(void);
bool func_arg_push(uint8_t kind, int value, int x, int y);
void start_func(const char *name);
void redraw_selecions(void);

/* 2D view: window in pixels, view origin offset and size, zoom */
extern ViewRect win_abs;
extern ViewRect win_coord1;
extern double zoom;		/* pixels per 2D world unit */
extern double zoom1;		/* 20.0, read by the curve rasteriser */

int absx1(double x);
int absy1(double y);
double coordx1(int x);
double coordy1(int y);
/* keep mask: 8 keeps x, 4 y, 2 w, 1 h */
void set_rectm(ViewRect *r, int x, int y, int w, int h, uint8_t keep);
ViewRect intersect2(const ViewRect *a, const ViewRect *b);
ViewRect zoom_rect(const ViewRect *r);
void set_frect(FRect *f, double x, double y, double w, double h);
void set_frect_pos(FRect *f, double x, double y, double w, double h);

void adot(int x, int y, int size);
void thick_line(int x1, int y1, int x2, int y2, int m, int p);
/* colours: alpha bits 0-7, red 8-15, green 16-23, blue 24-31 */
void qrect(int x, int y, int w, int h, uint32_t colour);
/* leaves the draw colour set to opaque white */
void qrect1(int x, int y, int w, int h, uint32_t colour);
void qrect2(int x, int y, int w, int h, uint32_t colour);
void coord1_rect(double x, double y, double w, double h, uint32_t colour);
void coord1_rectol(double x, double y, double w, double h, double t,
    uint32_t colour);
void plot_g(double x, double y, int thickness);
void plot_g1(double x, double y, int thickness);

/* descriptor I/O; readline and readall own their buffers */
char *readline(int fd);
/* unlike duvavev's readall: owns its buffer, returns the byte count */
int readall(int fd, char **out);
/* unlike duvavev's writeall: 100-byte chunks, returns the remainder */
int writeall(int fd, const char *buf, int len);

/* ---- scene: box store, frame composition, projection, drawing
 *      (scene/) ---- */

/* camera (scene/camera.cpp) */
extern Point3 charpos;		/* the viewer, world units */
extern double chardir;		/* view azimuth */
extern double chardir_z;	/* view elevation, -0.45 .. 0.45 */
extern double chardir_ref;	/* trailing reference azimuth */
extern double chardir_z_ref;	/* trailing reference elevation */
extern double viewdist;		/* trailing eye behind charpos */
extern double viewdist2;	/* focal length is 7 * viewdist2 */
extern uint8_t charpers;	/* 1: eye at charpos, else trailing */
extern double axmax, aymax;	/* half view angles */

/* box store (scene/box.cpp) */
typedef struct ObjRec {
	int32_t x0, y0, z0;	/* minimum corner, box units */
	int32_t x1, y1, z1;	/* maximum corner */
	int32_t gx, gy, gz;	/* first entry in the endpoint lists */
} ObjRec;

typedef struct GridRec {
	int32_t v;		/* coordinate */
	int32_t obj;		/* box number */
} GridRec;

extern ObjRec *obj_arr;		/* slot 0 is never a box */
extern int len_obj_arr;
extern GridRec *grid_xs, *grid_ys, *grid_zs;
extern int len_grid_xs, len_grid_ys, len_grid_zs;
extern bool never;		/* the scene is not loaded yet */

void grid_init(void);
int grid_new_pair(GridRec **blk, int *len);
void grid_insert(GridRec **blk, int *len, int i);
void obj_init(void);
int obj_new(void);
void obj_add1(int x0, int y0, int z0, int x1, int y1, int z1);
int obj_room(int more);	/* room for a box, or more; how many fit */
/* the box file (scene/boxfile.cpp) */
bool obj_line(char *line);	/* one line of the box file; true if a box */
void obj_load(int fd);		/* every line of fd */
extern int obj_load_simd;	/* tier: -1 auto, 0 line_box, 1 SSE2, 2 SSSE3 */
extern const unsigned obj_load_tiers;	/* the tiers it has (common/simd.h) */
void obj_init1(void);		/* reads "rand_objs_1-l" */
void actionf3(int x, int y, uint8_t button, uint8_t ev);

/* projection (scene/flat.cpp): screen x, y and depth */
void flat(Point3 p, double *x, double *y, double *z);
Point3 flat_p(Point3 p);
/* each of n box corners replaced by its flat_p; corners met again since
 * the last flat_forget (or change of the camera or the window) reuse
 * their projection */
void flat_corners(Point3 *p, int n);
/* c[i] = flat_p of the corner of the box lo-hi with x from bit 2 of i,
 * y from bit 1, z from bit 0, the way flat_corners gives it */
void flat_box(Point3 lo, Point3 hi, Point3 *c);
/* no result: the memory flat_box of this box will read is fetched */
void flat_box_ahead(Point3 lo, Point3 hi);
void flat_forget(void);		/* forget every projection kept */
uint8_t clip(Point3 a, Point3 *pa, Point3 b, Point3 *pb);
void flat1(Point3 p, double *x, double *y, double *z);
void flat1b(Point3 p, double *x, double *y, double *z);
void flat2(Point3 p, double *x, double *y, double *z);
void flat3(Point3 p, double *x, double *y, double *z);
void flat4(Point3 p, double *x, double *y, double *z);
void flat6(Point3 p, double *x, double *y, double *z);
void flat7(Point3 p, double *x, double *y, double *z);

/* drawing (scene/draw.cpp) */
int pix(double v);		/* screen coordinate to an SDL int, clamped */
/* a line between screen points, clipped to a band around the window so
 * that SDL only sees small ints; tested as "RenderDrawLine" */
void draw_line(double x1, double y1, double x2, double y2);
void draw_quadrilateral(double x0, double y0, double z0, double x1,
    double y1, double z1, double x2, double y2, double z2, double x3,
    double y3, double z3);
void draw_rp(double x0, double y0, double z0, double x1, double y1,
    double z1);
void draw_ray(void);
void draw_xy(void);

/* ---- input: events, keys, zoom and scrolling (windowevent.cpp) ---- */

/* a held key: its keycode and the scancode learned for it */
typedef struct KeyEntry {
	int32_t keycode;
	int32_t scancode;
	uint8_t learned;
} KeyEntry;

/* 2, 3, 4, 5 (walk), then Up, Left, Down, Right (look) */
extern KeyEntry key_arr[];
extern const int len_key_arr;
extern bool block_1;		/* scancode learning still runs */
extern ViewRect b1;		/* the mark: last left press; w, h: drag */

void CheckWEvent(SDL_Event *e);
void CheckBEvent(SDL_Event *e);
int CheckKEvent(SDL_Event *e);	/* 1 for the quit key */
bool KeyHook(void);		/* true when a held key moved or turned the camera */
uint8_t KeyHook2(uint8_t cmd);	/* animation: 0 tick, 1 toggle, 2 query */
void scroll_fp(ViewRect r);
void scroll_f(ViewRect r);

/* ---- scene: camera movement (scene/move.cpp) ---- */

void game_move(uint8_t forward, uint8_t left, uint8_t back, uint8_t right);
void game_look(uint8_t up, uint8_t left, uint8_t down, uint8_t right);

/* ---- scene: spatial curves and the band (scene/curve.cpp) ---- */

void curve3_init(Point3 a, Point3 o, Point3 b, Curve3Rec *rec);
Point3 curve3(double t, Curve3Rec *rec);
void curve3_draw(Curve3Rec *rec);
/* walk the pen (x, y in pixels) to s in unit steps, dotting the way */
void curve3_walk(Point3 *pen, Point3 s);
void draw_c(void);

extern int curve3_tn;		/* dot size of the curves, 1 */
extern Curve3Rec list5[4];	/* the band's strokes of the last frame */

/* ---- directory listing (dirlist.cpp) and number text (base.cpp) ---- */

/* nothing in the program calls these yet: their definitions are marked
 * KEEP so that link-time optimisation keeps them in it */
#define KEEP __attribute__((used))

/* an entry of a listing or of a sort table; an array of them ends with a
 * null name, and owns both strings of every entry */
typedef struct DirEntry {
	char *name;
	char *sortname;		/* sort key, or null */
} DirEntry;

/* the lines of a "/follow.fm" */
typedef struct FollowList {
	char **items;
	int count;
} FollowList;

DirEntry *opendir2(const char *path);	/* release with closedir2 */
DirEntry *readdir2(DirEntry *e);	/* next entry, null at the end */
void closedir2(DirEntry *d);
char *getsortname(DirEntry *table, const char *name);
int cmpstringp(const void *a, const void *b);
int strverscmp2(const char *a, const char *b);
void tolower_s(char *s);
FollowList openfollow(const char *path);
int dofollow(char **items, int count, const char *name);
void closefollow(FollowList *f);
/* unlike duvavev's add_path, borrows dir (duvavev's consumes its path) */
char *add_path(const char *dir, const char *name);
const char *file_bn(const char *path);

char *tostrdup_(int64_t value, int base);	/* caller frees */
int fromstr_base(const char **text);
int64_t fromstr_(const char *text, int base);

#ifdef __cplusplus
}
#endif

#endif
