// The music module record: loading the whole file, the checks it must pass, the track index.
#include "music/module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "music/amd_format.h"
#include "music/player_state.h"
#include "pc/pc.h"

namespace {

// Remembers the exact size of a loaded block by its start address: StartPlayer is handed only a
// bare pointer and takes its read limit from here.
struct LoadedBlock {
  const uint8_t* data;
  uint32_t size;
};
std::vector<LoadedBlock> g_loadedBlocks;
std::string g_loadProblem;

// Low byte first: the bytes 34h 12h give 1234h. Nothing is checked here, so callers make sure that
// offset + 1 lies inside the data.
uint16_t Word(const uint8_t* data, uint32_t offset) {
  return uint16_t(data[offset] | (data[offset + 1] << 8));
}

std::string Text(uint32_t value) { return std::to_string(value); }

}  // namespace

// Returns the first problem met. The order matters, since each check makes the reads after it
// legal; the size limit comes before any read, so data may be null for an oversized file.
std::string FindModuleProblem(const uint8_t* data, uint32_t size) {
  using namespace amd;
  if (size > kMaxModuleBytes) return "the file has " + Text(size) + " bytes, more than 65535";
  if (size < kOrderList) return "the file ends inside the instrument records (" + Text(size) + " bytes)";
  const uint8_t songLength = data[kSongLength];
  const uint8_t lastPattern = data[kLastPattern];
  if (lastPattern == 255) return "the last pattern number is 255: the pattern count wraps to 0";
  const uint32_t trackCountAt = TrackCountOffset(lastPattern);
  // With last pattern 0 the track count stands at 1072 + 18 = 1090, so 1092 bytes are needed. The
  // order list needs its own test: 255 positions reach up to offset 1189.
  if (size < trackCountAt + 2 || size < kOrderList + songLength) {
    return "the file ends inside the order list or the pattern table (" + Text(size) + " bytes)";
  }
  // A song of length 0 still plays position 0 over and over.
  const uint32_t played = std::max<uint32_t>(songLength, 1);
  for (uint32_t p = 0; p < played; ++p) {
    const uint8_t pattern = data[kOrderList + p];
    if (pattern > lastPattern) {
      return "order position " + Text(p) + " names pattern " + Text(pattern) + ", but the last pattern is " +
             Text(lastPattern);
    }
  }
  const uint16_t trackCount = Word(data, trackCountAt);
  if (trackCount == 0) return "the track count is 0";
  uint32_t p = trackCountAt + 2;
  for (uint32_t i = 0; i < trackCount; ++i) {
    if (p + 2 > size) {
      return "the file ends before track " + Text(i + 1) + " of " + Text(trackCount);
    }
    const uint16_t track = Word(data, p);
    p += 2;
    if (track >= kTrackNumbers) return "track " + Text(i + 1) + " of " + Text(trackCount) + " has the number " + Text(track) + ", not below 576";
    uint32_t rows = 0;
    // A skip may carry rows past 64, which also ends the track. A skip of 0 rows still moves p on,
    // so the loop ends at the end of the data at the latest.
    while (rows < 64) {
      if (p >= size || (!IsSkipItem(data[p]) && p + 3 > size)) {
        return "track " + Text(track) + " runs past the end of the file";
      }
      if (IsSkipItem(data[p])) {
        rows += data[p] & 0x7F;
        p += 1;
        continue;
      }
      // The packed fields hold more than the player has: notes up to 15 and instruments up to 31,
      // hence the two range checks.
      const Event event = DecodeEvent(data[p], data[p + 1], data[p + 2]);
      if (event.note > 12) {
        return "track " + Text(track) + ", row " + Text(rows) + ": note " + Text(event.note) + " is not a note (1..12)";
      }
      if (event.instrument > kInstrumentCount) {
        return "track " + Text(track) + ", row " + Text(rows) + ": instrument " + Text(event.instrument) +
               " does not exist (1..26)";
      }
      rows += 1;
      p += 3;
    }
  }
  return "";
}

