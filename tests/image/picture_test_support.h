// The set-up shared by the picture tests: a show directory of its own, program stops, console
// lines and error lines caught, the reader back at its start state.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "image/pcx_writer.h"
#include "pc/host.h"
#include "support/program_stop.h"

namespace pcxtest {

using testsupport::HaltCalled;

// Records the moment the window is closed among the console lines.
class RecordingHost : public pc::Host {
 public:
  explicit RecordingHost(std::vector<std::string>* events) : events_(events) {}
  void Stop() override { events_->push_back(kWindowClosed); }
  static constexpr const char* kWindowClosed = "<window closed>";

 private:
  std::vector<std::string>* events_;
};

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            ("flameshow-pictures-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "GFX");
    pc::ResetMachine();
    pc::SetShowDirectory(root_.string());
    testsupport::ThrowOnHalt();
    pc::SetConsoleSink([this](std::string_view line) { lines_.emplace_back(line); });
    pc::SetErrorSink([this](std::string_view line) { errors_.emplace_back(line); });
    pc::SetHost(&host_);
    ResetPcxReader();
    target_.assign(65536, 0xAA);
    palette_.fill(0xEE);
  }

  void TearDown() override {
    pc::SetHost(nullptr);
    pc::SetHaltHandler(nullptr);
    pc::SetConsoleSink(nullptr);
    pc::SetErrorSink(nullptr);
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path GfxPath(const std::string& name) const { return root_ / "GFX" / name; }
  void Put(const std::string& name, const PcxFile& file) { WritePcx(GfxPath(name), file); }
  void PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) { WriteBytes(GfxPath(name), bytes); }

  // Runs `action`; true if it returned, false if it stopped the program (code in haltCode_).
  bool Runs(const std::function<void()>& action) {
    try {
      action();
      return true;
    } catch (const HaltCalled& halt) {
      haltCode_ = halt.code;
      return false;
    }
  }

  bool Load(const std::string& name, uint8_t uploadFlag = 0) {
    return Runs([&] { LoadPcx(target_.data(), palette_.data(), "GFX\\" + name, uploadFlag); });
  }

  uint8_t At(int x, int y) const { return target_[size_t(y * 320 + x)]; }

  // The one line of the stop on the error output: it names the file and the show's folder,
  // and says `problem`.
  void ExpectErrorLine(const std::string& file, const std::string& problem) {
    ASSERT_EQ(errors_.size(), 1u);
    const std::string& line = errors_[0];
    EXPECT_EQ(line.rfind("flameshow: " + file + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(problem), std::string::npos) << line;
    EXPECT_NE(line.find(root_.string()), std::string::npos) << line;
  }

  std::filesystem::path root_;
  std::vector<std::string> lines_;
  std::vector<std::string> errors_;
  RecordingHost host_{&lines_};
  std::vector<uint8_t> target_;
  std::array<uint8_t, 768> palette_{};
  int haltCode_ = -1;
};

inline std::array<uint8_t, 768> Shifted(const std::array<uint8_t, 768>& palette, int times = 1) {
  std::array<uint8_t, 768> out = palette;
  for (uint8_t& c : out) c = uint8_t(c >> (2 * times));
  return out;
}

}  // namespace pcxtest
