// The pattern player.
#include "music/player.h"

void StartPlayer(const uint8_t*, uint8_t*, uint8_t) {}
void PlayerTick(const uint8_t*, uint8_t*) {}
void StopPlayer() {}
