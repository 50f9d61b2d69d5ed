// Writes 16-bit mono PCM WAV files, all or nothing: the data goes to a temporary file
// beside the target, which is renamed over it only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// Returns false and sets error (one line) when the file cannot be written; no partial
// file is left behind then.
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples,
                  uint32_t sampleRateHz, std::string& error);

}  // namespace audio
