// --audio FILE.wav: the music as a 16-bit mono WAV file at the rate asked for, converted and
// written on a thread of its own (sound_track.h). Encoded video takes its sound from such a
// file too: the one asked for, or one of its own that is never put in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture_output.h"
#include "cli/output_file.h"
#include "sound_track.h"

class SoundOutput : public CaptureOutput {
 public:
  // `keep`: the file is put in place at `path`; else it is a temporary file beside `path`
  // only, for ffmpeg.
  SoundOutput(const std::string& path, bool replace, uint32_t rate, bool keep);
  void Sound(const int16_t* samples, size_t count) override;
  void Finish() override;
  void Commit() override;
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

 private:
  cli::OutputFile file_;
  bool keep_;
  std::unique_ptr<SoundTrack> track_;  // made after the file, so it stops before the file goes
};
