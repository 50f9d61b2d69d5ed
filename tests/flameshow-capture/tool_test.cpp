// flameshow-capture as a process: the whole show twice with identical files, what ffprobe
// makes of them, the ESC path into the finale, and the refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "audio/resampler.h"
#include "flameshow-capture/capture_support.h"
#include "support/files.h"
#include "support/process.h"

namespace {

using namespace capturetest;
using testsupport::OnPath;
using testsupport::ProgramRun;
using testsupport::ReadAll;
using testsupport::RunProgram;
using testsupport::RunShell;
using testsupport::WavSamples;

constexpr uint64_t kShowFrames = 2122 + 399;  // timeline -20..2101, finale 2102..2500
constexpr uint64_t kDivisor = 23864;

uint64_t SamplesForTicks(uint64_t ticks) { return ticks * kDivisor / 24; }

bool AllWhite(const PngFrame& frame) {
  return std::all_of(frame.palette.begin(), frame.palette.end(), [](uint8_t v) { return v == 255; });
}
// Rows 151..199 all colour 0: the finale's glow image, where no picture is drawn.
bool BottomBlack(const PngFrame& frame) {
  return frame.pixels.size() == 64000 &&
         std::all_of(frame.pixels.begin() + 151 * 320, frame.pixels.end(), [](uint8_t v) { return v == 0; });
}

struct WholeCapture {
  ProgramRun run;
  std::map<std::string, uint64_t> frameDigests;
  uint64_t videoDigest = 0, audioDigest = 0;
};

// The whole show to frames, y4m and WAV (at the chip's rate). The large y4m file is looked
// at by `look` and removed again.
WholeCapture CaptureWholeShow(const ScratchFolder& folder, const std::function<void()>& look = nullptr) {
  WholeCapture c;
  c.run = RunTool({"--data", ShowFolder(), "--frames", folder / "frames", "--video", folder / "show.y4m", "--audio",
                   folder / "show.wav", "--rate", "native", "--verbose"});
  if (c.run.exitCode != 0) return c;
  c.frameDigests = FolderDigests(folder / "frames");
  c.videoDigest = FileDigest(folder / "show.y4m");
  c.audioDigest = FileDigest(folder / "show.wav");
  if (look) look();
  fs::remove(folder / "show.y4m");
  return c;
}

TEST(WholeShowCapture, FollowsTheClockAndIsTheSameOnEveryRun) {
  ScratchFolder folder("whole-show");
  std::map<std::string, std::string> video, audio;
  const WholeCapture first = CaptureWholeShow(folder, [&] {
    if (!OnPath("ffprobe")) return;
    video = Probe(folder / "show.y4m", "nb_read_frames,r_frame_rate,width,height,codec_name", true);
    audio = Probe(folder / "show.wav", "codec_name,sample_rate,channels,duration_ts");
  });
  ASSERT_EQ(first.run.exitCode, 0) << first.run.err;
  // With --verbose a line for each output once it is in place, the sound's with its rate.
  EXPECT_NE(first.run.err.find("/show.wav: 2521 frames, 2521 ticks, 50.42 s of sound at 49716 Hz\n"), std::string::npos)
      << first.run.err;
  EXPECT_NE(first.run.err.find("/frames: 2521 frames, 2521 ticks, 50.42 s of sound\n"), std::string::npos)
      << first.run.err;

  // One frame per tick: the timeline's 2122 and the finale's 399.
  EXPECT_EQ(first.frameDigests.size(), kShowFrames);
  EXPECT_EQ(first.frameDigests.count("frame_00000.png"), 1u);
  EXPECT_EQ(first.frameDigests.count("frame_02520.png"), 1u);
  EXPECT_EQ(fs::file_size(folder / "show.wav"), 44 + 2 * SamplesForTicks(kShowFrames));
  // Every palette value is a widened 6-bit one: its low two bits repeat its top two.
  for (int index : {0, 1000, 2520}) {
    const PngFrame frame = ReadPngFrame(FramePath(folder / "frames", index));
    ASSERT_TRUE(frame.ok) << index;
    ASSERT_EQ(frame.palette.size(), 768u);
    for (uint8_t v : frame.palette) ASSERT_EQ(v & 3, v >> 6) << index;
    // The last frame is the finale faded to black.
    if (index == 2520) {
      EXPECT_TRUE(std::all_of(frame.palette.begin(), frame.palette.end(), [](uint8_t v) { return v == 0; }));
    }
  }

  if (OnPath("ffprobe")) {
    EXPECT_EQ(video["codec_name"], "rawvideo");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "240");
    EXPECT_EQ(video["r_frame_rate"], "298295/5966");  // 1193180 / 23864 ticks a second
    EXPECT_EQ(video["nb_read_frames"], std::to_string(kShowFrames));
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "49716");
    EXPECT_EQ(audio["channels"], "1");
    EXPECT_EQ(audio["duration_ts"], std::to_string(SamplesForTicks(kShowFrames)));
  } else {
    std::printf("ffprobe is not installed: the video and sound were not probed\n");
  }

  ScratchFolder again("whole-show-again");
  const WholeCapture second = CaptureWholeShow(again);
  ASSERT_EQ(second.run.exitCode, 0) << second.run.err;
  EXPECT_EQ(second.videoDigest, first.videoDigest);
  EXPECT_EQ(second.audioDigest, first.audioDigest);
  EXPECT_TRUE(second.frameDigests == first.frameDigests);
}

