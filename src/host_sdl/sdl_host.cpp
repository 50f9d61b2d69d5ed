// The real-time host: SDL2 window, keyboard and sound device.
#include "host_sdl/sdl_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/quiet_stderr.h"
#include "host_sdl/silent_clock.h"

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceBuffer = 512;  // about 10.7 ms at 48 kHz
constexpr int kMinimumWidth = 320, kMinimumHeight = 240;
constexpr auto kScalingNotice = std::chrono::milliseconds(2000);  // the new mode in the title
constexpr auto kSavedNotice = std::chrono::milliseconds(3000);    // a screenshot's name in the title
// How long after the first word about its frame the window follows what the window system
// says about it (later changes are the user's). The clock starts with that word, not with the
// opening: on a busy machine the window manager may take longer than this to frame the window.
constexpr auto kFrameFitting = std::chrono::milliseconds(5000);
constexpr auto kCursorTimeout = std::chrono::milliseconds(2000);
constexpr SDL_Keycode kScalingKey = SDLK_F10;

// Whether a 32-bit pixel format keeps each colour in a byte of its own, so that the scaler
// can write and blend its pixels directly.
bool ByteChannels(const SDL_PixelFormat* format) {
  auto byte = [](uint32_t mask) { return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u; };
  return format->BytesPerPixel == 4 && byte(format->Rmask) && byte(format->Gmask) && byte(format->Bmask);
}

}  // namespace

