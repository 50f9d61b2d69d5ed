// The page's host: the canvas for mode 13h, the visitor's keys, and the sound output, whose
// stream is the machine's clock (the page's wall clock stands in without sound).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/resampler.h"
#include "opl2/opl2.h"
#include "pc/host.h"

class WebHost : public pc::Host {
 public:
  // Asks the page whether it has sound and at which rate.
  WebHost();
  ~WebHost() override;

  void VideoModeChanged(uint8_t mode) override;
  void FramePresented(const uint8_t* screen, const uint8_t* dac) override;
  void Stop() override;

  bool HasSound() const { return resampler_ != nullptr; }

 private:
  void StartClock();
  void RunToFirstTick();
  // Makes the machine's time up to the page's clock plus the lead; stops early, right after
  // a tick, once enough sound is queued for the show to draw its next frame first.
  void Pump();
  void TakeKeys();
  void Draw(const uint8_t* screen, const uint8_t* dac);
  void Sleep(double ms);

  opl2::Chip chip_;
  std::unique_ptr<audio::Resampler> resampler_;  // chip rate to the sound output's rate
  std::vector<int16_t> converted_;               // converted samples of the current pump
  double streamRate_ = 0;    // stream samples per second: the output's, or the chip's without sound
  bool clockStarted_ = false;
  double clockBase_ = 0;     // page clock seconds at stream sample 0
  double made_ = 0;          // stream samples made since the clock started
  uint64_t chipMade_ = 0;    // chip samples made since the clock started
  uint64_t ticksSeen_ = 0;   // timer interrupts counted when the previous frame went out
  uint64_t ticksMade_ = 0;   // timer interrupts counted after the last block made
  double lastTickSeconds_ = 0;  // page clock time at which the last tick is heard
  uint64_t frames_ = 0;
  double lastYieldMs_ = 0;
  double leftMs_ = 0;        // when the show last got the thread back from a frame
  double drawMs_ = 0;        // how long a frame takes the show and the page, lately
  bool stopped_ = false;
  std::vector<uint32_t> rgba_;
};
