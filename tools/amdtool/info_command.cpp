// amdtool info: what a module holds and how long one pass through it plays.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "cli/command_line.h"
#include "music/amd_format.h"
#include "music_commands.h"
#include "pc/pc.h"
#include "song_session.h"

namespace {

// Prints a report on one module to stdout. RunInfo loads the file and reads its header, order
// list, pattern table, tracks and instrument records straight from the bytes, using Word for
// 16-bit numbers stored low byte first. The play times come from MeasurePass in player ticks,
// which Duration turns into minutes and seconds. InfoCommand hands RunInfo to the command line
// along with the help texts.
uint16_t Word(const uint8_t* d, uint32_t at) { return uint16_t(d[at] | d[at + 1] << 8); }

// A tick lasts TickDivisor() clocks of the machine's timer, hence ticks times divisor over clock
// rate. Whole minutes are split off and the rest keeps two decimals: 83.5 seconds gives 1:23.50.
std::string Duration(uint64_t ticks) {
  const double seconds = double(ticks) * double(amdtool::TickDivisor()) / double(pc::kTimerClock);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%05.2f", int(seconds / 60), seconds - 60 * int(seconds / 60));
  return text;
}

int RunInfo(const cli::Arguments& args) {
  using namespace amdtool;
  const std::string& file = args.Operand(0);
  SongFile song;
  song.Load(file);
  const uint8_t* d = song.data();
  const uint8_t length = d[amd::kSongLength];
  const uint8_t lastPattern = d[amd::kLastPattern];
  const uint32_t trackCountAt = amd::TrackCountOffset(lastPattern);
  const uint16_t trackCount = Word(d, trackCountAt);

  std::printf("file         %s, %u bytes\n", cli::Printable(std::filesystem::path(file).filename().string()).c_str(), unsigned(song.size()));
  std::printf("song         \"%s\" by \"%s\"\n", SongName(d).c_str(), SongAuthor(d).c_str());
  std::printf("length       %u order positions\n", unsigned(length));
  std::printf("order list  ");
  for (uint32_t p = 0; p < length; ++p) std::printf(" %u", unsigned(d[amd::kOrderList + p]));
  std::printf("\n");
  std::printf("patterns     %u (0..%u)\n", unsigned(lastPattern) + 1, unsigned(lastPattern));

  // Which tracks the file holds, and which the played patterns name without the file having them.
  std::set<uint16_t> stored;
  uint32_t p = trackCountAt + 2;
  for (uint32_t i = 0; i < trackCount; ++i) {
    stored.insert(Word(d, p));
    p += 2;
    // A track carries no length, so the next one is found by walking this one's items until they
    // cover 64 rows. A skip item is one byte whose low seven bits count its rows; any other item
    // is three bytes for one row. A skip of 63 and one other item take 4 bytes, so with its number
    // this track fills 6.
    for (uint32_t rows = 0; rows < 64;) {
      rows += amd::IsSkipItem(d[p]) ? (d[p] & 0x7F) : 1;
      p += amd::IsSkipItem(d[p]) ? 1 : 3;
    }
  }
  std::set<uint16_t> missing;
  // A song length of 0 still has its first order position looked at.
  for (uint32_t pos = 0; pos < std::max<uint32_t>(length, 1); ++pos) {
    const uint32_t pattern = d[amd::kOrderList + pos];
    for (uint32_t c = 0; c < 9; ++c) {
      const uint16_t t = Word(d, amd::kPatternTable + amd::kPatternBytes * pattern + 2 * c);
      if (stored.count(t) == 0) missing.insert(t);
    }
  }
  // The two counts differ when a track number is stored more than once, as the set keeps it once.
  std::printf("tracks       %u in the file (%zu different numbers)", unsigned(trackCount), stored.size());
  if (!missing.empty()) {
    std::printf("; named by played patterns but missing, played as empty:");
    for (uint16_t t : missing) std::printf(" %u", unsigned(t));
  }
  std::printf("\n");

  std::printf("instruments\n");
  for (uint32_t i = 1; i <= amd::kInstrumentCount; ++i) {
    const uint8_t* record = d + amd::kInstruments + amd::kInstrumentBytes * (i - 1);
    const std::string name = InstrumentName(d, int(i));
    // A slot is left out only if its name is empty and all eleven register bytes are zero; a
    // nameless one with a register set is still listed.
    bool used = !name.empty();
    for (uint32_t r = 0; r < 11; ++r) used = used || record[amd::kInstrumentNameBytes + r] != 0;
    if (!used) continue;
    std::printf("  %2u %-23s", unsigned(i), name.c_str());
    for (uint32_t r = 0; r < 11; ++r) std::printf(" %02X", record[amd::kInstrumentNameBytes + r]);
    std::printf("\n");
  }

  const PassTiming pass = MeasurePass(song.module());
  std::printf("play time    %s for one pass (%llu ticks from the first row)\n", Duration(pass.PassTicks()).c_str(),
              static_cast<unsigned long long>(pass.PassTicks()));
  // The loop has its own figure because it need not start at the first row.
  std::printf("then         back to position %u, row %u: the song loops every %s (%llu ticks)\n",
              unsigned(pass.loopOrder), unsigned(pass.loopRow), Duration(pass.LoopTicks()).c_str(),
              static_cast<unsigned long long>(pass.LoopTicks()));
  return cli::kExitOk;
}

}  // namespace

cli::Command InfoCommand() {
  return {"info", "song length, patterns, tracks, instruments, order list and play time", "FILE",
          "Shows the song name and author, the song length and order list, the patterns and tracks,\n"
          "the instruments with their names and eleven register bytes, and the play time of one\n"
          "pass: the player is followed through speed changes and jumps until the song comes back\n"
          "to a position and row it has played before with the same speed. FILE is a module of at\n"
          "most 65535 bytes.\n",
          {"FILE"},
          {},
          "0 done, 1 a file that cannot be read or played, 2 a usage mistake",
          RunInfo};
}
