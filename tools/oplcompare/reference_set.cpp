// Reads and writes the reference recordings, their status reads and the floors table.
#include "reference_set.h"

#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "opl2/opl2.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace opl2ref {

namespace {

// Moves the reference data between disk and memory: recordings, register logs, status reads and
// the floors table. Readers and writers return false with a reason in `error`, and cli::Failure
// exceptions from the file functions are caught here and turned into that form. ReadRecording and
// WriteRecording choose by file extension between plain samples and the packed form, whose two
// halves, EncodeRecording and DecodeRecording, must stay exact inverses. The floors table likewise
// has to read back as it was written, so a change to one side of a pair needs the matching change
// on the other.
constexpr const char* kFloorsHeader =
    "# Floors of the chip's reference logs: what each log must reach at least when rendered\n"
    "# with the chip and compared with its recording at the best alignment (see README.md).\n"
    "# They only go up: `oplcompare --raise-floors` rewrites this file with the better\n"
    "# of the figures here and the chip's figures of today.\n"
    "#\n"
    "# set/log                          identical%  correlation  status reads matching\n";

// Shifting by 15 gives all ones for a negative d and zero otherwise, so the XOR flips the doubled
// value only for negatives: -2 doubles to 0xFFFC and becomes 3. Small steps of either sign thus
// leave the high byte zero.
uint16_t ZigZag(int16_t d) {
  return static_cast<uint16_t>((static_cast<uint16_t>(d) << 1) ^ static_cast<uint16_t>(d >> 15));
}

// The low bit carries the sign: -(z & 1) is 0 or, in 16 bits, 0xFFFF. For z = 3 this is 1 ^ 0xFFFF
// = 0xFFFE, which is -2 again.
int16_t UnZigZag(uint16_t z) {
  return static_cast<int16_t>((z >> 1) ^ static_cast<uint16_t>(-(z & 1)));
}

}  // namespace

std::filesystem::path DefaultReferenceDir() {
  // A program of the build tree reads the source tree's sets; an installed one the copy
  // installed with it.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::weakly_canonical("/proc/self/exe", ec);
  const std::filesystem::path build = std::filesystem::weakly_canonical(FLAMESHOW_BINARY_DIR, ec);
  // Paths compare component by component, so a program in /a/build2 does not count as inside
  // /a/build. Reaching build.end() means that the whole build path is a prefix of the program's
  // path.
  const auto [end, rest] = std::mismatch(build.begin(), build.end(), self.begin(), self.end());
  if (!ec && end == build.end()) {
    return std::filesystem::path(FLAMESHOW_SOURCE_DIR) / "tests" / "opl2" / "reference";
  }
  return FLAMESHOW_INSTALLED_REFERENCE_DIR;
}

namespace {

// Through a temporary file beside the target, so a failed write leaves the old file whole.
bool WriteWhole(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
  try {
    // The final true allows an existing file to be replaced.
    cli::WriteWholeFile(path.string(), bytes.data(), bytes.size(), true);
  } catch (const cli::Failure& failure) {
    error = failure.message;
    return false;
  }
  return true;
}

}  // namespace

bool ReadFile(const std::filesystem::path& path, std::string& data, std::string& error) {
  try {
    data = cli::ReadInputText(path.string(), {kMostTextBytes, "a text file of the reference sets"});
  } catch (const cli::Failure& failure) {
    error = failure.message;
    return false;
  }
  return true;
}

// For callers that only need to know whether the file could be read; the reason is dropped.
bool ReadFile(const std::filesystem::path& path, std::string& data) {
  std::string error;
  return ReadFile(path, data, error);
}

bool ReadLog(const std::filesystem::path& path, std::string& text, opl2::RegisterLog& log,
             std::string& error) {
  if (!ReadFile(path, text, error)) return false;
  if (!opl2::ParseRegisterLog(text, log, error)) {
    error = path.string() + ": " + error;
    return false;
  }
  // The size limit on the text does not bound the playing time, since one short wait line can
  // stand for a great many samples. Hence this separate check after parsing; exactly kMostSamples
  // still passes.
  if (log.totalSamples > kMostSamples) {
    error = path.string() + ": lasts " + std::to_string(log.totalSamples) + " samples, more than an hour (" +
            std::to_string(kMostSamples) + ")";
    return false;
  }
  return true;
}