TEST(WholeShowCapture, SoundAtTheDeviceRateIsTheConverterOverTheChipStream) {
  ScratchFolder folder("device-rate");
  const ProgramRun native = RunTool({"--data", ShowFolder(), "--audio", folder / "chip.wav", "--rate", "native"});
  const ProgramRun device = RunTool({"--data", ShowFolder(), "--audio", folder / "device.wav"});
  ASSERT_EQ(native.exitCode, 0) << native.err;
  ASSERT_EQ(device.exitCode, 0) << device.err;
  const std::vector<int16_t> chip = WavSamples(folder / "chip.wav");
  ASSERT_EQ(chip.size(), SamplesForTicks(kShowFrames));
  // Fed tick by tick during the capture, the converter gives what it gives on the whole.
  EXPECT_TRUE(WavSamples(folder / "device.wav") == audio::Resample(chip, 49716.0, 48000.0));
  if (OnPath("ffprobe")) {
    auto probe = Probe(folder / "device.wav", "sample_rate,duration_ts");
    EXPECT_EQ(probe["sample_rate"], "48000");
    EXPECT_EQ(probe["duration_ts"], std::to_string((chip.size() * 48000 + 49715) / 49716));
  }
}

TEST(CaptureTool, EscapeAtFrame500StartsTheFinaleFromWhite) {
  ScratchFolder folder("escape");
  const ProgramRun run = RunTool(
      {"--data", ShowFolder(), "--frames", folder / "frames", "--key", "500:esc", "--frames-max", "700", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Listing(folder / "frames").size(), 700u);
  const PngFrame last = ReadPngFrame(FramePath(folder / "frames", 500));
  const PngFrame first = ReadPngFrame(FramePath(folder / "frames", 501));
  const PngFrame later = ReadPngFrame(FramePath(folder / "frames", 699));
  ASSERT_TRUE(last.ok && first.ok && later.ok);
  // Frame 500 still shows the main scene; the key is read after it.
  EXPECT_FALSE(BottomBlack(last));
  EXPECT_FALSE(AllWhite(last));
  // Frame 501 is the finale's first: its glow image on an all-white palette, fading from there.
  EXPECT_TRUE(BottomBlack(first));
  EXPECT_TRUE(AllWhite(first));
  EXPECT_TRUE(BottomBlack(later));
  EXPECT_FALSE(AllWhite(later));
}

// The codec names of a file's streams, in order ("h264,flac").
std::string StreamCodecs(const std::string& file) {
  std::istringstream lines(
      RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file}).out);
  std::string names;
  for (std::string name; std::getline(lines, name);) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    names += (names.empty() ? "" : ",") + name;
  }
  return names;
}

