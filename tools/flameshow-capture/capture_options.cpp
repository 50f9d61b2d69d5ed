// The command line of flameshow-capture.
#include "capture_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "audio/sound_rate.h"
#include "capture_run.h"
#include "cli/command_line.h"
#include "pc/pc.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127, such as those of a UTF-8 path.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The length test must come first: for a shorter text the subtraction would wrap around and substr
// would throw std::out_of_range.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A whole decimal number in [low, high], nothing else around it.
std::optional<uint64_t> Number(std::string_view text, uint64_t low, uint64_t high) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  // from_chars skips no blanks and accepts no sign for an unsigned type, so " 5", "+5" and "-5"
  // all fail. A number too large for 64 bits comes back as an error in ec instead of wrapping.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text: "12x" parses as 12 but stops before the x.
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// The kind follows from the end of the name alone, in either case, so "Show.MP4" is kMp4. kNone
// means that no ending matched, which ReadCaptureOptions turns into a usage mistake.
VideoKind KindOfVideo(std::string_view path) {
  const std::string name = Lower(path);
  if (EndsWith(name, ".y4m")) return VideoKind::kY4m;
  if (EndsWith(name, ".mp4")) return VideoKind::kMp4;
  if (EndsWith(name, ".mkv")) return VideoKind::kMkv;
  if (EndsWith(name, ".webm")) return VideoKind::kWebm;
  return VideoKind::kNone;
}

// A key as a character code (0..255), a name (esc, space, enter) or one printable character.
std::optional<uint8_t> KeyCode(std::string_view text) {
  const std::string name = Lower(text);
  if (name == "esc" || name == "escape") return pc::kEscKey;
  if (name == "space") return uint8_t(' ');
  if (name == "enter" || name == "return") return uint8_t(13);
  // Numbers are tried before single characters, so "5" is code 5 and the character 5 has to be
  // given as 53. "300" is out of range here and too long for the next test, so it is no key.
  if (auto code = Number(text, 0, 255)) return uint8_t(*code);
  // This reads text, not the lowered name, so case counts: "A" is 65 and "a" is 97. The bounds
  // leave out blanks, control characters and bytes from 127 up, whether char is signed or not.
  if (text.size() == 1 && text[0] > ' ' && text[0] < 127) return uint8_t(text[0]);
  return std::nullopt;
}

}  // namespace

const cli::Tool& CaptureTool() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const cli::Tool tool{
      "flameshow-capture",
      "",
      {{"",
        "",
        "[--frames DIR] [--video FILE] [--audio FILE.wav] [--digests FILE] [OPTIONS]",
        "Runs the whole show off-line and writes what a viewer sees and hears, the same on every\n"
        "run. Time passes only when the show presents a frame: each frame is captured with its\n"
        "palette, then one 50 Hz timer tick happens and the music up to the next tick is\n"
        "rendered. At least one of --frames, --video, --audio and --digests is given. Outputs\n"
        "are written under temporary names beside them and put in place only when the capture\n"
        "has succeeded.\n",
        {},
        {{"--frames", "DIR", "one 8-bit paletted PNG per frame: DIR/frame_00000.png, ..."},
         {"--video", "FILE", "FILE.y4m is written directly (4:3 picture, 4:2:0, BT.601); FILE.mp4, .mkv and "
                             ".webm are encoded by ffmpeg, with the sound, in BT.709 studio range and tagged so; "
                             "4:2:0 chroma in .mp4 and .webm (plays everywhere), 4:4:4 in .mkv (sharp colour "
                             "edges)"},
         {"--audio", "FILE.wav", "16-bit mono WAV of the music"},
         {"--digests", "FILE", "one text line per frame (frame number, show clock, FNV-1a digests of the "
                               "screen and of the DAC) and per tick (chip samples, their digest, register "
                               "writes), for comparing runs with diff"},
         {"--scale", "N", "video size 320N x 240N, N = 1..8 (default 1 for .y4m, 5 otherwise: 1600 x 1200, "
                          "where every picture pixel is exactly 5 x 6 video pixels)"},
         {"--rate", "R|native", audio::kSoundRateHelp},
         {"--key", "FRAME:KEY", "press KEY just before frame FRAME's keyboard test (frames count from 0); "
                                "KEY is esc, space, enter, a character or a code 0..255; may be given more than "
                                "once (--key 500:esc ends the main scene)",
          true},
         {"--frames-max", "N", "stop after N frames"},
         {"--data", "DIR", "the folder holding GFX/ and KLUVENOR.AMD (default: found as the show finds it)"},
         {"--force", "", "replace existing outputs"},
         {"--quiet", "", "no progress line on stderr"},
         {"--verbose", "", "a line per output on stderr when it is in place: what it holds"}},
        "0 done, 1 the capture failed, 2 bad options or output paths",
        RunCapture}},
      ""};
  return tool;
}

