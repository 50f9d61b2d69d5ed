// The real-time host: SDL2 window, keyboard and sound device.
#include "host_sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceBuffer = 512;      // about 10.7 ms at 48 kHz
constexpr size_t kMachineBlock = 256;   // chip samples made per step of the audio callback
constexpr int kBaseWidth = 320, kBaseHeight = 240;  // 320 x 200 at the 4:3 shape of a VGA monitor

}  // namespace

SdlHost::SdlHost(bool withVideo) : withVideo_(withVideo) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(withVideo ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : SDL_INIT_EVENTS) != 0) {
    error_ = SDL_GetError();
    return;
  }
  // SDL falls back to a driver without a screen ("offscreen", "dummy") when it finds no
  // display; that counts as none unless the user asked for it by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool headless = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (withVideo && (SDL_GetNumVideoDisplays() < 1 || (headless && (asked == nullptr || SDL_strcmp(asked, driver) != 0)))) {
    error_ = "no display found; is DISPLAY or WAYLAND_DISPLAY set?";
    SDL_Quit();
    return;
  }
  ok_ = true;
  pc::AttachOpl(&chip_);
  if (!OpenAudio()) {
    if (!withVideo) {
      // Without a window, the sound is all the host is for: no device is a failure.
      error_ = std::string("no sound device (") + SDL_GetError() + ")";
      ok_ = false;
      pc::AttachOpl(nullptr);
      SDL_Quit();
      return;
    }
    std::fprintf(stderr, "flameshow: no sound device (%s); the show runs silently\n", SDL_GetError());
    StartClockThread();
  }
}

SdlHost::~SdlHost() { Stop(); }

void SdlHost::Stop() {
  if (stopped_ || !ok_) return;
  stopped_ = true;
  CloseAudio();
  StopClockThread();
  pc::AttachOpl(nullptr);
  CloseWindow();
  SDL_Quit();
}

// ---- sound and time ---------------------------------------------------------------------

bool SdlHost::OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBuffer;
  want.callback = &SdlHost::AudioCallback;
  want.userdata = this;
  // SDL adapts 48 kHz mono to whatever the hardware takes; the rate conversion from the
  // chip is ours. It is ready before the device opens, since a paused device plays silence.
  resampler_ = std::make_unique<audio::Resampler>(double(opl2::kSampleRateHz), double(kDeviceRate));
  converted_.reserve(8192);
  convertedRead_ = 0;
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) {
    resampler_.reset();
    return false;
  }
  SDL_PauseAudioDevice(audioDevice_, 0);
  return true;
}

void SdlHost::CloseAudio() {
  if (audioDevice_ != 0) {
    SDL_CloseAudioDevice(audioDevice_);  // waits for a running callback
    audioDevice_ = 0;
  }
  resampler_.reset();
}

void SdlHost::AudioCallback(void* self, uint8_t* stream, int length) {
  static_cast<SdlHost*>(self)->FillAudio(stream, length);
}

// The sound device asks for samples; making them runs the machine, timer ticks included.
void SdlHost::FillAudio(uint8_t* stream, int length) {
  const size_t wanted = size_t(length) / sizeof(int16_t);
  int16_t block[kMachineBlock];
  while (converted_.size() - convertedRead_ < wanted) {
    if (convertedRead_ > 0) {  // keep the buffer small: drop what the device has taken
      converted_.erase(converted_.begin(), converted_.begin() + std::ptrdiff_t(convertedRead_));
      convertedRead_ = 0;
    }
    pc::RunMachine(block, kMachineBlock);
    samplesRendered_ += kMachineBlock;
    resampler_->Push(block, kMachineBlock, converted_);
  }
  std::memcpy(stream, converted_.data() + convertedRead_, wanted * sizeof(int16_t));
  convertedRead_ += wanted;
}

