/* Camera movement: walking and looking around.
 * (placeholders until camera movement lands) */
#include "../varok.h"

void game_move(uint8_t, uint8_t, uint8_t, uint8_t) {}
void game_look(uint8_t, uint8_t, uint8_t, uint8_t) {}
