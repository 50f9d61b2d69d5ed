// The music module record and its loading.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kPlayerStateBytes = 1314;

struct Module {
  std::string fileName;
  uint16_t size = 0;
  uint8_t loaded = 0;
  uint8_t* data = nullptr;
  uint8_t* playerState = nullptr;
};

void LoadModule(Module& module);
void FreeModule(Module& module);
