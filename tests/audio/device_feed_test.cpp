// The sound device's stream: a pause sends silence and stops the machine's time (no timer
// tick, no chip sample), and afterwards the stream goes on exactly where it stopped; muting
// sends silence while the machine runs on; the samples do not depend on how they are asked for.
#include "audio/device_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "opl2/opl2.h"
#include "pc/host.h"

namespace {

constexpr size_t kBlock = 512;  // device samples per callback, as the host asks for them
constexpr int kRate = 48000;

uint32_t g_ticks = 0;

void WriteChip(uint8_t reg, uint8_t value) {
  pc::OutPort(0x388, reg);
  pc::OutPort(0x389, value);
}

// A 50 Hz timer handler that plays a new pitch on every tick, so that a skipped or repeated
// tick changes the sound.
void ToneTick() {
  ++g_ticks;
  const uint16_t f = uint16_t(300 + (g_ticks * 37) % 400);
  WriteChip(0xA0, uint8_t(f & 0xFF));
  WriteChip(0xB0, uint8_t(0x20 | 4 << 2 | f >> 8));
  pc::OutPort(0x20, 0x20);
}

class DeviceFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    g_ticks = 0;
    chip_ = std::make_unique<opl2::Chip>();
    pc::AttachOpl(chip_.get());
    // One loud sine on channel 0: the modulator silent, the carrier at full level.
    for (auto [reg, value] : {std::pair{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0xF0},
                              {0x63, 0xF0}, {0x80, 0x05}, {0x83, 0x05}, {0xC0, 0x01}}) {
      WriteChip(uint8_t(reg), uint8_t(value));
    }
    pc::SetInterruptVector(8, ToneTick);
    const uint32_t divisor = 23864;  // 50 Hz
    pc::OutPort(0x43, 0x36);
    pc::OutPort(0x40, uint8_t(divisor & 0xFF));
    pc::OutPort(0x40, uint8_t(divisor >> 8));
    feed_ = std::make_unique<audio::DeviceFeed>(opl2::kSampleRateHz, kRate, pc::RunMachine);
  }
  void TearDown() override {
    pc::AttachOpl(nullptr);
    pc::ResetMachine();
  }

  // Fills `blocks` callbacks in `state`, appending what the device got.
  void Feed(size_t blocks, audio::DeviceFeed::State state, std::vector<int16_t>& out) {
    for (size_t b = 0; b < blocks; ++b) {
      const size_t at = out.size();
      out.resize(at + kBlock);
      feed_->Fill(out.data() + at, kBlock, state);
    }
  }

  std::unique_ptr<opl2::Chip> chip_;
  std::unique_ptr<audio::DeviceFeed> feed_;
};

TEST_F(DeviceFeedTest, APauseAddsSilenceAndNoTicksAndTheSongGoesOnWhereItStopped) {
  std::vector<int16_t> plain;
  Feed(300, audio::DeviceFeed::State::kPlaying, plain);
  const uint32_t plainTicks = g_ticks;
  ASSERT_GT(plainTicks, 50u);

  SetUp();  // the same machine from its start
  std::vector<int16_t> paused;
  Feed(100, audio::DeviceFeed::State::kPlaying, paused);
  const uint32_t ticksBefore = g_ticks;
  const uint64_t timerBefore = pc::TimerInterruptCount();
  const uint64_t samplesBefore = feed_->ChipSamples();
  std::vector<int16_t> silence;
  Feed(150, audio::DeviceFeed::State::kPaused, silence);
  EXPECT_EQ(g_ticks, ticksBefore) << "no tick while paused";
  EXPECT_EQ(pc::TimerInterruptCount(), timerBefore);
  EXPECT_EQ(feed_->ChipSamples(), samplesBefore) << "the chip stands still";
  EXPECT_EQ(silence, std::vector<int16_t>(silence.size(), 0));
  Feed(200, audio::DeviceFeed::State::kPlaying, paused);

  ASSERT_EQ(paused.size(), plain.size());
  EXPECT_TRUE(paused == plain) << "with the pause cut out, the stream is the one without it";
  EXPECT_EQ(g_ticks, plainTicks);
}

TEST_F(DeviceFeedTest, MutingSendsSilenceWhileTheMachineRunsOn) {
  std::vector<int16_t> plain;
  Feed(300, audio::DeviceFeed::State::kPlaying, plain);

  SetUp();
  std::vector<int16_t> muted;
  Feed(100, audio::DeviceFeed::State::kPlaying, muted);
  const uint32_t ticksBefore = g_ticks;
  Feed(100, audio::DeviceFeed::State::kMuted, muted);
  EXPECT_GT(g_ticks, ticksBefore + 40) << "the clock runs while muted";
  Feed(100, audio::DeviceFeed::State::kPlaying, muted);

  ASSERT_EQ(muted.size(), plain.size());
  const auto block = [](const std::vector<int16_t>& v, size_t from, size_t to) {
    return std::vector<int16_t>(v.begin() + std::ptrdiff_t(from * kBlock), v.begin() + std::ptrdiff_t(to * kBlock));
  };
  EXPECT_TRUE(block(muted, 0, 100) == block(plain, 0, 100));
  EXPECT_EQ(block(muted, 100, 200), std::vector<int16_t>(100 * kBlock, 0));
  EXPECT_TRUE(block(muted, 200, 300) == block(plain, 200, 300)) << "unmuted, the song is where it would be";
  EXPECT_NE(block(plain, 100, 200), std::vector<int16_t>(100 * kBlock, 0)) << "the tone is heard";
}

// A device asks in its own pieces (the window in 512s, a file writer in 4096s, odd sizes
// after an underrun): the stream is the same, and at the source's own rate it is the
// source's samples unchanged.
TEST_F(DeviceFeedTest, TheStreamIsTheSameHoweverItIsAskedFor) {
  for (const uint32_t rate : {uint32_t(kRate), opl2::kSampleRateHz}) {
    SCOPED_TRACE(rate);
    std::vector<int16_t> reference;
    for (const size_t piece : {size_t(512), size_t(4096), size_t(1), size_t(777)}) {
      SetUp();
      audio::DeviceFeed feed(opl2::kSampleRateHz, rate, pc::RunMachine);
      std::vector<int16_t> stream(3 * 49716 / 2);
      for (size_t at = 0; at < stream.size(); at += piece) {
        feed.Fill(stream.data() + at, std::min(piece, stream.size() - at), audio::DeviceFeed::State::kPlaying);
      }
      if (reference.empty()) {
        reference = stream;
      } else {
        EXPECT_TRUE(stream == reference) << "in pieces of " << piece;
      }
    }
    if (rate == opl2::kSampleRateHz) {
      SetUp();
      std::vector<int16_t> chip(reference.size());
      pc::RunMachine(chip.data(), chip.size());
      EXPECT_TRUE(chip == reference) << "the chip's own samples";
    }
    EXPECT_GT(g_ticks, 50u);
  }
}

}  // namespace
