// Screenshots of the frame on screen: the 320 x 200 picture with its palette, and the same
// at 1600 x 1200 with every picture pixel 5 x 6 pixels, as PNG files written by a thread of
// their own so that the show never waits for them.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ScreenshotWriter {
 public:
  // $XDG_PICTURES_DIR/flameshow, else ~/Pictures/flameshow; "" for the working folder.
  static std::vector<std::string> FolderChoices();

  ScreenshotWriter() = default;
  ~ScreenshotWriter();
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  // Starts saving `screen` (64000 palette indices) with `dac` (768 6-bit components);
  // `frameTime` names the frame. False if the one before is still being written.
  bool Save(const uint8_t* screen, const uint8_t* dac, int32_t frameTime);

  struct Result {
    bool ok = false;
    std::string text;  // the small picture's file name, or the line saying what failed
  };
  // Waits for a save in progress.
  void Finish();

  // What the last save came to, once (nullopt while it runs, or when there is nothing new).
  std::optional<Result> TakeResult();

 private:
  void Write(std::vector<uint8_t> screen, std::array<uint8_t, 768> palette, int32_t frameTime);

  std::thread thread_;
  std::mutex lock_;
  bool busy_ = false;
  std::optional<Result> result_;
};
