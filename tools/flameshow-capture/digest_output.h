// --digests FILE: one text line per frame and per tick (host/show_digests.h), for comparing
// runs with diff; the frames' lines come from the show's thread, the ticks' from the chip's.
#pragma once

#include <memory>
#include <string>

#include "capture_output.h"
#include "cli/output_file.h"
#include "host/digest_lines.h"

class DigestOutput : public CaptureOutput {
 public:
  DigestOutput(const std::string& path, bool replace);
  void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t showClock) override;
  void Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) override;
  void Finish() override;
  void Commit() override;

 private:
  cli::OutputFile file_;
  std::unique_ptr<DigestLines> lines_;  // writes to the file
};
