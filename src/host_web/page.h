// The calls between the web host and its page (web/page.js): the few things the browser does
// for the machine. Every call comes from the main thread. page.cpp makes them in the module;
// a test may stand in for the page with its own definitions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace page {

// The sound output's sample rate in Hz, or 0 when the page has no sound (no device, refused).
double SoundRate();
// Seconds on the page's clock: the sound output's time when there is sound, else wall time.
double ClockSeconds();
// The sound output plays its first sample at `seconds` on the page's clock (silence before).
void StartSoundAt(double seconds);
// Hands converted samples to the sound output, to be played after the ones before.
void QueueSound(const int16_t* samples, size_t count);
// A finished 320 x 200 RGBA frame; `ticks` is the number of timer ticks raised before it,
// `dueSeconds` the page clock's time of the last of them: the page shows the frame when the
// sound of that moment is heard.
void ShowFrame(const uint8_t* rgba, uint64_t frameIndex, uint64_t ticks, double dueSeconds);
// The video mode the machine switched to (13h: the show's screen; 3: text mode, the end).
void VideoMode(int mode);
// The next key the visitor pressed for the show (a character code, ESC = 27), or -1.
int NextKey();
// The machine stops: no more sound.
void Stop();
// Milliseconds of a monotonic clock, for pacing the main thread.
double NowMs();
// Gives the thread to the browser for about `ms` milliseconds, then goes on from here.
void Sleep(double ms);

}  // namespace page