// Frame `index` of `video` decoded to 8-bit RGB as ffmpeg reads it by the stream's own colour
// tags; empty if that failed.
std::vector<uint8_t> DecodedFrame(const std::string& video, int index, const std::string& scratch) {
  const std::string command = "ffmpeg -v error -nostdin -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(index) +
                              ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" + scratch + "'";
  if (RunShell(command).exitCode != 0) return {};
  const std::string bytes = ReadAll(scratch);
  fs::remove(scratch);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// How far a decoded frame of 5 x 6 blocks is from the captured picture: the mean of the largest
// component difference at the blocks' centres and over every pixel, and the share of centres
// 12 or more levels off.
struct FrameDifference {
  double centreMean = 0, pixelMean = 0, centresFarOff = 0;
};
FrameDifference Compare(const PngFrame& picture, const std::vector<uint8_t>& rgb) {
  FrameDifference d;
  const auto off = [&](int x, int y, const uint8_t* colour) {
    const uint8_t* p = &rgb[(size_t(y) * 1600 + size_t(x)) * 3];
    return std::max({std::abs(p[0] - colour[0]), std::abs(p[1] - colour[1]), std::abs(p[2] - colour[2])});
  };
  double far = 0;
  for (int py = 0; py < 200; ++py) {
    for (int px = 0; px < 320; ++px) {
      const uint8_t* colour = &picture.palette[3 * size_t(picture.pixels[size_t(py) * 320 + size_t(px)])];
      const int centre = off(px * 5 + 2, py * 6 + 3, colour);
      d.centreMean += centre;
      far += centre >= 12 ? 1 : 0;
      for (int y = py * 6; y < py * 6 + 6; ++y) {
        for (int x = px * 5; x < px * 5 + 5; ++x) d.pixelMean += off(x, y, colour);
      }
    }
  }
  d.centreMean /= 64000;
  d.centresFarOff = far / 64000;
  d.pixelMean /= 64000 * 30;
  return d;
}

TEST(CaptureTool, EncodedVideoIsTaggedAndDecodesBackToTheCapturedFrames) {
  if (!OnPath("ffmpeg") || !OnPath("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  // Frame 120: the first scene in full colour (sky, grass, a red roof).
  const struct {
    const char* name;
    int frames;
    bool defaultSize;  // else --scale 1, to be quick (VP9 is slow to encode)
    const char* codecs;
    const char* pixels;
    const char* chromaLocation;
  } kinds[] = {
      {"show.mp4", 121, true, "h264,aac", "yuv420p", "center"},
      {"show.mkv", 121, true, "h264,flac", "yuv444p", nullptr},
      {"show.webm", 10, false, "vp9,opus", "yuv420p", "center"},
  };
  for (const auto& kind : kinds) {
    ScratchFolder folder("encoded");
    const std::string video = folder / kind.name;
    std::vector<std::string> args = {"--data", ShowFolder(), "--video", video, "--frames", folder / "frames",
                                     "--frames-max", std::to_string(kind.frames), "--quiet"};
    if (!kind.defaultSize) args.insert(args.end(), {"--scale", "1"});
    const ProgramRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << kind.name << ": " << run.err;
    EXPECT_EQ(Listing(folder.Path()).size(), 2u + size_t(kind.frames)) << kind.name;  // no intermediate files

    EXPECT_EQ(StreamCodecs(video), kind.codecs) << kind.name;
    auto probe = Probe(video,
                       "width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries,chroma_location,"
                       "nb_read_frames",
                       true);
    EXPECT_EQ(probe["width"], kind.defaultSize ? "1600" : "320") << kind.name;
    EXPECT_EQ(probe["height"], kind.defaultSize ? "1200" : "240") << kind.name;
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(kind.frames)) << kind.name;
    EXPECT_EQ(probe["pix_fmt"], kind.pixels) << kind.name;
    EXPECT_EQ(probe["color_range"], "tv") << kind.name;
    EXPECT_EQ(probe["color_space"], "bt709") << kind.name;
    EXPECT_EQ(probe["color_transfer"], "bt709") << kind.name;
    EXPECT_EQ(probe["color_primaries"], "bt709") << kind.name;
    if (kind.chromaLocation != nullptr) {
      EXPECT_EQ(probe["chroma_location"], kind.chromaLocation) << kind.name;
    }
    if (!kind.defaultSize) continue;

    // The last frame decoded back: each picture pixel a block of 5 x 6 of its colour, within
    // what the lossy codec and 8-bit YCbCr take away (about 3 levels at the centres, 1 % of
    // them 12 or more; the encoder's choices depend on its number of threads). Made with the
    // other matrix (BT.601) under these tags, the centres are 12 levels off on average and a
    // third of them 12 or more.
    const PngFrame picture = ReadPngFrame(FramePath(folder / "frames", kind.frames - 1));
    ASSERT_TRUE(picture.ok && picture.pixels.size() == 64000 && picture.palette.size() == 768) << kind.name;
    const std::vector<uint8_t> rgb = DecodedFrame(video, kind.frames - 1, folder / "frame.rgb");
    ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u) << kind.name;
    const FrameDifference d = Compare(picture, rgb);
    std::printf("%s, frame %d against its PNG: centres %.2f levels off on average, %.2f %% of them 12 or more; "
                "all pixels %.2f\n",
                kind.name, kind.frames - 1, d.centreMean, 100 * d.centresFarOff, d.pixelMean);
    EXPECT_LT(d.centreMean, 5.0) << kind.name;
    EXPECT_LT(d.centresFarOff, 0.05) << kind.name;
    EXPECT_LT(d.pixelMean, 7.0) << kind.name;
  }
}

TEST(CaptureTool, FramesMaxStopsFramesAndSoundTogether) {
  ScratchFolder folder("frames-max");
  const ProgramRun run = RunTool({"--data", ShowFolder(), "--frames", folder / "f", "--audio", folder / "a.wav",
                                  "--rate", "native", "--frames-max", "10"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "a writer says nothing on success unless asked to";
  EXPECT_EQ(Listing(folder / "f").size(), 10u);
  EXPECT_EQ(fs::file_size(folder / "a.wav"), 44 + 2 * SamplesForTicks(10));
}

TEST(CaptureTool, ForceReplacesOutputsAndOnlyTheFramesInAFolder) {
  ScratchFolder folder("force");
  fs::create_directories(folder / "f");
  for (int i = 0; i < 10; ++i) std::ofstream(FramePath(folder / "f", i)) << "old";
  std::ofstream(folder / "f/notes.txt") << "mine";
  std::ofstream(folder / "a.wav") << "old";

  const ProgramRun refused = RunTool({"--data", ShowFolder(), "--frames", folder / "f", "--frames-max", "5"});
  EXPECT_EQ(refused.exitCode, 2);
  const ProgramRun run = RunTool({"--data", ShowFolder(), "--frames", folder / "f", "--audio", folder / "a.wav",
                                  "--rate", "native", "--frames-max", "5", "--force", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto files = Listing(folder / "f");
  EXPECT_EQ(files.size(), 6u);
  EXPECT_EQ(files.count("notes.txt"), 1u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ReadPngFrame(FramePath(folder / "f", i)).ok) << i;
  EXPECT_EQ(fs::file_size(folder / "a.wav"), 44 + 2 * SamplesForTicks(5));
  EXPECT_EQ(Listing(folder.Path()).size(), 1u + 6u + 1u);  // f, its files, a.wav: no leftovers
}

TEST(CaptureTool, RefusalsExitWithTwoAndLeaveNothingBehind) {
  ScratchFolder folder("refusals");
  const std::string show = ShowFolder();
  fs::create_directories(folder / "empty");
  std::ofstream(folder / "old.wav") << "keep";
  std::ofstream(folder / "plain") << "a file";
  const std::string noPath;
  const struct {
    const char* what;
    std::vector<std::string> args;
    const std::string* path;
  } cases[] = {
      {"unknown option", {"--data", show, "--audio", folder / "a.wav", "--loud"}, nullptr},
      {"no output", {"--data", show}, nullptr},
      {"bad key", {"--data", show, "--audio", folder / "a.wav", "--key", "esc"}, nullptr},
      {"wrong audio name", {"--data", show, "--audio", folder / "a.mp3"}, nullptr},
      {"folder missing", {"--data", show, "--audio", folder / "missing/a.wav"}, nullptr},
      {"frames folder missing", {"--data", show, "--frames", folder / "missing/f"}, nullptr},
      {"existing file", {"--data", show, "--audio", folder / "old.wav"}, nullptr},
      {"output is a folder", {"--data", show, "--video", folder / "empty", "--force"}, nullptr},
      {"frames onto a file", {"--data", show, "--frames", folder / "plain", "--force"}, nullptr},
      {"same place twice", {"--data", show, "--frames", folder / "x.wav", "--audio", folder / "x.wav"}, nullptr},
      {"no show data", {"--data", folder.Path().string(), "--audio", folder / "a.wav"}, nullptr},
      {"data folder missing", {"--data", folder / "nowhere", "--audio", folder / "a.wav"}, nullptr},
      {"ffmpeg missing", {"--data", show, "--video", folder / "a.mp4", "--audio", folder / "a.wav"}, &noPath},
  };
  const auto before = Listing(folder.Path());
  for (const auto& c : cases) {
    const ProgramRun run = RunTool(c.args, c.path);
    EXPECT_EQ(run.exitCode, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("flameshow-capture: "), std::string::npos) << c.what;
    EXPECT_EQ(Listing(folder.Path()), before) << c.what;
  }
  EXPECT_EQ(ReadAll(folder / "old.wav"), "keep");
  const ProgramRun ffmpeg = RunTool(cases[std::size(cases) - 1].args, &noPath);
  EXPECT_NE(ffmpeg.err.find("ffmpeg"), std::string::npos) << ffmpeg.err;
}

// The capture reads every file of the show's data, so none of them may become an output, by
// its own name or by another (a hard link), with --force or without.
TEST(CaptureTool, AnOutputIsNeverAFileOfTheShowsData) {
  ScratchFolder folder("data-as-output");
  const fs::path data = folder / "show";
  fs::copy(ShowFolder(), data, fs::copy_options::recursive);
  const std::string song = ReadAll(data / "KLUVENOR.AMD");
  const std::string background = ReadAll(data / "GFX" / SpritePictureName(1));
  fs::create_hard_link(data / "KLUVENOR.AMD", folder / "song.wav");
  fs::create_hard_link(data / "GFX" / SpritePictureName(1), folder / "picture.y4m");
  const struct {
    const char* option;
    fs::path path;
  } cases[] = {{"--digests", data / "KLUVENOR.AMD"},
               {"--digests", data / "GFX" / SpritePictureName(1)},
               {"--audio", folder / "song.wav"},
               {"--video", folder / "picture.y4m"}};
  const auto before = Listing(folder.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const ProgramRun run = RunTool({"--data", data.string(), c.option, c.path.string(), "--frames-max", "3", "--force"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.path.string() + ": is the input"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadAll(data / "KLUVENOR.AMD"), song);
  EXPECT_EQ(ReadAll(data / "GFX" / SpritePictureName(1)), background);
  EXPECT_EQ(Listing(folder.Path()), before);
}

// An encoder that gives up says so, by its exit code, rather than a broken pipe, and takes
// the capture's outputs with it.
TEST(CaptureTool, AnFfmpegThatFailsIsNamedAndLeavesNothingBehind) {
  ScratchFolder folder("ffmpeg-fails");
  fs::create_directories(folder / "bin");
  std::ofstream(folder / "bin/ffmpeg") << "#!/bin/sh\nexit 3\n";
  fs::permissions(folder / "bin/ffmpeg", fs::perms::owner_all);
  fs::create_directories(folder / "out");
  const std::string path = folder / "bin";
  const ProgramRun run = RunTool({"--data", ShowFolder(), "--video", folder / "out/show.mp4", "--audio",
                                  folder / "out/show.wav", "--frames-max", "50", "--quiet"},
                                 &path);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("ffmpeg failed while encoding the video (exit code 3)"), std::string::npos) << run.err;
  EXPECT_TRUE(Listing(folder / "out").empty());
}

TEST(CaptureTool, ShowStoppingDuringStartUpLeavesNothingBehind) {
  ScratchFolder folder("stopped");
  // The background is there, the next picture is not: the show stops with its message.
  WriteMadeUpShow(folder.Path() / "show");
  fs::remove(folder.Path() / "show/GFX" / SpritePictureName(2));
  const auto before = Listing(folder.Path());
  const ProgramRun run = RunTool({"--data", folder / "show", "--frames", folder / "f", "--video", folder / "v.y4m",
                                  "--audio", folder / "a.wav", "--rate", "native"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
  EXPECT_EQ(Listing(folder.Path()), before);
}

TEST(CaptureTool, HelpListsTheOptions) {
  const ProgramRun run = RunTool({"--help"});
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
