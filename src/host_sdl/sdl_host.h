// The real-time host: an SDL2 window for mode 13h, the keyboard, and the sound device,
// whose stream is the machine's clock (a wall-clock thread stands in without one).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/device_feed.h"
#include "host_sdl/picture_scaler.h"
#include "host_sdl/screenshot.h"
#include "host_sdl/settings_file.h"
#include "host_sdl/x11_window.h"
#include "opl2/opl2.h"
#include "pc/host.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_KeyboardEvent;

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

  // The window's icon in several sizes, smallest first; used when the window opens.
  void SetWindowIcons(std::vector<WindowIcon> icons) { icons_ = std::move(icons); }

  // How the window starts (before it opens) and how it stands now.
  void SetFullscreen(bool fullscreen);
  void SetScaling(ScalingMode mode) { scaling_ = mode; }
  void SetMuted(bool muted) { muted_ = muted; }
  bool Fullscreen() const { return fullscreen_; }
  ScalingMode Scaling() const { return scaling_; }
  bool Muted() const { return muted_; }
  // Where a change of fullscreen or scaling by key is remembered (nullptr: nowhere);
  // `complained`: a problem with the file has been reported already.
  void RememberIn(SettingsFile* settings, bool complained) {
    settings_ = settings;
    settingsComplained_ = complained;
  }
  // The show clock of the frame being shown, for the screenshots' names.
  void SetFrameTime(std::function<int32_t()> frameTime) { frameTime_ = std::move(frameTime); }

  void VideoModeChanged(uint8_t mode) override;
  void FramePresented(const uint8_t* screen, const uint8_t* dac) override;
  void Stop() override;

  // Handles window and keyboard events (also called while waiting for a tick).
  void PumpEvents();

 private:
  using Clock = std::chrono::steady_clock;

  void OpenWindow();
  void CloseWindow();
  void Draw(const uint8_t* screen, const uint8_t* dac);
  void Redraw();
  void ToggleFullscreen();
  // Brings the window, frame and title bar included, inside the desktop's usable area once
  // the window system has said how large its frame is.
  void FitFrame();
  void SaveScreenshot();
  void Remember(const std::string& problem);
  // Keys the host keeps for itself return true.
  bool HandleWindowKey(const SDL_KeyboardEvent& key);
  void SetPaused(bool paused);
  void UpdateTitle();
  void UpdateCursor();
  bool OpenAudio();
  void CloseAudio();
  void StartClockThread();
  void StopClockThread();
  static void AudioCallback(void* self, uint8_t* stream, int length);
  audio::DeviceFeed::State FeedState() const;

  bool ok_ = false;
  bool withVideo_ = true;
  std::string error_;
  opl2::Chip chip_;

  // The window.
  SDL_Window* window_ = nullptr;
  SDL_Surface* converted_ = nullptr;  // for window surfaces that are not 32-bit
  PictureScaler scaler_;
  ScalingMode scaling_ = ScalingMode::kSharp;
  ScalingMode configuredScaling_ = ScalingMode::kSharp;
  bool fullscreen_ = false;
  SettingsFile* settings_ = nullptr;
  bool settingsComplained_ = false;
  std::function<int32_t()> frameTime_;
  ScreenshotWriter screenshots_;
  std::string savedNotice_;  // the screenshot's name, in the title for a moment
  Clock::time_point savedNoticeUntil_{};
  // The window follows its frame while it has the size the program gave it, for a moment
  // after the window system first said how large the frame is.
  bool frameFitting_ = false;
  bool frameSeen_ = false;
  Clock::time_point frameSeenAt_{};
  int fittedWidth_ = 0, fittedHeight_ = 0;  // the size the program gave the window last
  int fittedFrame_[4] = {0, 0, 0, 0};  // top, left, bottom, right of the frame fitted for
  int configuredWidth_ = -1, configuredHeight_ = -1;
  bool wholeWindow_ = true;  // the next picture also repaints the bars
  std::vector<WindowIcon> icons_;
  std::string title_;
  Clock::time_point scalingNoticeUntil_{};
  Clock::time_point lastMotion_{};
  bool cursorShown_ = true;
  bool windowGone_ = false;

  // Sound and time.
  uint32_t audioDevice_ = 0;
  std::unique_ptr<audio::DeviceFeed> feed_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> muted_{false};
  std::thread clockThread_;
  std::atomic<bool> clockRunning_{false};
  bool stopped_ = false;
  uint64_t ticksSeen_ = 0;  // timer interrupts counted when the previous frame went out

  bool lastScreenValid_ = false;
  uint8_t lastScreen_[pc::kScreenBytes] = {};
  uint8_t lastDac_[768] = {};
  // What the window shows now, so that the next frame redraws only the rows that changed.
  uint8_t drawnScreen_[pc::kScreenBytes] = {};
  uint32_t drawnColours_[256] = {};
};
