// The music module record, its loading and freeing, and the checks a file must pass.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kPlayerStateBytes = 1314;

struct PlayerState;

struct Module {
  std::string fileName;
  uint16_t size = 0;
  uint8_t loaded = 0;
  uint8_t* data = nullptr;
  uint8_t* playerState = nullptr;
};

// Loads the file named in fileName (a DOS path in the show's directory) with a fresh
// player work area. A missing file or one the player could not play safely leaves
// loaded at 0 with nothing allocated; I/O errors while reading stop the program.
void LoadModule(Module& module);
void FreeModule(Module& module);

// Why the last LoadModule left loaded at 0 ("" after a successful load).
const std::string& ModuleLoadProblem();

// The reason a module image cannot be played safely, or "" when it can.
std::string FindModuleProblem(const uint8_t* data, uint32_t size);

// Number of bytes of a block that LoadModule loaded and FreeModule has not yet released;
// 0 for any other pointer. The player reads nothing beyond it.
uint32_t LoadedModuleSize(const uint8_t* data);

// Fills the work area's track index (cleared beforehand) with the offset of the first item
// of every track in the data. A later track with the same number replaces the earlier one.
void BuildTrackIndex(const uint8_t* data, uint32_t size, PlayerState& state);
