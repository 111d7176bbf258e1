/*
 * Camera movement: walking on the ground plane and looking around.
 *
 * Both steer the reference angles that place the trailing eye, so the eye
 * swings round behind the viewer with a lag: walking draws the references
 * a third of the way towards the view (elevation plus 0.05) per step,
 * turning drags the reference azimuth along once it lags by more than
 * 0.45.  Steps are per call; the key polling calls once per loop pass.
 */
#include "../varok.h"

#define MOVE_STEP  5.0		/* world units per walking step */
#define LOOK_STEP_Z 0.02	/* elevation step, 2 degrees */
#define LOOK_STEP  0.04		/* azimuth step, 4 degrees */
#define LOOK_LIMIT 0.45		/* elevation limit either way, and the
				   largest lag of the reference azimuth */
#define REF_Z      0.05		/* where the reference elevation settles */

/* charpos -= k * (unit vector of azimuth az on the ground) */
static void
step_along(double az, double k)
{
	charpos = p_sub(charpos, scalar_mult(tr_p(az, 0), k));
	redraw = true;
}

void
game_move(uint8_t forward, uint8_t left, uint8_t back, uint8_t right)
{
	if (forward || back)
		step_along(chardir, back ? MOVE_STEP : -MOVE_STEP);
	if (left || right)
		step_along(chardir + 0.9, right ? MOVE_STEP : -MOVE_STEP);
	if (forward || left || back || right) {
		chardir_ref = (2 * chardir_ref + chardir) / 3;
		chardir_z_ref = ((chardir_z + REF_Z) + 2 * chardir_z_ref) / 3;
	}
}

void
game_look(uint8_t up, uint8_t left, uint8_t down, uint8_t right)
{
	if (up || down) {
		if ((down && chardir_z <= -LOOK_LIMIT && chardir_z_ref <= REF_Z)
		    || (up && chardir_z >= LOOK_LIMIT && chardir_z_ref >= REF_Z)) {
			/* at the limit: tilt the trailing eye instead */
			chardir_z_ref += down ? LOOK_STEP_Z : -LOOK_STEP_Z;
			redraw = true;
			if (down && chardir_z_ref >= REF_Z)
				chardir_z_ref = REF_Z;
			else if (up && chardir_z_ref <= REF_Z)
				chardir_z_ref = REF_Z;
		} else {
			chardir_z += down ? -LOOK_STEP_Z : LOOK_STEP_Z;
			redraw = true;
			if (down && chardir_z <= -LOOK_LIMIT)
				chardir_z = -LOOK_LIMIT;
			else if (up && chardir_z >= LOOK_LIMIT)
				chardir_z = LOOK_LIMIT;
		}
	}
	if (left || right) {
		chardir += right ? -LOOK_STEP : LOOK_STEP;
		redraw = true;
		if (chardir - chardir_ref > LOOK_LIMIT)
			chardir_ref = chardir - LOOK_LIMIT;
		else if (chardir - chardir_ref < -LOOK_LIMIT)
			chardir_ref = chardir + LOOK_LIMIT;
	}
}
