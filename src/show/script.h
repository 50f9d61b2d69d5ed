// The show's script: the ticks at which the main scene and the finale turn, shared by the
// frame loops, the fades, the burst and the finale. Each scene piece keeps its own windows
// (the walker's steps, the flyer's passes, the donuts' falls) beside its code.
#pragma once

#include <cstdint>

// The main scene starts with the show clock at -20, fading in from black over 119 ticks.
constexpr int32_t kTimelineStart = -20;
constexpr int32_t kFadeInTicks = 119;
// The particles are placed in the step of this tick (tested against the step's own tick).
constexpr int32_t kBurstSetUpTick = 1889;
// From here on the particles move and glow and the picture fades to white over 70 ticks.
constexpr int32_t kBurstStart = 1990;
constexpr int32_t kWhiteOutTicks = 70;
// The last FrameTime that is still a normal frame of the main scene.
constexpr int32_t kTimelineEnd = 2100;
// The finale fades in from white over the 100 ticks from the end of the main scene on (or
// from its own first frame, when ESC ended the main scene early), holds its ramp, fades out
// to black over 200 ticks and ends.
constexpr int32_t kFinaleFadeInStart = kTimelineEnd;
constexpr int32_t kFinaleFadeInEnd = 2200;
constexpr int32_t kFinaleFadeOutStart = 2300;
constexpr int32_t kShowEnd = 2500;
