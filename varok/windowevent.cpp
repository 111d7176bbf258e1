/* Input: window, mouse and key events, held keys, the animation flag.
 * (placeholders until the input handling lands) */
#include "varok.h"

void CheckWEvent(SDL_Event *) {}
void CheckBEvent(SDL_Event *) {}
int CheckKEvent(SDL_Event *) { return 0; }
bool KeyHook(void) { return false; }
uint8_t KeyHook2(uint8_t) { return 0; }
void scroll_fp(ViewRect) {}
void scroll_f(ViewRect) {}
