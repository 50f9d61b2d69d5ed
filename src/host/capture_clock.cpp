// The capture clock set up around the show.
#include "host/capture_clock.h"

#include <utility>

#include "pc/host.h"

CaptureClock::CaptureClock(CaptureClockSetup setup) {
  pc::AttachOpl(&chip_);
  host_ = std::make_unique<CaptureHost>(std::move(setup.frames), std::move(setup.audio));
  if (setup.ticks) host_->SetTickSink(std::move(setup.ticks));
  for (const KeyAtFrame& key : setup.keys) host_->QueueKey(key);
  host_->SetFrameLimit(setup.frameLimit);
  if (setup.chipOnThread) host_->RenderChipOnThread();
  pc::SetHost(host_.get());
}

CaptureClock::~CaptureClock() {
  pc::SetHost(nullptr);
  host_.reset();  // stops the chip's thread before the chip goes
  pc::AttachOpl(nullptr);
}

void CaptureClock::Finish() { host_->FinishChip(); }
