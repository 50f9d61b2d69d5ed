// The digest lines into a file.
#include "digest_output.h"

#include "cli/command_line.h"

DigestOutput::DigestOutput(const std::string& path, bool replace) {
  file_.Open(path, replace);
  file_.SetBuffer(1 << 20);
  // The callback holds this and writes to file_, so the file is opened first and the object must
  // stay at its address while lines_ lives.
  lines_ = std::make_unique<DigestLines>([this](const std::string& text) { file_.Write(text.data(), text.size()); });
}

void DigestOutput::Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t showClock) {
  lines_->Frame(index, showClock, screen, dac);
}

void DigestOutput::Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
  lines_->Tick(tick, samples, count, chipWrites);
}

void DigestOutput::Finish() {
  // The lines are finished before the file is closed, as their callback needs it open.
  lines_->Finish();
  std::string why;
  if (!file_.Close(&why)) throw cli::Failure{why};
}

void DigestOutput::Commit() { file_.Commit(); }
