// The parts of amdtool play that need no terminal and no sound device: the channels' level
// meters, the keys as typed, and the view's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "channel_meters.h"
#include "music/music_fixture.h"
#include "pc/host.h"
#include "play_view.h"
#include "song_session.h"
#include "terminal.h"

namespace {

namespace fs = std::filesystem;
using namespace amdtool;

// Each meter shows its channel's own output: the loudest sample of that channel alone, as
// the heard chip makes it when only that channel reaches its output, window by window.
TEST(ChannelMeters, FollowEachChannelsOwnOutput) {
  const fs::path dir = musictest::TempDirectory("meters");
  const fs::path file = dir / "BUSY.AMD";
  musictest::WriteFile(file, musictest::BusySong().Bytes());
  constexpr size_t kWindow = 4096, kWindows = 40;  // about 3.3 s
  for (int c = 0; c < ChannelMeters::kChannels; ++c) {
    SCOPED_TRACE(c);
    SongFile song;
    song.Load(file.string());
    const PassTiming timing = MeasurePass(song.module());
    opl2::Chip heard;
    const int modulator = c % 3 + 6 * (c / 3);
    heard.SetHeardSlots(1u << modulator | 1u << (modulator + 3));
    heard.SetLinearOutput(true);
    ChannelMeters meters;
    BeginSession(song.module(), timing.EndTick(1));
    pc::AttachOpl(&heard);
    SetSessionWriteObserver([&](uint64_t, uint8_t reg, uint8_t value) { meters.Write(heard.SamplesGenerated(), reg, value); });
    std::vector<int16_t> samples(kWindow);
    int sounding = 0;
    for (size_t w = 0; w < kWindows; ++w) {
      pc::RunMachine(samples.data(), kWindow);
      meters.Follow(heard.SamplesGenerated());
      int peak = 0;
      for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
      sounding += peak > 0;
      ASSERT_FLOAT_EQ(meters.TakePeaks()[size_t(c)], float(peak) / 4096) << "window " << w;
    }
    SetSessionWriteObserver(nullptr);
    EndSession();
    pc::AttachOpl(nullptr);
    EXPECT_GT(sounding, 20) << "the channel plays";
  }
  fs::remove_all(dir);
}

TEST(KeyDecoder, TurnsTypedBytesIntoKeys) {
  const struct {
    std::string typed;
    std::vector<Key> keys;
  } cases[] = {
      {" q", {Key::kPause, Key::kQuit}},
      {"\x1b[C\x1b[D", {Key::kNextPosition, Key::kPreviousPosition}},
      {"\x1bOC", {Key::kNextPosition}},                       // the cursor keys in application mode
      {"\x1b[1;5C", {Key::kNextPosition}},                    // with Ctrl
      {"\x1b[A\x1b[15~x", {}},                                // up, F5 and an unknown key: nothing
      {"+=-_mMnNpP", {Key::kLouder, Key::kLouder, Key::kQuieter, Key::kQuieter, Key::kMute, Key::kMute,
                      Key::kNextSong, Key::kNextSong, Key::kPreviousSong, Key::kPreviousSong}},
      {"\x1bq", {Key::kQuit}},                                // Alt+q: the q alone
      {"\x1b", {Key::kQuit}},                                 // Esc by itself, once nothing follows
  };
  for (const auto& c : cases) {
    std::vector<Key> keys;
    KeyDecoder decoder;
    decoder.Feed(c.typed.data(), c.typed.size(), keys);
    decoder.Idle(keys);
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.typed);
  }
  // A sequence split over two reads is still one key.
  std::vector<Key> keys;
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1, keys);
  EXPECT_TRUE(decoder.Waiting());
  decoder.Feed("[C", 2, keys);
  EXPECT_EQ(keys, std::vector<Key>{Key::kNextPosition});
}

PlayShown Busy() {
  PlayShown s;
  s.file = "KLUVENOR.AMD";
  s.title = "Kluvenor";
  s.author = "flameshow";
  s.song = 1;
  s.songs = 3;
  s.order = 7;
  s.orderCount = 8;
  s.pattern = 12;
  s.row = 63;
  s.elapsed = 51.95;
  s.total = 52.3;
  s.volume = 90;
  s.message = "BAD.AMD: the track count is 0 (skipped)";
  for (size_t c = 0; c < s.channels.size(); ++c) {
    s.channels[c] = {uint8_t(c + 2), 7, uint8_t(20 + c), "a long instrument name", 2, 127, float(c) / 8};
  }
  return s;
}

size_t Characters(const std::string& line) {
  return size_t(std::count_if(line.begin(), line.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// The view fits the terminal it gets, 80 x 24 and smaller or larger, and the wider one has
// longer meters; with fewer rows the channels stay and the help goes.
TEST(PlayView, FitsTheTerminalAndUsesItsWidth) {
  const PlayShown s = Busy();
  for (bool unicode : {false, true}) {
    for (auto [columns, rows] : {std::pair{80, 24}, {40, 12}, {132, 50}, {20, 5}, {60, 14}}) {
      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
      const std::vector<std::string> lines = ViewLines(s, columns, rows, unicode);
      EXPECT_LE(lines.size(), size_t(rows));
      for (const std::string& line : lines) {
        EXPECT_LT(Characters(line), size_t(columns)) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
      }
    }
  }
  const std::vector<std::string> normal = ViewLines(s, 80, 24, false);
  const std::string all = [&] {
    std::string text;
    for (const std::string& line : normal) text += line + "\n";
    return text;
  }();
  for (const char* part : {"Kluvenor", "flameshow", "2/3", "order 7/8", "pattern 12", "row 63", "speed 6", "0:51.9 / 0:52.3",
                           "volume 90%", "C#7", "A-7", "slide down 127", "a long instr", "skipped", "q quit"}) {
    EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
  }
  auto meterOf = [](const std::string& line) { return std::count(line.begin(), line.end(), '#') + std::count(line.begin(), line.end(), '.'); };
  const std::vector<std::string> wide = ViewLines(s, 132, 24, false);
  // Channel 9's line, found by its note.
  auto channel9 = [](const std::vector<std::string>& lines) {
    return *std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" 9 ", 0) == 0; });
  };
  EXPECT_GT(meterOf(channel9(wide)), meterOf(channel9(normal)) + 40);
  const std::vector<std::string> narrow = ViewLines(s, 44, 12, false);
  EXPECT_NE(narrow[1].find("row 63"), std::string::npos) << narrow[1];
  EXPECT_NE(narrow[2].find("0:51.9 / 0:52.3"), std::string::npos) << "the time stays on a narrow terminal: " << narrow[2];
  const std::vector<std::string> short_ = ViewLines(s, 80, 13, false);
  EXPECT_EQ(short_.size(), 13u);
  EXPECT_NE(channel9(short_).find("A-7"), std::string::npos);
}

TEST(PlayView, TimesAndNames) {
  EXPECT_EQ(PlayTime(0), "0:00.0");
  EXPECT_EQ(PlayTime(52.34), "0:52.3");
  EXPECT_EQ(PlayTime(61.05), "1:01.0");
  EXPECT_EQ(PlayTime(3599.99), "59:59.9");
  EXPECT_EQ(NoteName(0, 4), "---");
  EXPECT_EQ(NoteName(1, 4), "C-4");
  EXPECT_EQ(NoteName(12, 0), "B-0");
  EXPECT_EQ(EffectName(0, 0), "");
  EXPECT_EQ(EffectName(0, 37), "arpeggio 37");
  EXPECT_EQ(EffectName(7, 3), "speed 3");
  EXPECT_EQ(EffectName(12, 5), "effect 12 5");
}

}  // namespace
