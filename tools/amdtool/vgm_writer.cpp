// VGM files (version 1.51) of one YM3812.
#include "vgm_writer.h"

#include <algorithm>

namespace amdtool {
namespace {

constexpr uint32_t kHeaderBytes = 0x80;  // the 1.51 header; the commands follow it

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A GD3 string: UTF-16LE, ended by a 0 character. The text is taken as UTF-8; a broken
// sequence becomes '?'.
void AppendUtf16(std::vector<uint8_t>& out, const std::string& text) {
  auto put = [&out](uint32_t unit) {
    out.push_back(uint8_t(unit));
    out.push_back(uint8_t(unit >> 8));
  };
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = uint8_t(text[i++]);
    uint32_t c = lead;
    int extra = 0;
    if (lead >= 0xF0 && lead < 0xF8) {
      c = lead & 0x07, extra = 3;
    } else if (lead >= 0xE0) {
      c = lead & 0x0F, extra = 2;
    } else if (lead >= 0xC0) {
      c = lead & 0x1F, extra = 1;
    } else if (lead >= 0x80) {
      c = '?';
    }
    for (; extra > 0; --extra) {
      if (i >= text.size() || (uint8_t(text[i]) & 0xC0) != 0x80) {
        c = '?';
        break;
      }
      c = c << 6 | (uint8_t(text[i++]) & 0x3F);
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      put(0xD800 | (c >> 10));
      put(0xDC00 | (c & 0x3FF));
    } else {
      put(c > 0xFFFF ? '?' : c);
    }
  }
  put(0);
}

}  // namespace

void VgmWriter::WaitUntil(uint64_t sample) {
  while (now_ < sample) {
    const uint64_t wait = std::min<uint64_t>(sample - now_, 0xFFFF);
    if (wait <= 16) {
      commands_.push_back(uint8_t(0x70 + wait - 1));  // 70h..7Fh: 1..16 samples
    } else {
      commands_.insert(commands_.end(), {0x61, uint8_t(wait), uint8_t(wait >> 8)});
    }
    now_ += wait;
  }
}

void VgmWriter::Write(uint64_t sample, uint8_t reg, uint8_t value) {
  WaitUntil(sample);
  commands_.insert(commands_.end(), {0x5A, reg, value});  // YM3812 write
}

std::vector<uint8_t> VgmWriter::Finish(uint64_t totalSamples, const Gd3Tags& tags) {
  WaitUntil(totalSamples);
  commands_.push_back(0x66);  // end of data
  // English and Japanese names in pairs; the Japanese ones stay empty.
  std::vector<uint8_t> gd3Strings;
  for (const std::string& s : {tags.trackName, std::string(), tags.gameName, std::string(), tags.systemName,
                               std::string(), tags.author, std::string(), tags.date, tags.converter, tags.notes}) {
    AppendUtf16(gd3Strings, s);
  }
  std::vector<uint8_t> file(kHeaderBytes, 0);
  file[0] = 'V';
  file[1] = 'g';
  file[2] = 'm';
  file[3] = ' ';
  file.insert(file.end(), commands_.begin(), commands_.end());
  const uint32_t gd3At = uint32_t(file.size());
  file.insert(file.end(), {'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0});
  PutLe32(file, gd3At + 8, uint32_t(gd3Strings.size()));
  file.insert(file.end(), gd3Strings.begin(), gd3Strings.end());
  PutLe32(file, 0x04, uint32_t(file.size() - 0x04));  // end of file, relative
  PutLe32(file, 0x08, 0x151);                          // version 1.51
  PutLe32(file, 0x14, gd3At - 0x14);                   // GD3 tag, relative
  PutLe32(file, 0x18, uint32_t(totalSamples));         // total samples
  PutLe32(file, 0x34, kHeaderBytes - 0x34);            // commands, relative
  PutLe32(file, 0x50, kYm3812Clock);
  return file;
}

}  // namespace amdtool
