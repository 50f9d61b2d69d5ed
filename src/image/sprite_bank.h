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
constexpr int32_t kSpriteSlotCount = 25;
extern SpriteSlot SpriteBank[kSpriteSlotCount + 1];
// Each slot's picture file as the show opens it ("GFX\HINTER~2.PCX" for slot 1; entry 0 is
// unused). The one list of the show's pictures: tools and tests take it from here.
extern const char* const SpriteFiles[kSpriteSlotCount + 1];
// The file's name without its folder ("HINTER~2.PCX"), for code that makes or reads the
// pictures on the host.
std::string_view SpritePictureName(int32_t slot);

// Loads slots 1..25 from their files under GFX\, in slot order, through the FrameBuffer.
void LoadSpriteBank();
// Crops the picture to its window and maps its colours to the MasterPalette as it stands:
// file colour 255 and the last column become transparent.
void LoadSprite(int32_t slot, std::string_view fileName);
// Draws into the FrameBuffer at (x, y), clipped to 320 x 200, colour 0 left out.
// mirror 0: as stored, 1: flipped left to right, anything else draws nothing.
void DrawSprite(int32_t slot, int32_t x, int32_t y, int32_t mirror);
// Gives back every slot's memory and empties the slots (tests, tools); the show keeps its
// slots to the end.
void ClearSpriteBank();
