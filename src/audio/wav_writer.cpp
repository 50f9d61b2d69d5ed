// RIFF/WAVE writer for 16-bit mono PCM.
#include "audio/wav_writer.h"

#include "audio/wav_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace audio {

// Streams the samples through a WavStream into a ".part" file and renames that over the target as
// the last step, so a failure on the way leaves an existing target as it was.
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples,
                  uint32_t sampleRateHz, std::string& error) {
  const uint64_t dataBytes = static_cast<uint64_t>(samples.size()) * 2;
  // The RIFF size field has 32 bits and counts 36 header bytes besides the data.
  if (dataBytes > 0xFFFFFFFFull - 36) {
    error = "too many samples for a WAV file";
    return false;
  }
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  WavStream wav(f, sampleRateHz);
  const bool written = wav.Begin() && wav.Write(samples.data(), samples.size()) && wav.Finish();
  // Closed even when writing failed; closing can still report a late write error, so its result
  // counts too.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = "cannot write " + temp;
    unlink(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace audio
