// The music into a WAV file beside the show.
#include "sound_output.h"

#include "cli/command_line.h"
#include "opl2/opl2.h"

// Hands the samples to a SoundTrack that writes to a temporary file, which Commit puts in place
// only when keep_ is set.
SoundOutput::SoundOutput(const std::string& path, bool replace, uint32_t rate, bool keep) : keep_(keep) {
  file_.Open(path, replace);
  file_.SetBuffer(1 << 20);
  track_ = std::make_unique<SoundTrack>(file_.Stream(), path, opl2::kSampleRateHz, rate);
  track_->Begin();
}

void SoundOutput::Sound(const int16_t* samples, size_t count) {
  if (!track_->Push(samples, count)) Finish();
}

void SoundOutput::Finish() {
  // The track writes to the file's stream, so it must be done before the file is closed.
  track_->Finish();
  std::string why;
  if (!file_.Close(&why)) throw cli::Failure{why};
}

void SoundOutput::Commit() {
  if (keep_) file_.Commit();
}
