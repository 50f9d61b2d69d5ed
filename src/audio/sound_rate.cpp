// The --rate value of the tools that write sound.
#include "audio/sound_rate.h"

#include <cctype>

namespace audio {

std::optional<uint32_t> ParseSoundRate(std::string_view text, uint32_t nativeRate) {
  std::string lower;
  // The cast is needed because std::tolower is undefined for negative char values.
  for (char c : text) lower += char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "native") return nativeRate;
  // Nine digits reach at most 999999999, so the sum below cannot wrap; leading zeros count, so
  // 0000048000 is refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t rate = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    rate = rate * 10 + uint32_t(c - '0');
  }
  if (rate < kLowestSoundRate || rate > kHighestSoundRate) return std::nullopt;
  return rate;
}

// The text is quoted as given, so an empty value shows as ''.
std::string SoundRateMistake(std::string_view text) {
  return "--rate wants a rate in Hz from " + std::to_string(kLowestSoundRate) + " to " +
         std::to_string(kHighestSoundRate) + " or native, not '" + std::string(text) + "'";
}

}  // namespace audio