// Example: samples 5, 3 have the differences 5, -2, which map to 10, 3, so the planes hold 0A 03
// and then 00 00 before packing. Keeping the high bytes together gives deflate long runs of equal
// bytes wherever the signal changes slowly.
std::string EncodeRecording(const std::vector<int16_t>& samples) {
  const size_t n = samples.size();
  std::string planes(2 * n, '\0');
  int16_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    // The subtraction is done in int and the cast wraps it to 16 bits: a step from -32768 to 32767
    // is 65535 and is stored as -1. The decoder's addition wraps the same way, so no step is too
    // large.
    const uint16_t z = ZigZag(static_cast<int16_t>(samples[i] - previous));
    previous = samples[i];
    planes[i] = static_cast<char>(z & 0xFF);
    planes[n + i] = static_cast<char>(z >> 8);
  }
  // A gzip stream (window bits 15 + 16), so that the standard tools can unpack it too.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case packed size for the settings made above, so it must follow
  // deflateInit2. With that much room a single deflate call with Z_FINISH can take the whole
  // input.
  std::string out(deflateBound(&z, planes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(planes.data());
  z.avail_in = static_cast<uInt>(planes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool DecodeRecording(const std::string& bytes, std::vector<int16_t>& samples, std::string& error,
                     uint64_t maxSamples) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) {
    error = "cannot start inflating";
    return false;
  }
  std::string planes;
  char chunk[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    planes.append(chunk, sizeof chunk - z.avail_out);
    // Checked after each chunk, because a small file can unpack to a huge one; the buffer grows at
    // most one chunk past the limit before the data is refused.
    if (planes.size() > 2 * maxSamples) {
      inflateEnd(&z);
      error = "unpacks to more than " + std::to_string(maxSamples) + " samples";
      return false;
    }
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // input ends early
  }
  // Reaching the end of the stream is not enough: input left over after it, such as a second gzip
  // stream appended to the first, is refused too.
  const bool complete = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!complete) {
    error = "damaged or cut-off compressed data";
    return false;
  }
  if (planes.size() % 2 != 0) {
    error = "odd number of bytes after unpacking";
    return false;
  }
  const size_t n = planes.size() / 2;
  samples.resize(n);
  int16_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    // The casts to uint8_t matter where char is signed: a byte 0xFF would otherwise widen to -1
    // and set all the upper bits in the OR.
    const auto z16 = static_cast<uint16_t>(static_cast<uint8_t>(planes[i]) |
                                           (static_cast<uint8_t>(planes[n + i]) << 8));
    // The running sum undoes the differences: 10, 3 become 5, -2 and so the samples 5, 3.
    previous = static_cast<int16_t>(previous + UnZigZag(z16));
    samples[i] = previous;
  }
  return true;
}

bool ReadRecording(const std::filesystem::path& path, std::vector<int16_t>& samples,
                   std::string& error, uint64_t maxSamples) {
  std::string bytes;
  try {
    // Packing never makes a recording much larger than its samples.
    const uint64_t most = 2 * maxSamples + (path.extension() == ".rec" ? 65536 : 0);
    // This bounds only the bytes on disk. For a .rec file DecodeRecording applies maxSamples again
    // to what they unpack to.
    bytes = cli::ReadInputText(path.string(), {most, "a recording"});
  } catch (const cli::Failure& failure) {
    error = failure.message;
    return false;
  }
  if (path.extension() == ".rec") {
    if (!DecodeRecording(bytes, samples, error, maxSamples)) {
      error = path.string() + ": " + error;
      return false;
    }
    return true;
  }
  // Must come before RawSamples, which halves the size and would silently drop an odd last byte.
  if (bytes.size() % 2 != 0) {
    error = path.string() + ": odd number of bytes";
    return false;
  }
  samples = RawSamples(bytes);
  return true;
}

// Each sample is put together from its bytes, so the result does not depend on the host's byte
// order: 00 80 gives -32768 and FF 7F gives 32767.
std::vector<int16_t> RawSamples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

