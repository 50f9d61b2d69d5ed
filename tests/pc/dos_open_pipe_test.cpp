// Opening a named pipe where a picture or the song should be: refused at once like a
// directory, never waiting for a writer that does not come.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "pc/host.h"

namespace fs = std::filesystem;

TEST(DosOpenPipeTest, ANamedPipeIsRefusedWithoutWaiting) {
  const fs::path root = fs::temp_directory_path() / ("flameshow-dos-pipe-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  ASSERT_EQ(::mkfifo((root / "KLUVENOR.AMD").c_str(), 0644), 0);
  pc::SetShowDirectory(root.string());

  std::atomic<int> result{-1};
  std::thread opener([&] {
    pc::FileHandle handle = 0;
    result = pc::DosOpen("KLUVENOR.AMD", &handle);
    if (result == 0) pc::DosClose(handle);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result == -1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool waited = result == -1;
  if (waited) {
    // Let a blocked open go on, so that the test can end.
    const int writer = ::open((root / "KLUVENOR.AMD").c_str(), O_WRONLY | O_NONBLOCK);
    opener.join();
    if (writer >= 0) ::close(writer);
  } else {
    opener.join();
  }
  EXPECT_FALSE(waited) << "DosOpen waited for a writer";
  EXPECT_EQ(result, pc::kAccessDenied);
  pc::SetShowDirectory(".");
  fs::remove_all(root);
}
