// Reads the YM3812 part of a VGM file (version 1.51 or later): its register writes and waits,
// played back as chip commands with the waits converted from the file's 44100 Hz to the
// chip's sample rate.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "opl2/register_log.h"

namespace oplrender {

struct VgmEvent {
  bool write;
  uint8_t reg;
  uint8_t value;
  uint32_t wait;  // samples at 44100 Hz
};

struct VgmData {
  std::vector<VgmEvent> events;
  size_t loopEvent = SIZE_MAX;  // the first event of the loop; SIZE_MAX: no loop
};

// Reads `data` as a VGM file. Returns false with a one-line reason on a malformed file, on a
// file without a YM3812 and on unknown commands.
bool ReadVgm(const std::vector<uint8_t>& data, VgmData& vgm, std::string& error);

// The chip samples of the file with its loop played `loops` times in all (a file without a
// loop plays once), known before anything is played.
uint64_t VgmChipSamples(const VgmData& vgm, int loops);

// Hands the commands of the file, its loop played `loops` times in all, to `play` one by one.
void PlayVgm(const VgmData& vgm, int loops, const std::function<void(const opl2::LogCommand&)>& play);

}  // namespace oplrender
