/* Spatial curves and the animated band.
 * (placeholders until the band lands) */
#include "../varok.h"

void curve3_init(Point3, Point3, Point3, Curve3Rec *) {}
Point3 curve3(double, Curve3Rec *) { Point3 p = { 0, 0, 0 }; return p; }
void curve3_draw(Curve3Rec *) {}
void draw_c(void) {}
