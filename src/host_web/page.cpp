// The page's side of page.h: each call goes to the `page` object the page hands to the module.
#include "host_web/page.h"

#include <emscripten.h>

// clang-format off
EM_JS(double, FlameshowSoundRate, (), { return Module.page.soundRate(); });
EM_JS(double, FlameshowClockSeconds, (), { return Module.page.clockSeconds(); });
EM_JS(void, FlameshowStartSoundAt, (double seconds), { Module.page.startSoundAt(seconds); });
EM_JS(void, FlameshowQueueSound, (const int16_t* samples, size_t count), {
  Module.page.queueSound(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_JS(void, FlameshowShowFrame, (const uint8_t* rgba, double index, double ticks, double due), {
  Module.page.showFrame(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4), index, ticks, due);
});
EM_JS(void, FlameshowVideoMode, (int mode), { Module.page.videoMode(mode); });
EM_JS(int, FlameshowNextKey, (), { return Module.page.nextKey(); });
EM_JS(void, FlameshowStop, (), { Module.page.stop(); });
// clang-format on

namespace page {

double SoundRate() { return FlameshowSoundRate(); }
double ClockSeconds() { return FlameshowClockSeconds(); }
void StartSoundAt(double seconds) { FlameshowStartSoundAt(seconds); }
void QueueSound(const int16_t* samples, size_t count) {
  if (count > 0) FlameshowQueueSound(samples, count);
}
void ShowFrame(const uint8_t* rgba, uint64_t frameIndex, uint64_t ticks, double dueSeconds) {
  FlameshowShowFrame(rgba, double(frameIndex), double(ticks), dueSeconds);
}
void VideoMode(int mode) { FlameshowVideoMode(mode); }
int NextKey() { return FlameshowNextKey(); }
void Stop() { FlameshowStop(); }
double NowMs() { return emscripten_get_now(); }
// The module is built with asyncify: the sleep unwinds to the browser and resumes here.
void Sleep(double ms) { emscripten_sleep(unsigned(ms)); }

}  // namespace page