// Without a sound device the same stream is made at wall-clock pace and thrown away:
// the machine time follows the clock exactly, so no tick drifts or gets lost.
void SdlHost::StartClockThread() {
  clockRunning_ = true;
  const uint64_t base = samplesRendered_.load();
  clockThread_ = std::thread([this, base] {
    const auto start = std::chrono::steady_clock::now();
    constexpr double kSamplesPerSecond = double(pc::kTimerClock) / pc::kTimerClocksPerSample;
    while (clockRunning_) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const uint64_t target = base + uint64_t(seconds * kSamplesPerSecond);
      while (samplesRendered_ < target && clockRunning_) {
        const size_t n = size_t(std::min<uint64_t>(target - samplesRendered_, 1024));
        pc::RunMachine(nullptr, n);
        samplesRendered_ += n;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

void SdlHost::StopClockThread() {
  clockRunning_ = false;
  if (clockThread_.joinable()) clockThread_.join();
}

// ---- the window ---------------------------------------------------------------------------

void SdlHost::VideoModeChanged(uint8_t mode) {
  if (!withVideo_) return;
  if (mode == 0x13) {
    OpenWindow();
  } else {
    CloseWindow();
  }
}

void SdlHost::OpenWindow() {
  if (window_ != nullptr) {
    lastScreenValid_ = false;
    return;
  }
  int scale = 4;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (kBaseWidth * scale > usable.w || kBaseHeight * scale > usable.h)) --scale;
  }
  window_ = SDL_CreateWindow("flameshow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                             kBaseHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  lastScreenValid_ = false;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

void SdlHost::CloseWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlHost::Draw(const uint8_t* screen, const uint8_t* dac) {
  if (renderer_ == nullptr || texture_ == nullptr) return;
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    auto eight = [](uint8_t v) { return uint32_t(((v & 63) << 2) | ((v & 63) >> 4)); };
    colours[i] = 0xFF000000u | eight(dac[3 * i]) << 16 | eight(dac[3 * i + 1]) << 8 | eight(dac[3 * i + 2]);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < 200; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      for (int x = 0; x < 320; ++x) row[x] = colours[screen[y * 320 + x]];
    }
    SDL_UnlockTexture(texture_);
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  // Largest 4:3 rectangle that fits, centred, black bars around it.
  SDL_Rect dest;
  if (w * 3 > h * 4) {
    dest.h = h;
    dest.w = h * 4 / 3;
  } else {
    dest.w = w;
    dest.h = w * 3 / 4;
  }
  dest.x = (w - dest.w) / 2;
  dest.y = (h - dest.h) / 2;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void SdlHost::ToggleFullscreen() {
  if (window_ == nullptr) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlHost::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        pc::RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) pc::RequestQuit();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED && lastScreenValid_) Draw(lastScreen_, lastDac_);
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (audioDevice_ != 0 && event.adevice.iscapture == 0 && event.adevice.which == audioDevice_) {
          std::fprintf(stderr, "flameshow: the sound device went away; the show runs on silently\n");
          CloseAudio();
          StartClockThread();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
          if (event.key.repeat == 0) ToggleFullscreen();
          break;  // window keys never reach the show
        }
        pc::PushKey(key >= 0 && key < 128 ? uint8_t(key) : uint8_t(0));
        break;
      }
      default:
        break;
    }
  }
}

void SdlHost::FramePresented(const uint8_t* screen, const uint8_t* dac) {
  std::memcpy(lastScreen_, screen, sizeof lastScreen_);
  std::memcpy(lastDac_, dac, sizeof lastDac_);
  lastScreenValid_ = true;
  Draw(screen, dac);
  PumpEvents();
  // One frame per tick: wait until a tick has arrived since the previous frame went out
  // (a slow frame that spanned several ticks finds it there and goes straight on).
  while (!pc::QuitRequested() && !pc::WaitForTimerInterrupt(ticksSeen_, 5)) PumpEvents();
  ticksSeen_ = pc::TimerInterruptCount();
}
