/* varok: shared state and functions of the viewer shell and the scene
 * engine.  The vector type and operations are in vec.h. */
#ifndef VAROK_H
#define VAROK_H

#include <stdint.h>
#include <SDL.h>

#include "vec.h"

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

/* ---- scene: box store, frame composition, projection, drawing
 *      (scene/) ---- */

/* ---- input: events, keys, zoom and scrolling (windowevent.cpp) ---- */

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
void draw_c(void);

/* ---- directory listing (dirlist.cpp) and number text (base.cpp) ---- */

#endif
