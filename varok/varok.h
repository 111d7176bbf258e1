/* varok: shared state and functions of the viewer shell and the scene
 * engine.  The vector type and operations are in vec.h. */
#ifndef VAROK_H
#define VAROK_H

#include <stdint.h>
#include <SDL.h>

#include "vec.h"

/* ---- shell: window, frame loop, view rectangles, 2D primitives,
 *      line reader (test.cpp) ---- */

/* ---- scene: box store, frame composition, projection, drawing
 *      (scene/) ---- */

/* ---- input: events, keys, zoom and scrolling (windowevent.cpp) ---- */

/* ---- scene: camera movement (scene/move.cpp) ---- */

/* ---- scene: spatial curves and the band (scene/curve.cpp) ---- */

/* ---- directory listing (dirlist.cpp) and number text (base.cpp) ---- */

#endif
