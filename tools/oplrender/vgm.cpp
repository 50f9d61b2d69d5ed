// VGM reader: header fields used are the EOF offset (04h), version (08h), loop offset (1Ch),
// data offset (34h) and YM3812 clock (50h). Commands of other chips are skipped by length.
#include "vgm.h"

#include <cmath>
#include <cstdio>

namespace oplrender {

namespace {

// Turns the bytes of a VGM file into a flat list of register writes and waits, then plays that
// list as chip commands. ReadVgm checks the header, walks the commands once and remembers which
// event the loop starts at. VgmChipSamples and PlayVgm both work from that list and convert time
// with ChipSamplesOf, so the length told beforehand equals the sum of the waits played.
constexpr double kVgmRate = 44100.0;

// Reads little-endian at any alignment; the caller must have made sure that four bytes exist at
// the offset.
uint32_t ReadU32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
         (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Operand bytes of the commands this reader skips (other chips and streams), or -1.
int SkipLength(uint8_t cmd) {
  if (cmd >= 0x30 && cmd <= 0x3F) return 1;
  if (cmd >= 0x40 && cmd <= 0x4E) return 2;
  if (cmd == 0x4F || cmd == 0x50) return 1;
  // This range contains 0x5A, the YM3812 write, so ReadVgm has to test for that command before
  // asking here.
  if (cmd >= 0x51 && cmd <= 0x5F) return 2;
  if (cmd >= 0xA0 && cmd <= 0xBF) return 2;
  if (cmd >= 0xC0 && cmd <= 0xDF) return 3;
  if (cmd >= 0xE0) return 4;
  switch (cmd) {
    case 0x90: case 0x91: case 0x95: return 4;
    case 0x92: return 5;
    case 0x93: return 10;
    case 0x94: return 1;
    case 0x68: return 11;
    default: return -1;
  }
}

}  // namespace

bool ReadVgm(const std::vector<uint8_t>& data, VgmData& vgm, std::string& error) {
  vgm = {};
  // The 0x40 bytes cover each header field read before the larger size check further down.
  if (data.size() < 0x40 || ReadU32(data, 0) != 0x206D6756) {  // "Vgm "
    error = "not a VGM file";
    return false;
  }
  const uint32_t version = ReadU32(data, 0x08);
  if (version < 0x151) {
    error = "VGM version below 1.51 has no YM3812 clock";
    return false;
  }
  // The field counts from its own position, 4: a file of 1000 bytes stores 996. Bytes after this
  // end are ignored.
  const size_t end = static_cast<size_t>(ReadU32(data, 0x04)) + 4;
  if (end > data.size()) {
    error = "truncated VGM file (shorter than its header says)";
    return false;
  }
  const uint32_t dataOffset = ReadU32(data, 0x34);
  // Also relative to its own position: a stored 0x4C puts the data at 0x80, and a stored 0x0C
  // gives 0x40, the same as the default for zero.
  const size_t start = dataOffset == 0 ? 0x40 : 0x34 + static_cast<size_t>(dataOffset);
  if (data.size() < 0x54 || start > end) {
    error = "truncated VGM header";
    return false;
  }
  // The two top bits are masked off before the test. The clock is only checked for being nonzero;
  // playback does not use its value.
  if ((ReadU32(data, 0x50) & 0x3FFFFFFF) == 0) {
    error = "VGM file has no YM3812";
    return false;
  }
  const uint32_t loopOffset = ReadU32(data, 0x1C);
  // Zero can stand for no loop because the data starts at 0x34 or later, so the position never
  // equals it.
  const size_t loopAt = loopOffset == 0 ? 0 : 0x1C + static_cast<size_t>(loopOffset);

  std::vector<VgmEvent>& events = vgm.events;
  size_t& loopEvent = vgm.loopEvent;
  size_t pos = start;
  bool ended = false;
  while (pos < end) {
    // The loop offset has to fall on the first byte of a command to be found. If that command is a
    // skipped one, the loop starts at the next event kept.
    if (pos == loopAt) loopEvent = events.size();
    const uint8_t cmd = data[pos];
    auto need = [&](size_t operands) {
      // A command may end exactly at the end of the data, but not one byte past it.
      if (pos + 1 + operands > end) {
        error = "truncated VGM command at offset " + std::to_string(pos);
        return false;
      }
      return true;
    };
    if (cmd == 0x66) {
      ended = true;
      break;
    } else if (cmd == 0x5A) {
      if (!need(2)) return false;
      events.push_back({true, data[pos + 1], data[pos + 2], 0});
      pos += 3;
    } else if (cmd == 0x61) {
      if (!need(2)) return false;
      events.push_back({false, 0, 0, static_cast<uint32_t>(data[pos + 1] | (data[pos + 2] << 8))});
      pos += 3;
    } else if (cmd == 0x62 || cmd == 0x63) {
      // One frame at 60 Hz or 50 Hz: 44100 / 60 = 735 and 44100 / 50 = 882.
      events.push_back({false, 0, 0, cmd == 0x62 ? 735u : 882u});
      pos += 1;
    } else if (cmd >= 0x70 && cmd <= 0x8F) {
      // 7n waits n+1 samples; 8n writes a YM2612 DAC byte and waits n samples.
      const uint32_t wait = cmd < 0x80 ? (cmd & 0x0F) + 1u : (cmd & 0x0F);
      // 0x7F waits 16 samples, while 0x80 waits none and leaves no event.
      if (wait) events.push_back({false, 0, 0, wait});
      pos += 1;
    } else if (cmd == 0x67) {
      // A data block has six bytes between the command and its contents, the last four being the
      // size. The first check covers reading the size, the second the contents.
      if (!need(6)) return false;
      const uint32_t size = ReadU32(data, pos + 3) & 0x7FFFFFFF;
      if (!need(6 + static_cast<size_t>(size))) return false;
      pos += 7 + size;
    } else if (const int skip = SkipLength(cmd); skip >= 0) {
      if (!need(static_cast<size_t>(skip))) return false;
      pos += 1 + static_cast<size_t>(skip);
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "unknown VGM command %02Xh at offset %zu", cmd, pos);
      error = text;
      return false;
    }
  }
  if (!ended) {
    error = "truncated VGM data (no end command)";
    return false;
  }

