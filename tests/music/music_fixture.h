// A player set-up for the tests that records every register write of the music code.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "module_builder.h"
#include "music/effects.h"
#include "music/module.h"
#include "music/opl.h"
#include "music/player.h"
#include "music/player_state.h"
#include "opl2/opl2.h"
#include "pc/host.h"

namespace musictest {

using Write = std::pair<uint8_t, uint8_t>;  // register, value
using Writes = std::vector<Write>;

inline std::filesystem::path TempDirectory(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("flameshow-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The two writes of a pitch value on channel c, as the chip must receive them.
inline Writes PitchWrites(uint8_t c, int pitch) {
  const int block = pitch / 344, f = pitch % 344 + 342;
  return {{uint8_t(0xA0 + c), uint8_t(f & 0xFF)}, {uint8_t(0xB0 + c), uint8_t(block << 2 | f >> 8 | 0x20)}};
}

// The level writes (carrier, modulator) among a log, for one channel's operators.
inline Writes LevelWrites(const Writes& log, uint8_t modulatorReg) {
  Writes out;
  for (const Write& w : log) {
    if (w.first == modulatorReg + 0x20 || w.first == modulatorReg + 0x23) out.push_back(w);
  }
  return out;
}

inline Writes Only(const Writes& log, std::initializer_list<uint8_t> regs) {
  Writes out;
  for (const Write& w : log) {
    for (uint8_t r : regs) {
      if (w.first == r) out.push_back(w);
    }
  }
  return out;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    dir_ = TempDirectory("music");
    pc::SetShowDirectory(dir_.string());
    pc::AttachOpl(&chip_);
    ResetPlayerGlobals();
    SetOplWriteObserver([this](uint8_t reg, uint8_t value) { log_.emplace_back(reg, value); });
  }
  void TearDown() override {
    if (started_) StopPlayer();
    if (module_.loaded == 1) FreeModule(module_);
    SetOplWriteObserver(nullptr);
    pc::AttachOpl(nullptr);
    std::filesystem::remove_all(dir_);
  }

  // Writes the module to a file and loads it as the show does.
  void Load(const TestModule& m) { LoadBytes(m.Bytes()); }
  void LoadBytes(const std::vector<uint8_t>& bytes) {
    WriteFile(dir_ / "SONG.AMD", bytes);
    module_.fileName = "SONG.AMD";
    LoadModule(module_);
    ASSERT_EQ(module_.loaded, 1) << ModuleLoadProblem();
  }
  void Start(uint8_t mode = 1) {
    StartPlayer(module_.data, module_.playerState, mode);
    started_ = true;
    log_.clear();
  }
  void Play(const TestModule& m) {
    Load(m);
    Start();
  }
  // One tick; returns its register writes.
  Writes Tick() {
    log_.clear();
    PlayerTick(module_.data, module_.playerState);
    return log_;
  }
  // n ticks; returns all their writes.
  Writes Ticks(int n) {
    Writes all;
    for (int i = 0; i < n; ++i) {
      const Writes w = Tick();
      all.insert(all.end(), w.begin(), w.end());
    }
    return all;
  }
  // Runs the five countdown ticks, so that the next Tick() plays row 0.
  void ToFirstRow() { Ticks(5); }
  PlayerState& State() { return StateOf(module_.playerState); }
  ChannelState& Channel(int c) { return State().channel[c]; }

  std::filesystem::path dir_;
  opl2::Chip chip_;
  Module module_;
  Writes log_;
  bool started_ = false;
};

}  // namespace musictest
