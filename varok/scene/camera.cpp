/* The camera: where the viewer stands and looks, and the trailing eye.
 * init1 and win_sized set the start values; walking and looking change
 * them. */
#include "../varok.h"

Point3 charpos;
double chardir;
double chardir_z;
double chardir_ref;
double chardir_z_ref;
double viewdist;
double viewdist2;
uint8_t charpers;
double axmax, aymax;