SdlHost::SdlHost(bool withVideo) : withVideo_(withVideo) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  int init;
  {
    // The display libraries SDL tries say on stderr what they did not find (Wayland's
    // "XDG_RUNTIME_DIR" line); the host says it once, in its own words.
    audio::QuietStderr quiet;
    init = SDL_Init(withVideo ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : SDL_INIT_EVENTS);
  }
  if (init != 0) {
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
  // The picture is scaled here and handed to the window as it is: on X11 straight through
  // shared memory, which costs a fraction of a software-rendered OpenGL texture when the
  // display has no graphics card behind it (a virtual display, a remote one).
  if (driver != nullptr && SDL_strcmp(driver, "x11") == 0 && SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  screenshots_.Finish();
  CloseAudio();
  StopClockThread();
  pc::AttachOpl(nullptr);
  CloseWindow();
  SDL_Quit();
}

// ---- sound and time ---------------------------------------------------------------------

bool SdlHost::OpenAudio() {
  audio::QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBuffer;
  want.callback = &SdlHost::AudioCallback;
  want.userdata = this;
  // SDL adapts 48 kHz mono to whatever the hardware takes; the rate conversion from the
  // chip is ours (the capture tool and amdtool convert with the same resampler, so their
  // files hold what the speakers get).
  feed_ = std::make_unique<audio::DeviceFeed>(opl2::kSampleRateHz, kDeviceRate, pc::RunMachine);
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) {
    feed_.reset();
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
  feed_.reset();
}

audio::DeviceFeed::State SdlHost::FeedState() const {
  if (paused_) return audio::DeviceFeed::State::kPaused;
  return muted_ ? audio::DeviceFeed::State::kMuted : audio::DeviceFeed::State::kPlaying;
}

// The sound device asks for samples; making them runs the machine, timer ticks included.
void SdlHost::AudioCallback(void* self, uint8_t* stream, int length) {
  auto* host = static_cast<SdlHost*>(self);
  host->feed_->Fill(reinterpret_cast<int16_t*>(stream), size_t(length) / sizeof(int16_t), host->FeedState());
}

// Without a sound device the same stream is made at wall-clock pace and thrown away: the
// machine time follows the clock exactly, so no tick drifts or gets lost. Paused time does
// not count, nor a time in which the process was stopped or the computer slept.
void SdlHost::StartClockThread() {
  clockRunning_ = true;
  clockThread_ = std::thread([this] {
    SilentClock clock(Clock::now());
    uint64_t made = 0;
    while (clockRunning_) {
      const uint64_t target = clock.SamplesDue(Clock::now(), paused_);
      while (made < target && clockRunning_ && !paused_) {
        const size_t n = size_t(std::min<uint64_t>(target - made, 1024));
        pc::RunMachine(nullptr, n);
        made += n;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

void SdlHost::StopClockThread() {
  clockRunning_ = false;
  if (clockThread_.joinable()) clockThread_.join();
}

void SdlHost::SetPaused(bool paused) {
  paused_ = paused;
  UpdateTitle();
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
  // The frame is not known before the window is mapped: the first guess is a window without
  // one, which FitFrame corrects.
  PictureRect size = WindowSize(1600, 1200, 0, 0);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) size = WindowSize(usable.w, usable.h, 0, 0);
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("flameshow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             flags);
  if (window_ == nullptr) return;
  SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
  frameFitting_ = true;
  frameSeen_ = false;
  fittedWidth_ = size.width;
  fittedHeight_ = size.height;
  std::fill(std::begin(fittedFrame_), std::end(fittedFrame_), 0);
  x11::Watch(window_);
  windowGone_ = false;
  if (!icons_.empty()) {
    // SDL gives the window system one picture; on X11 every size goes along.
    const WindowIcon& icon = icons_.back();
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(icon.argb.data()), icon.size, icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
    }
    x11::SetIcons(window_, icons_);
  }
  title_ = "flameshow";
  lastMotion_ = Clock::now();
  cursorShown_ = true;
  SDL_ShowCursor(SDL_ENABLE);
  lastScreenValid_ = false;
  configuredWidth_ = configuredHeight_ = -1;
  wholeWindow_ = true;
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
  }
}

void SdlHost::CloseWindow() {
  if (converted_ != nullptr) SDL_FreeSurface(converted_);
  converted_ = nullptr;
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    x11::WindowDestroyed();
  }
  window_ = nullptr;
  SDL_ShowCursor(SDL_ENABLE);
}

void SdlHost::Draw(const uint8_t* screen, const uint8_t* dac) {
  if (window_ == nullptr || windowGone_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  // Surfaces of another layout are drawn in 32 bits first and converted by SDL.
  SDL_Surface* target = surface;
  if (!ByteChannels(surface->format)) {
    if (converted_ == nullptr || converted_->w != surface->w || converted_->h != surface->h) {
      if (converted_ != nullptr) SDL_FreeSurface(converted_);
      converted_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (converted_ == nullptr) return;
    }
    target = converted_;
  }
  if (surface->w != configuredWidth_ || surface->h != configuredHeight_ || scaling_ != configuredScaling_) {
    scaler_.Configure(scaling_, surface->w, surface->h);
    configuredWidth_ = surface->w;
    configuredHeight_ = surface->h;
    configuredScaling_ = scaling_;
    wholeWindow_ = true;
  }
  if (wholeWindow_) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = SDL_MapRGB(target->format, pc::DacToEightBits(dac[3 * i]), pc::DacToEightBits(dac[3 * i + 1]),
                            pc::DacToEightBits(dac[3 * i + 2]));
  }
  // With the same colours, only the parts of the picture that changed are scaled and sent
  // again: most of a frame of the show is the background, still.
  PictureScaler::ChangedTiles changed[PictureScaler::kHeight];
  const bool everything = wholeWindow_ || std::memcmp(colours, drawnColours_, sizeof colours) != 0;
  if (!everything) {
    PictureScaler::ChangedTiles any = 0;
    for (int y = 0; y < PictureScaler::kHeight; ++y) {
      const size_t at = size_t(y) * PictureScaler::kWidth;
      changed[y] = PictureScaler::ChangedTilesOf(screen + at, drawnScreen_ + at);
      any |= changed[y];
    }
    if (any == 0) return;
  }
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const auto& drawn = scaler_.Draw(screen, colours, static_cast<uint32_t*>(target->pixels), size_t(target->pitch) / 4,
                                  everything ? nullptr : changed);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  std::memcpy(drawnScreen_, screen, sizeof drawnScreen_);
  std::memcpy(drawnColours_, colours, sizeof drawnColours_);
  if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
  if (wholeWindow_) {
    SDL_UpdateWindowSurface(window_);
    wholeWindow_ = false;
  } else if (!drawn.empty()) {
    std::vector<SDL_Rect> rects;
    rects.reserve(drawn.size());
    for (const PictureRect& r : drawn) rects.push_back({r.x, r.y, r.width, r.height});
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
  }
}

void SdlHost::Redraw() {
  wholeWindow_ = true;
  if (lastScreenValid_) Draw(lastScreen_, lastDac_);
}

void SdlHost::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  if (window_ != nullptr) {
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    UpdateCursor();
  }
}

void SdlHost::ToggleFullscreen() {
  if (window_ == nullptr) return;
  SetFullscreen((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
  if (settings_ != nullptr) Remember(settings_->SetFullscreen(fullscreen_));
}

// A setting that could not be written is said once; the show goes on.
void SdlHost::Remember(const std::string& problem) {
  if (problem.empty() || settingsComplained_) return;
  settingsComplained_ = true;
  std::fprintf(stderr, "%s\n", problem.c_str());
}

void SdlHost::FitFrame() {
  if (window_ == nullptr || !frameFitting_) return;
  if (frameSeen_ && Clock::now() - frameSeenAt_ > kFrameFitting) {
    frameFitting_ = false;
    return;
  }
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) != 0) return;
  int frame[4] = {0, 0, 0, 0};
  if (SDL_GetWindowBordersSize(window_, &frame[0], &frame[1], &frame[2], &frame[3]) != 0) return;
  if (std::equal(std::begin(frame), std::end(frame), std::begin(fittedFrame_))) return;
  int width = 0, height = 0, x = 0, y = 0;
  SDL_GetWindowSize(window_, &width, &height);
  // A size the program did not give the window is the user's or the window manager's, and
  // stays: from then on the window is theirs to place.
  if (width != fittedWidth_ || height != fittedHeight_) {
    frameFitting_ = false;
    return;
  }
  if (!frameSeen_) {
    frameSeen_ = true;
    frameSeenAt_ = Clock::now();
  }
  std::copy(std::begin(frame), std::end(frame), std::begin(fittedFrame_));
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0) return;
  const int frameWidth = frame[1] + frame[3], frameHeight = frame[0] + frame[2];
  SDL_GetWindowPosition(window_, &x, &y);
  const PictureRect fit = WindowSize(usable.w, usable.h, frameWidth, frameHeight);
  if (width + frameWidth > usable.w || height + frameHeight > usable.h) {
    width = fit.width;
    height = fit.height;
    SDL_SetWindowSize(window_, width, height);
    // SDL knows the new size once the window system has done it, which may be later.
    fittedWidth_ = width;
    fittedHeight_ = height;
  }
  // Centred in the usable area, unless the window manager has put it somewhere it fits.
  const bool inside = x - frame[1] >= usable.x && y - frame[0] >= usable.y &&
                      x + width + frame[3] <= usable.x + usable.w && y + height + frame[2] <= usable.y + usable.h;
  if (!inside) {
    SDL_SetWindowPosition(window_, usable.x + frame[1] + (usable.w - width - frameWidth) / 2,
                          usable.y + frame[0] + (usable.h - height - frameHeight) / 2);
  }
}

void SdlHost::SaveScreenshot() {
  if (!lastScreenValid_) return;
  screenshots_.Save(lastScreen_, lastDac_, frameTime_ ? frameTime_() : 0);
}

void SdlHost::UpdateTitle() {
  if (window_ == nullptr) return;
  std::string title = "flameshow";
  if (paused_) title += " [paused]";
  if (muted_) title += " [muted]";
  if (Clock::now() < scalingNoticeUntil_) {
    title += " - scaling: ";
    title += ScalingModeName(scaling_);
  } else if (Clock::now() < savedNoticeUntil_) {
    title += " - saved ";
    title += savedNotice_;
  }
  if (title != title_) {
    title_ = title;
    SDL_SetWindowTitle(window_, title.c_str());
  }
}

// Hidden in fullscreen, and over the window once the mouse has been still for a moment.
void SdlHost::UpdateCursor() {
  if (window_ == nullptr) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  const bool show = !full && Clock::now() - lastMotion_ < kCursorTimeout;
  if (show != cursorShown_) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    cursorShown_ = show;
  }
}