  return true;
}

namespace {

// Rounds to the nearest chip sample: 735 VGM samples are about 828.6 chip samples and become 829.
uint64_t ChipSamplesOf(uint64_t vgmSamples) {
  return static_cast<uint64_t>(std::llround(static_cast<double>(vgmSamples) * opl2::kSampleRate / kVgmRate));
}

}  // namespace

uint64_t VgmChipSamples(const VgmData& vgm, int loops) {
  if (loops < 1) loops = 1;
  const size_t repeatFrom = vgm.loopEvent == SIZE_MAX ? vgm.events.size() : vgm.loopEvent;
  uint64_t intro = 0, loop = 0;
  // Waits before the loop count once, those inside it once per pass: 100 before and 50 inside with
  // three loops make 250. Rounding happens once, on the total.
  for (size_t i = 0; i < vgm.events.size(); ++i) (i < repeatFrom ? intro : loop) += vgm.events[i].wait;
  return ChipSamplesOf(intro + loop * uint64_t(loops));
}

// The events laid out with the loop repeated, the 44100 Hz waits turned into chip samples
// counted from the start, so that they never drift.
void PlayVgm(const VgmData& vgm, int loops, const std::function<void(const opl2::LogCommand&)>& play) {
  if (loops < 1) loops = 1;
  const size_t repeatFrom = vgm.loopEvent == SIZE_MAX ? vgm.events.size() : vgm.loopEvent;
  uint64_t vgmSamples = 0;
  uint64_t chipSamples = 0;
  auto emit = [&](const VgmEvent& e) {
    opl2::LogCommand c;
    if (e.write) {
      c.kind = opl2::LogCommand::Kind::kWrite;
      c.reg = e.reg;
      c.value = e.value;
      play(c);
      return;
    }
    vgmSamples += e.wait;
    // Converts the running total, not the single wait. Two waits of 735 reach 829 and then 1657,
    // so they play as 829 and 828 chip samples.
    const uint64_t target = ChipSamplesOf(vgmSamples);
    // A wait of zero, which command 0x61 can carry, moves nothing and is not passed on.
    if (target > chipSamples) {
      c.kind = opl2::LogCommand::Kind::kWait;
      c.samples = static_cast<uint32_t>(target - chipSamples);
      play(c);
      chipSamples = target;
    }
  };
  for (size_t i = 0; i < vgm.events.size(); ++i) emit(vgm.events[i]);
  // Counts from 1 because the pass above already played the loop once.
  for (int n = 1; n < loops && repeatFrom < vgm.events.size(); ++n) {
    for (size_t i = repeatFrom; i < vgm.events.size(); ++i) emit(vgm.events[i]);
  }
}

}  // namespace oplrender
