// The sprite bank.
#include "image/sprite_bank.h"

SpriteSlot SpriteBank[26];

void LoadSpriteBank() {}
void LoadSprite(int32_t, std::string_view) {}
void DrawSprite(int32_t, int32_t, int32_t, int32_t) {}
