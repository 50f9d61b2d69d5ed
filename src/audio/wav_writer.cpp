// RIFF/WAVE writer for 16-bit mono PCM.
#include "audio/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace audio {

namespace {

void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

}  // namespace

bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples,
                  uint32_t sampleRateHz, std::string& error) {
  const uint64_t dataBytes = static_cast<uint64_t>(samples.size()) * 2;
  if (dataBytes > 0xFFFFFFFFull - 36) {
    error = "too many samples for a WAV file";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(44 + dataBytes);
  // Header: RIFF chunk, "fmt " chunk (PCM, 1 channel, 16 bits), "data" chunk.
  PutTag(bytes, "RIFF");
  PutU32(bytes, static_cast<uint32_t>(36 + dataBytes));
  PutTag(bytes, "WAVE");
  PutTag(bytes, "fmt ");
  PutU32(bytes, 16);
  PutU16(bytes, 1);  // PCM
  PutU16(bytes, 1);  // mono
  PutU32(bytes, sampleRateHz);
  PutU32(bytes, sampleRateHz * 2);  // bytes per second
  PutU16(bytes, 2);                 // bytes per frame
  PutU16(bytes, 16);                // bits per sample
  PutTag(bytes, "data");
  PutU32(bytes, static_cast<uint32_t>(dataBytes));
  for (int16_t s : samples) PutU16(bytes, static_cast<uint16_t>(s));

  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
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