// Walks the tracks as FindModuleProblem does but stops silently at the end of the data. For an
// unknown block StartPlayer passes size 0; the index then stays all 0, which the player takes as
// missing tracks.
void BuildTrackIndex(const uint8_t* data, uint32_t size, PlayerState& state) {
  using namespace amd;
  if (size < kLastPattern + 1) return;
  uint32_t p = TrackCountOffset(data[kLastPattern]);
  if (p + 2 > size) return;
  const uint16_t trackCount = Word(data, p);
  p += 2;
  for (uint32_t i = 0; i < trackCount; ++i) {
    if (p + 2 > size) return;
    const uint16_t track = Word(data, p);
    p += 2;
    // A track that cannot be indexed is still measured, so that the ones after it are found.
    if (track < kTrackNumbers) state.trackIndex[track] = uint16_t(p);
    // Eight bits are enough: the largest sum is 63 + 127 = 190.
    uint8_t rows = 0;
    while (rows < 64) {
      if (p >= size) return;
      const uint8_t b = data[p];
      p += 1;
      if (IsSkipItem(b)) {
        rows = uint8_t(rows + (b & 0x7F));
      } else {
        p += 2;
        rows = uint8_t(rows + 1);
      }
    }
  }
}

// The record gets its size and pointers only once all checks have passed; a refused file changes
// nothing in it but loaded.
void LoadModule(Module& module) {
  pc::FileHandle file;
  if (int err = pc::DosOpen(module.fileName, &file)) {
    module.loaded = 0;
    g_loadProblem = "cannot open the file (DOS error " + Text(uint32_t(err)) + ")";
    return;
  }
  uint32_t fileSize = 0;
  if (int err = pc::DosFileSize(file, &fileSize)) pc::Halt(err);
  if (fileSize > amd::kMaxModuleBytes) {
    pc::DosClose(file);
    module.loaded = 0;
    g_loadProblem = FindModuleProblem(nullptr, fileSize);
    return;
  }
  auto* data = static_cast<uint8_t*>(pc::Allocate(fileSize));
  // Not filled here: StartPlayer clears the work area before it builds the track index.
  auto* state = static_cast<uint8_t*>(pc::Allocate(kPlayerStateBytes));
  uint32_t bytesRead = 0;
  if (int err = pc::DosRead(file, data, fileSize, &bytesRead)) pc::Halt(err);
  // A short read without a DOS error is treated as a read error too.
  if (bytesRead != fileSize) pc::Halt(pc::kReadError);
  if (int err = pc::DosClose(file)) pc::Halt(err);
  std::string problem = FindModuleProblem(data, fileSize);
  if (!problem.empty()) {
    pc::Release(data);
    pc::Release(state);
    module.loaded = 0;
    g_loadProblem = std::move(problem);
    return;
  }
  module.size = uint16_t(fileSize);
  module.data = data;
  module.playerState = state;
  module.loaded = 1;
  // Without this entry LoadedModuleSize would give 0 and the player would find every track empty.
  g_loadedBlocks.push_back({data, fileSize});
  g_loadProblem.clear();
}

// The list entry, not the loaded flag, decides whether memory is released. While the player's
// timer is hooked its interrupt still reads both blocks, so StopPlayer comes first.
void FreeModule(Module& module) {
  module.loaded = 0;
  // Only blocks that are still loaded are released, so a second call frees nothing twice.
  if (std::erase_if(g_loadedBlocks, [&](const LoadedBlock& b) { return b.data == module.data; }) > 0) {
    pc::Release(module.data);
    pc::Release(module.playerState);
  }
  module.size = 0;
}

const std::string& ModuleLoadProblem() { return g_loadProblem; }

// Matches only the start address of a block; a pointer into its middle gives 0.
uint32_t LoadedModuleSize(const uint8_t* data) {
  for (const LoadedBlock& b : g_loadedBlocks) {
    if (b.data == data) return b.size;
  }
  return 0;
}
