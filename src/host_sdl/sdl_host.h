// The real-time host: an SDL2 window for mode 13h, the keyboard, and the sound device,
// whose stream is the machine's clock (a wall-clock thread stands in without one).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/resampler.h"

#include "opl2/opl2.h"
#include "pc/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class SdlHost : public pc::Host {
 public:
  // Opens the display and the sound device. On failure to reach a display, `error` says
  // why and the host is unusable (Ok() is false).
  // `withVideo` false: sound and clock only (music tools), no window is ever opened; then
  // a missing sound device makes the host unusable as well.
  explicit SdlHost(bool withVideo = true);
  ~SdlHost() override;
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  void VideoModeChanged(uint8_t mode) override;
  void FramePresented(const uint8_t* screen, const uint8_t* dac) override;
  void Stop() override;

  // Handles window and keyboard events (also called while waiting for a tick).
  void PumpEvents();

 private:
  void OpenWindow();
  void CloseWindow();
  void Draw(const uint8_t* screen, const uint8_t* dac);
  void ToggleFullscreen();
  bool OpenAudio();
  void CloseAudio();
  void StartClockThread();
  void StopClockThread();
  static void AudioCallback(void* self, uint8_t* stream, int length);
  void FillAudio(uint8_t* stream, int length);

  bool ok_ = false;
  bool withVideo_ = true;
  std::string error_;
  opl2::Chip chip_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t audioDevice_ = 0;
  // The chip's 49716 Hz stream converted to the device rate; the capture tool and amdtool
  // convert with the same resampler, so their files hold what the speakers get.
  std::unique_ptr<audio::Resampler> resampler_;
  std::vector<int16_t> converted_;  // converted samples not yet handed to the device
  size_t convertedRead_ = 0;
  std::atomic<uint64_t> samplesRendered_{0};  // chip samples since the machine started
  std::thread clockThread_;
  std::atomic<bool> clockRunning_{false};
  bool stopped_ = false;
  uint64_t ticksSeen_ = 0;  // timer interrupts counted when the previous frame went out
  bool lastScreenValid_ = false;
  uint8_t lastScreen_[pc::kScreenBytes] = {};
  uint8_t lastDac_[768] = {};
};