bool WriteRecording(const std::filesystem::path& path, const std::vector<int16_t>& samples,
                    std::string& error) {
  std::string bytes;
  if (path.extension() == ".rec") {
    bytes = EncodeRecording(samples);
  } else {
    bytes.resize(2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      bytes[2 * i] = static_cast<char>(samples[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
    }
  }
  return WriteWhole(path, bytes, error);
}

std::filesystem::path RecordingOf(const std::filesystem::path& logPath) {
  auto rec = logPath;
  rec.replace_extension(".rec");
  if (std::filesystem::exists(rec)) return rec;
  auto raw = logPath;
  raw.replace_extension(".raw");
  if (std::filesystem::exists(raw)) return raw;
  // With neither file present the .rec name is returned, so the caller's attempt to read it
  // reports that name.
  return rec;
}

bool ReadStatusFile(const std::filesystem::path& path, std::vector<StatusLine>& lines,
                    std::string& error) {
  std::string text;
  if (!ReadFile(path, text, error)) return false;
  // Lines are added as they are read, so after a failure `lines` holds those before the bad one;
  // use it only when the result is true.
  lines.clear();
  std::istringstream in(text);
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(line);
    uint64_t sample;
    unsigned status;
    // std::hex follows the sample number, so only the status is read as hexadecimal: "1200 c0"
    // gives sample 1200 and status 192. Each line has its own stream, so the setting does not
    // carry over to the next sample number.
    if (!(fields >> sample >> std::hex >> status) || status > 0xFF) {
      error = path.string() + ": line " + std::to_string(number) + ": not '<sample> <status>'";
      return false;
    }
    lines.push_back({sample, static_cast<uint8_t>(status)});
  }
  return true;
}

bool ReadFloors(const std::filesystem::path& path, std::vector<Floor>& floors, std::string& error) {
  std::string text;
  if (!ReadFile(path, text, error)) return false;
  floors.clear();
  std::istringstream in(text);
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Only the comment is cut off, so a floor may have one behind it. The line has been counted
    // already, which keeps the numbers in error messages true to the file.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string where;
    if (!(fields >> where)) continue;
    Floor f;
    double percent;
    std::string status;
    std::string extra;
    const size_t slash = where.find('/');
    // Reading `extra` has to fail: a fifth field makes the line malformed.
    if (slash == std::string::npos || !(fields >> percent >> f.correlation >> status) ||
        (fields >> extra) || percent < 0 || percent > 100 || f.correlation > 1) {
      error = path.string() + ": line " + std::to_string(number) +
              ": not 'SET/NAME IDENTICAL% CORRELATION STATUS'";
      return false;
    }
    // The first slash separates set and name, so "set-c/X 99.5 0.9999 12" gives set "set-c", name
    // "X" and an identical share of 0.995.
    f.set = where.substr(0, slash);
    if (f.set == ".") f.set.clear();
    f.name = where.substr(slash + 1);
    f.identical = percent / 100.0;
    if (status == "-") {
      f.statusMatches = -1;
    } else {
      char* end = nullptr;
      const long count = std::strtol(status.c_str(), &end, 10);
      // strtol stops at the first character that is no digit, so "12x" leaves `end` on the x and
      // is refused.
      if (*end != '\0' || count < 0) {
        error = path.string() + ": line " + std::to_string(number) + ": bad status count";
        return false;
      }
      f.statusMatches = static_cast<int>(count);
    }
    floors.push_back(f);
  }
  return true;
}

bool WriteFloors(const std::filesystem::path& path, const std::vector<Floor>& floors,
                 std::string& error) {
  // ReadFloors discards comments, so the header is written anew each time and any comment added to
  // the file by hand is lost on a rewrite.
  std::string text = kFloorsHeader;
  for (const Floor& f : floors) {
    char line[160];
    // The first set has an empty name and is written as ".", which ReadFloors turns back into an
    // empty string.
    const std::string where = (f.set.empty() ? std::string(".") : f.set) + "/" + f.name;
    const std::string status = f.statusMatches < 0 ? "-" : std::to_string(f.statusMatches);
    std::snprintf(line, sizeof line, "%-34s %9.3f   %.7f  %s\n", where.c_str(),
                  100.0 * f.identical, f.correlation, status.c_str());
    text += line;
  }
  return WriteWhole(path, text, error);
}

}  // namespace opl2ref
