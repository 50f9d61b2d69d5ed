// The sound rate of a written file as every tool's --rate names it: a rate in Hz, converted
// band-limited from the chip's rate, or "native" for the chip's own samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace audio {

constexpr uint32_t kDefaultSoundRate = 48000;
constexpr uint32_t kLowestSoundRate = 1000;
constexpr uint32_t kHighestSoundRate = 384000;

// What --rate says in every tool's help.
constexpr const char* kSoundRateHelp =
    "sound rate in Hz, 1000..384000, converted band-limited from the chip's 49716 Hz (default 48000); "
    "native or 49716: the chip's own samples, unconverted";

// The rate `text` names: a whole number of Hz in range, or "native" (any case) for
// `nativeRate`, which a rate equal to it means too. Nothing for anything else.
std::optional<uint32_t> ParseSoundRate(std::string_view text, uint32_t nativeRate);
// The one-line mistake for a --rate value that is none.
std::string SoundRateMistake(std::string_view text);

}  // namespace audio
