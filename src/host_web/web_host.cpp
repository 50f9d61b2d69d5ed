// The page's host: canvas, keys and the sound output as the clock.
#include "host_web/web_host.h"

#include <algorithm>

#include "host_web/page.h"

namespace {

constexpr double kChipRate = opl2::kSampleRateHz;  // chip samples per second, as the converter is told
constexpr double kLead = 0.05;            // seconds the machine runs ahead of the clock
constexpr double kStartDelay = 0.04;      // the sound starts this much after the first frame
constexpr double kEnoughQueued = 0.008;   // queued seconds that let a frame go before more sound
constexpr size_t kBlock = 256;            // chip samples made per step
constexpr double kYieldEveryMs = 30;      // the browser gets the thread back at least this often
// The longest wait for a tick: less than the lead, so the output never runs short meanwhile;
// a whole tick, so the wait for one is a single sleep.
constexpr double kLongestSleepMs = 20;

}  // namespace

WebHost::WebHost() : rgba_(pc::kScreenBytes) {
  const double rate = page::SoundRate();
  if (rate > 0) {
    resampler_ = std::make_unique<audio::Resampler>(kChipRate, rate);
    streamRate_ = rate;
  } else {
    streamRate_ = pc::kTimerClock / double(pc::kTimerClocksPerSample);
  }
  converted_.reserve(8192);
  pc::AttachOpl(&chip_);
  lastYieldMs_ = page::NowMs();
}

WebHost::~WebHost() { Stop(); }

void WebHost::Stop() {
  if (stopped_) return;
  stopped_ = true;
  pc::AttachOpl(nullptr);
  page::Stop();
}

void WebHost::VideoModeChanged(uint8_t mode) { page::VideoMode(mode); }

// The machine's time starts with the first frame, as on the capture clock: start-up takes
// no ticks, so the first frames here are the captured ones.
void WebHost::StartClock() {
  clockStarted_ = true;
  // The stream begins a moment from now, so the output has sound queued before it plays
  // (a page is slow in its first frames).
  clockBase_ = page::ClockSeconds() + kStartDelay;
  if (resampler_) page::StartSoundAt(clockBase_);
  made_ = 0;
  chipMade_ = 0;
  ticksSeen_ = pc::TimerInterruptCount();
  ticksMade_ = ticksSeen_;
  lastTickSeconds_ = clockBase_;
}

// The sound starts at the first tick, as the capture's does: once the first frame is out,
// the timer runs up to that tick while the chip stands still (it has nothing to play before
// it), so from there on the chip makes the capture's samples.
void WebHost::RunToFirstTick() {
  pc::RunTimer(pc::SamplesUntilTimerInterrupt());
  ticksMade_ = pc::TimerInterruptCount();
}

void WebHost::Pump() {
  double played = (page::ClockSeconds() - clockBase_) * streamRate_;
  // The output ran dry (or, without sound, the page stalled): the machine does not make up
  // the lost time, it goes on from where the stream stands, as after a sound device's
  // underrun. Frames stay one tick apart on a page that only hiccups.
  if (played > made_) {
    clockBase_ += (played - made_) / streamRate_;
    played = made_;
  }
  const double target = played + kLead * streamRate_;
  // Enough for the show to draw its next frame before the output needs more: on a fast
  // machine one tick per frame, on a slow one as many as keep the sound going.
  const double enough = played + std::min(kEnoughQueued + drawMs_ / 1000.0, kLead) * streamRate_;
  int16_t block[kBlock];
  converted_.clear();
  while (made_ < target) {
    // Never past a tick, and without sound never past the target.
    size_t n = std::min(kBlock, pc::SamplesUntilTimerInterrupt());
    if (!resampler_) n = std::min(n, size_t(std::max(1.0, target - made_)));
    if (resampler_) {
      pc::RunMachine(block, n);
      const size_t before = converted_.size();
      resampler_->Push(block, n, converted_);
      made_ += double(converted_.size() - before);
    } else {
      pc::RunMachine(nullptr, n);
      made_ += double(n);
    }
    chipMade_ += n;
    if (pc::TimerInterruptCount() != ticksMade_) {
      // Blocks end at ticks: this one is heard after the chip samples made so far (the
      // converter keeps the stream's time).
      ticksMade_ = pc::TimerInterruptCount();
      lastTickSeconds_ = clockBase_ + double(chipMade_) / (resampler_ ? kChipRate : streamRate_);
    }
    if (ticksMade_ > ticksSeen_ && made_ >= enough) break;
  }
  page::QueueSound(converted_.data(), converted_.size());
}

void WebHost::TakeKeys() {
  for (int key = page::NextKey(); key >= 0; key = page::NextKey()) pc::PushKey(uint8_t(key));
}

void WebHost::Draw(const uint8_t* screen, const uint8_t* dac) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    // RGBA in memory order.
    colours[i] = 0xFF000000u | uint32_t(pc::DacToEightBits(dac[3 * i + 2])) << 16 |
                 uint32_t(pc::DacToEightBits(dac[3 * i + 1])) << 8 | pc::DacToEightBits(dac[3 * i]);
  }
  for (size_t i = 0; i < pc::kScreenBytes; ++i) rgba_[i] = colours[screen[i]];
  page::ShowFrame(reinterpret_cast<const uint8_t*>(rgba_.data()), frames_, pc::TimerInterruptCount(), lastTickSeconds_);
}

void WebHost::Sleep(double ms) {
  page::Sleep(ms);
  lastYieldMs_ = page::NowMs();
}

void WebHost::FramePresented(const uint8_t* screen, const uint8_t* dac) {
  if (!clockStarted_) StartClock();
  Draw(screen, dac);
  // What a frame costs, from the end of the last wait to the page having this one: the
  // dearest of late, so one slow frame at once keeps more sound queued.
  if (frames_ > 0) drawMs_ = std::max(page::NowMs() - leftMs_, drawMs_ * 0.95);
  if (frames_++ == 0) RunToFirstTick();
  TakeKeys();
  // One frame per tick: wait until a tick has come since the previous frame went out (a slow
  // frame that spanned several finds them made at once and goes straight on).
  for (;;) {
    Pump();
    TakeKeys();
    if (pc::QuitRequested() || pc::TimerInterruptCount() > ticksSeen_) break;
    // Nothing due yet: the browser has the thread until the next tick's sound is wanted.
    const double untilTick = double(pc::SamplesUntilTimerInterrupt()) * 1000.0 / kChipRate;
    Sleep(std::clamp(untilTick, 1.0, kLongestSleepMs));
  }
  ticksSeen_ = pc::TimerInterruptCount();
  if (page::NowMs() - lastYieldMs_ > kYieldEveryMs) Sleep(0);
  leftMs_ = page::NowMs();
}
