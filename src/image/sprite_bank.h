// The 25 pictures of the show, cropped and remapped to the MasterPalette at start-up.
#pragma once

#include <cstdint>
#include <string_view>

struct SpriteSlot {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;  // MasterPalette indices, 0 = transparent
};

// Slots 1..25 (entry 0 unused); slot 1 is the 320 x 200 background.
extern SpriteSlot SpriteBank[26];

void LoadSpriteBank();
void LoadSprite(int32_t slot, std::string_view fileName);
// mirror 0: as stored, 1: flipped left to right, anything else draws nothing.
void DrawSprite(int32_t slot, int32_t x, int32_t y, int32_t mirror);