bool SdlHost::HandleWindowKey(const SDL_KeyboardEvent& event) {
  const SDL_Keycode key = event.keysym.sym;
  const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
  const bool first = event.repeat == 0;  // a held key toggles once
  if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
    if (first) ToggleFullscreen();
    return true;
  }
  if (key == SDLK_PAUSE) {  // also with Alt
    if (first) SetPaused(!paused_);
    return true;
  }
  if (ctrl && key == SDLK_F5) {
    if (first) SaveScreenshot();
    return true;
  }
  if (ctrl && key == SDLK_F8) {
    if (first) {
      muted_ = !muted_;
      UpdateTitle();
    }
    return true;
  }
  if (key == kScalingKey) {
    if (first) {
      scaling_ = NextScalingMode(scaling_);
      scalingNoticeUntil_ = Clock::now() + kScalingNotice;
      if (settings_ != nullptr) Remember(settings_->SetScaling(scaling_));
      Redraw();
      UpdateTitle();
    }
    return true;
  }
  return false;
}

void SdlHost::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        pc::RequestQuit();
        break;
      case SDL_SYSWMEVENT:
        x11::Notice(event);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) pc::RequestQuit();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Redraw();
        }
        break;
      case SDL_MOUSEMOTION:
        lastMotion_ = Clock::now();
        UpdateCursor();
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (audioDevice_ != 0 && event.adevice.iscapture == 0 && event.adevice.which == audioDevice_) {
          std::fprintf(stderr, "flameshow: the sound device went away; the show runs on silently\n");
          CloseAudio();
          StartClockThread();
        }
        break;
      case SDL_KEYDOWN: {
        if (HandleWindowKey(event.key)) break;  // window keys never reach the show
        const SDL_Keycode key = event.key.keysym.sym;
        // ESC while paused ends the scene as it would without the pause, so the machine
        // runs again.
        if (key == SDLK_ESCAPE && paused_) SetPaused(false);
        pc::PushKey(key >= 0 && key < 128 ? uint8_t(key) : uint8_t(0));
        break;
      }
      default:
        break;
    }
  }
  if (auto saved = screenshots_.TakeResult()) {
    if (saved->ok) {
      const size_t slash = saved->text.rfind('/');
      savedNotice_ = slash == std::string::npos ? saved->text : saved->text.substr(slash + 1);
      savedNoticeUntil_ = Clock::now() + kSavedNotice;
      scalingNoticeUntil_ = {};
    } else {
      std::fprintf(stderr, "%s\n", saved->text.c_str());
    }
  }
  FitFrame();
  // A window destroyed from outside ends the show as closing it does.
  if (window_ != nullptr && !windowGone_ && x11::WindowGone()) {
    windowGone_ = true;
    pc::RequestQuit();
  }
  UpdateTitle();
  UpdateCursor();
}

void SdlHost::FramePresented(const uint8_t* screen, const uint8_t* dac) {
  std::memcpy(lastScreen_, screen, sizeof lastScreen_);
  std::memcpy(lastDac_, dac, sizeof lastDac_);
  lastScreenValid_ = true;
  Draw(screen, dac);
  PumpEvents();
  // One frame per tick: wait until a tick has arrived since the previous frame went out
  // (a slow frame that spanned several ticks finds it there and goes straight on). While
  // the machine is paused no tick comes, and the show waits here. Events are looked at once a
  // frame, or every 20 ms while nothing comes (a tick's time: waking more often costs more
  // than the keys gain).
  while (!pc::QuitRequested() && !pc::WaitForTimerInterrupt(ticksSeen_, 20)) PumpEvents();
  ticksSeen_ = pc::TimerInterruptCount();
}