CaptureOptions ReadCaptureOptions(const cli::Arguments& parsed) {
  CaptureOptions o;
  // An empty value is refused before anything else, because an empty path stands for an output
  // that was not asked for, and an empty --data for a search.
  for (const char* name : {"--frames", "--video", "--audio", "--digests", "--data", "--scale", "--rate",
                           "--frames-max", "--key"}) {
    for (const std::string& value : parsed.Values(name)) {
      if (value.empty()) cli::Usage("option '" + std::string(name) + "' needs a value");
    }
  }
  // --verbose has no field in CaptureOptions; RunCapture asks the parsed arguments for it.
  o.force = parsed.Has("--force");
  o.quiet = parsed.Has("--quiet");
  o.framesDir = parsed.Value("--frames");
  o.digestsPath = parsed.Value("--digests");
  o.dataDir = parsed.Value("--data");
  if (parsed.Has("--video")) {
    const std::string& value = parsed.Value("--video");
    // Path and kind are set together, since RunCapture chooses the video output by the kind and
    // checks the path by itself.
    o.videoKind = KindOfVideo(value);
    if (o.videoKind == VideoKind::kNone) cli::Usage("--video '" + value + "': the name must end in .y4m, .mp4, .mkv or .webm");
    o.videoPath = value;
  }
  if (parsed.Has("--audio")) {
    const std::string& value = parsed.Value("--audio");
    // Only the comparison is in lower case; the path keeps the spelling it was given.
    if (!EndsWith(Lower(value), ".wav")) cli::Usage("--audio '" + value + "': the name must end in .wav");
    o.audioPath = value;
  }
  if (parsed.Has("--scale")) {
    const std::string& value = parsed.Value("--scale");
    // The range starts at 1 because a scale of 0 means "not given" to EffectiveScale and to the
    // --scale check below.
    const auto scale = Number(value, 1, kMaxScale);
    if (!scale) cli::Usage("--scale '" + value + "': expected a whole number from 1 to " + std::to_string(kMaxScale));
    o.scale = int(*scale);
  }
  if (parsed.Has("--rate")) {
    const std::string& value = parsed.Value("--rate");
    const std::optional<uint32_t> rate = audio::ParseSoundRate(value, kNativeAudioRate);
    if (!rate) cli::Usage(audio::SoundRateMistake(value));
    o.audioRate = *rate;
  }
  if (parsed.Has("--frames-max")) {
    const std::string& value = parsed.Value("--frames-max");
    // 0 is refused because framesMax uses it for the whole show.
    const auto count = Number(value, 1, UINT64_MAX);
    if (!count) cli::Usage("--frames-max '" + value + "': expected a whole number of at least 1");
    o.framesMax = *count;
  }
  for (const std::string& value : parsed.Values("--key")) {
    // The split is at the first colon, so the colon itself can be a key: "10::" gives frame 10 and
    // code 58. Without a colon both halves stay empty and the one message below covers each case.
    const size_t colon = value.find(':');
    const auto frame = colon == std::string::npos ? std::nullopt : Number(value.substr(0, colon), 0, UINT64_MAX);
    const auto key = colon == std::string::npos ? std::nullopt : KeyCode(value.substr(colon + 1));
    if (!frame || !key) cli::Usage("--key '" + value + "': expected FRAME:KEY, such as 500:esc or 120:27");
    // Keys are kept in command-line order, not sorted by frame.
    o.keys.push_back({*frame, *key});
  }
  if (o.framesDir.empty() && o.videoPath.empty() && o.audioPath.empty() && o.digestsPath.empty()) {
    cli::Usage("nothing to write: give --frames, --video, --audio or --digests");
  }
  // This works only because an explicit --scale is never 0.
  if (o.scale != 0 && o.videoPath.empty()) cli::Usage("--scale applies to --video only");
  return o;
}

// A plain .mp4 gets 5, which is 1600 x 1200, and a plain .y4m gets 1, which is 320 x 240.
int EffectiveScale(const CaptureOptions& options) {
  if (options.scale != 0) return options.scale;
  return options.videoKind == VideoKind::kY4m ? 1 : kEncodedScale;
}

