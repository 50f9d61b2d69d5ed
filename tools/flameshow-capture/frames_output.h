// --frames DIR: one 8-bit paletted PNG file per frame, encoded by a pool of threads beside the
// show into a hidden folder beside DIR, which becomes DIR at the end (or whose frames replace
// those of an existing DIR; other files there are left alone).
#pragma once

#include <memory>
#include <string>

#include "capture_output.h"
#include "cli/output_file.h"
#include "frame_pool.h"

// Checks before any work that `path` may become a folder of frames: it may exist (then it
// must be a folder, and frame files already in it need `force`), else its folder must.
// Throws a cli::UsageError.
void CheckOutputFolder(const std::string& path, bool force);

// True for the names frame files have: frame_ followed by digits and .png.
bool IsFrameFileName(const std::string& name);

class FramesOutput : public CaptureOutput {
 public:
  explicit FramesOutput(const std::string& folder);

  void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t showClock) override;
  void Finish() override;
  void Commit() override;

 private:
  std::string final_;
  cli::TemporaryFolder folder_;      // removed on failures and signals until put in place
  std::unique_ptr<FramePool> pool_;  // last: stops before the folder goes
};
