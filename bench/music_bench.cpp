// Benchmarks of the music: rendering one minute as 'amdtool render' does, and the player alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music/module_builder.h"
#include "music/player.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "song_session.h"

namespace {

namespace fs = std::filesystem;

std::string TempPath(const char* suffix) {
  return (fs::temp_directory_path() / ("flameshow-bench-" + std::to_string(::getpid()) + suffix)).string();
}

// The show's song when it has been built, else a song with an event on every row and channel.
std::string SongPath() {
  const fs::path show = fs::path(FLAMESHOW_DATA_DIR) / "KLUVENOR.AMD";
  if (fs::exists(show)) return show.string();
  static const std::string busy = TempPath(".amd");
  const std::vector<uint8_t> bytes = musictest::BusySong().Bytes();
  std::ofstream(busy, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return busy;
}

// What 'amdtool render SONG -o OUT.wav --seconds 60 --rate R' does: load, render, write.
void RenderOneMinute(benchmark::State& state, uint32_t rate) {
  const std::string song = SongPath(), out = TempPath(".wav");
  std::string problem;
  for (auto _ : state) {
    amdtool::SongFile file;
    if (!file.Load(song, &problem) ||
        !amdtool::RenderWavFile(file.module(), out, rate, 0, uint64_t(60) * rate, true, &problem)) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  state.SetLabel(fs::path(song).filename().string());
  fs::remove(out);
}
BENCHMARK_CAPTURE(RenderOneMinute, at_48000_Hz, 48000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RenderOneMinute, native_49716_Hz, opl2::kSampleRateHz)->Unit(benchmark::kMillisecond)->Iterations(5);

// One minute of player ticks (3000) with their register writes and status reads, no samples.
void PlayerTicksOfOneMinute(benchmark::State& state) {
  amdtool::SongFile song;
  std::string problem;
  if (!song.Load(SongPath(), &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  opl2::Chip chip;
  for (auto _ : state) {
    pc::ResetMachine();
    pc::AttachOpl(&chip);
    StartPlayer(song.module().data, song.module().playerState, 1);
    for (int i = 0; i < 3000; ++i) PlayerTick(song.module().data, song.module().playerState);
    pc::AttachOpl(nullptr);
  }
  state.SetLabel(fs::path(SongPath()).filename().string());
}
BENCHMARK(PlayerTicksOfOneMinute)->Unit(benchmark::kMillisecond);

}  // namespace
