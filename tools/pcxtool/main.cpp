// pcxtool: shows the header of a 256-colour PCX file, converts it to PNG, and makes a show
// picture from a PNG, so that anyone can look at the show's pictures or replace them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "pc/default_palette.h"
#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"
#include "pcxfile/show_colours.h"
#include "render/palette.h"

namespace {

// Offers three commands around 256-colour pictures: describe one, export it to PNG, and build one
// from a PNG. Info and ToPng both start with LoadPicture, which refuses an unreadable file before
// any output is made. FromPng decodes to RGBA pixels and leaves it to WriteShowPicture to turn
// them into palette indexes and encode the result. All three treat kTransparentIndex as
// see-through rather than as a colour, unless ToPng is told otherwise. Errors come back from the
// picture functions as strings, empty on success, and are passed to cli::Fail.
constexpr cli::InputLimit kPcxLimit{pcxfile::kLargestFileBytes, "a PCX file of up to 16384 x 16384"};
// A PNG of the largest picture, stored without compression, with room for its chunks.
constexpr cli::InputLimit kPngLimit{uint64_t(pcxfile::kLargestPngSide) * pcxfile::kLargestPngSide * 8 + (1u << 20),
                                    "a PNG file of up to 16384 x 16384"};

// The file and its picture, or a failure saying why it is not a picture pcxtool reads.
pcxfile::Picture LoadPicture(const std::string& path, std::vector<uint8_t>* bytes) {
  // The raw bytes go to the caller beside the decoded picture, because Info also needs the header
  // and the file size.
  return cli::ForFile(path, [&] {
    *bytes = cli::ReadInputFile(path, kPcxLimit);
    pcxfile::Picture picture;
    const std::string error = pcxfile::DecodePcx(*bytes, &picture);
    if (!error.empty()) cli::Fail(path, error);
    return picture;
  });
}

int Info(const cli::Arguments& args) {
  const std::string& path = args.Operand(0);
  std::vector<uint8_t> bytes;
  // Nothing is said about a file before it is known to be a picture pcxtool reads.
  const pcxfile::Picture picture = LoadPicture(path, &bytes);
  std::printf("file:            %s (%zu bytes)\n", cli::Printable(path).c_str(), bytes.size());
  // A span of fixed size does not check the length itself, so this line must stay behind
  // LoadPicture, and DecodePcx must go on refusing files shorter than 128 bytes.
  const pcxfile::PcxFileHeader h = pcxfile::ParseHeader(std::span<const uint8_t, 128>(bytes.data(), 128));
  std::printf("manufacturer:    %d%s\n", h.manufacturer, h.manufacturer == 10 ? " (PCX)" : " (not PCX)");
  std::printf("version:         %d\n", h.version);
  std::printf("encoding:        %d%s\n", h.encoding, h.encoding == 1 ? " (run-length)" : "");
  std::printf("bits per pixel:  %d\n", h.bitsPerPixel);
  std::printf("planes:          %d\n", h.planes);
  std::printf("kind:            %s\n", pcxfile::DescribeKind(h).c_str());
  std::printf("window:          (%d, %d) to (%d, %d), %d x %d\n", h.xmin, h.ymin, h.xmax, h.ymax,
              pcxfile::HeaderWidth(h), pcxfile::HeaderHeight(h));
  std::printf("bytes per line:  %u\n", h.bytesPerLine);
  std::printf("resolution:      %u x %u dpi\n", h.horizontalDpi, h.verticalDpi);
  std::printf("palette type:    %u\n", h.paletteType);
  std::printf("screen size:     %u x %u\n", h.screenWidth, h.screenHeight);
  const bool block = pcxfile::HasPaletteBlock(h, bytes.size(), bytes);
  std::printf("palette block:   %s\n", block ? "present (256 colours at the end of the file)" : "none");
  // What the show makes of the colours: each file colour becomes the nearest entry of the
  // VGA default palette among 1..254; entries 128..254 then turn into fire colours.
  std::memcpy(MasterPalette, pc::BiosDefaultPalette().data(), 768);
  size_t counts[256] = {};
  for (uint8_t v : picture.pixels) ++counts[v];
  int used = 0;
  size_t transparent = counts[pcxfile::kTransparentIndex], fire = 0;
  std::set<int> fireColours;
  for (int v = 0; v < 256; ++v) {
    // Only colours that occur in the pixels count; a palette entry no pixel uses is neither
    // reported nor mapped.
    if (counts[v] == 0) continue;
    ++used;
    // Colour 255 counts as used, but it is skipped before the mapping because its palette entry is
    // not shown as a colour.
    if (v == pcxfile::kTransparentIndex) continue;
    // The file's components have 8 bits and the VGA palette's have 6, so the two low bits are
    // dropped: 255 becomes 63 and 170 becomes 42.
    const uint8_t mapped = NearestColour(picture.palette[3 * v] >> 2, picture.palette[3 * v + 1] >> 2,
                                         picture.palette[3 * v + 2] >> 2);
    // Pixels and distinct file colours are tallied separately. Several file colours may land on
    // the same entry, and each still counts on its own.
    if (mapped >= 128) {
      fire += counts[v];
      fireColours.insert(v);
    }
  }
  std::printf("colours used:    %d\n", used);
  std::printf("transparent:     %zu pixels of colour 255\n", transparent);
  // Tested first, because without a palette block the fire figures from the loop say nothing about
  // the show.
  if (!block) std::printf("in the show:     no palette block, the show cannot map this picture's colours\n");
  else if (fire == 0) std::printf("in the show:     every colour keeps its look\n");
  else {
    std::printf("in the show:     %zu pixels of %zu colours would turn into fire colours (frompng avoids that)\n",
                fire, fireColours.size());
  }
  // Size is only a remark: the command still ends with kExitOk, since pcxtool handles pictures far
  // larger than a sprite.
  if (picture.width > 320 || picture.height > 200 || size_t(picture.width) * size_t(picture.height) > 65535) {
    std::printf("note:            larger than a show sprite (at most 320 x 200 and 65535 pixels)\n");
  }
  return cli::kExitOk;
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

int ToPng(const cli::Arguments& args) {
  const std::string& in = args.Operand(0);
  const std::string& out = cli::OutputOperand(args, 1);
  // Checked before the picture is loaded, so an unusable output path is reported without decoding
  // anything.
  cli::CheckOutputPath(out, args.Force(), {in});
  std::vector<uint8_t> bytes;
  const pcxfile::Picture picture = LoadPicture(in, &bytes);
  // Only a notice; the export goes on with the palette that DecodePcx left in the picture.
  if (!picture.hasPalette) {
    cli::Say(in + " has no palette block; writing its colours as shades of grey");
  }
  // From here on failures concern the output, so they are tied to `out`, while LoadPicture ties
  // its own to the input.
  cli::ForFile(out, [&] {
    cli::OutputFile file;
    file.Open(out, args.Force());
    // The last argument is the index to make transparent, and -1 stands for none, so --opaque
    // keeps the pixels of colour 255 visible.
    const std::string error = pcxfile::WriteIndexedPng(file.Stream(), picture.width, picture.height, picture.pixels,
                                                       picture.palette,
                                                       args.Has("--opaque") ? -1 : pcxfile::kTransparentIndex);
    if (!error.empty()) cli::Fail(out, error);
    // Reached only when the PNG was written without an error, so a failed export is not committed.
    file.Commit();
  });
  cli::SayWritten(args, out, Size(picture.width, picture.height) + ", a palette PNG");
  return cli::kExitOk;
}

// Reads three pairs of digits, so "FF8000" gives 255, 128, 0. On false some components may already
// be set, so the caller must not use them.
bool ParseHexColour(const std::string& s, uint8_t rgb[3]) {
  if (s.size() != 6) return false;
  for (int i = 0; i < 3; ++i) {
    unsigned v = 0;
    if (std::sscanf(s.substr(size_t(2 * i), 2).c_str(), "%2x", &v) != 1) return false;
    rgb[i] = uint8_t(v);
  }
  // sscanf alone is too lenient: it skips a leading blank, takes a sign, and reads "1g" as 1. This
  // test of the whole string refuses such input.
  return s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Writes the show picture of `image` into `out`: every colour the nearest that stays itself in
// the show, transparent what is (nearly) clear or of the colour `key`.
int WriteShowPicture(const pcxfile::RgbaImage& image, const uint8_t* key, const std::string& out,
                     const cli::Arguments& args) {
  pcxfile::Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  // This palette is both stored in the file and searched for each pixel's match, so the indexes
  // chosen below fit what is written.
  picture.palette = pcxfile::ShowFilePalette(pc::BiosDefaultPalette());
  picture.hasPalette = true;
  // Each side is widened before multiplying, so the product is not computed in int.
  picture.pixels.resize(size_t(image.width) * size_t(image.height));
  size_t changed = 0;
  // Pictures repeat few colours: remember each colour's answer.
  std::unordered_map<uint32_t, uint8_t> known;
  for (size_t p = 0; p < picture.pixels.size(); ++p) {
    const uint8_t* q = &image.rgba[4 * p];
    // Alpha 127 is transparent and 128 is not. Above that threshold alpha has no further effect:
    // the colour is taken as it is, without blending. `key` is null when no colour was named, so
    // it must be tested before it is read.
    if (q[3] < 128 || (key && q[0] == key[0] && q[1] == key[1] && q[2] == key[2])) {
      picture.pixels[p] = pcxfile::kTransparentIndex;
      continue;
    }
    // Packs the colour as 0xRRGGBB. Alpha is left out because it does not influence the match, so
    // pixels that differ only in alpha share one entry.
    const uint32_t colour = (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
    auto found = known.find(colour);
    if (found == known.end()) {
      // The palette is searched once per distinct colour. emplace returns the position of the new
      // entry first, so `found` is valid on both paths.
      found = known.emplace(colour, pcxfile::NearestShowColour(picture.palette, q[0], q[1], q[2])).first;
    }
    const uint8_t index = found->second;
    picture.pixels[p] = index;
    const uint8_t* e = &picture.palette[3 * index];
    // Counts pixels, not colours, whose exact RGB value is not in the palette. Transparent pixels
    // have left the loop body earlier and are not included.
    if (e[0] != q[0] || e[1] != q[1] || e[2] != q[2]) ++changed;
  }
  const std::vector<uint8_t> file = pcxfile::EncodePcx(picture);
  cli::WriteWholeFile(out, file.data(), file.size(), args.Force());
  // Said only after the file has been written, so a failed write is not preceded by remarks about
  // its colours.
  if (changed > 0) {
    cli::Say(std::to_string(changed) + " pixels were not show colours and took the nearest one");
  }
  cli::SayWritten(args, out, Size(image.width, image.height) + ", a show picture");
  return cli::kExitOk;
}

int FromPng(const cli::Arguments& args) {
  const std::string& in = args.Operand(0);
  const std::string& out = cli::OutputOperand(args, 1);
  uint8_t keyColour[3];
  // `key` stays null without --transparent, and keyColour is then never read. When set, it points
  // into this function's array, which therefore has to live until WriteShowPicture returns.
  const uint8_t* key = nullptr;
  if (args.Has("--transparent")) {
    if (!ParseHexColour(args.Value("--transparent"), keyColour)) {
      cli::Usage("--transparent takes a colour as RRGGBB, not '" + args.Value("--transparent") + "'");
    }
    key = keyColour;
  }
  cli::CheckOutputPath(out, args.Force(), {in});
  pcxfile::RgbaImage image;
  cli::ForFile(in, [&] {
    // The unique_ptr closes the stream on each way out of the lambda, including an exception, so
    // the PNG is closed before the show picture is built.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(cli::OpenInputStream(in, kPngLimit), std::fclose);
    const std::string error = pcxfile::ReadPng(stream.get(), &image);
    if (!error.empty()) cli::Fail(in, error);
  });
  // The picture's own buffers, as large as the PNG's, count against it too.
  return cli::ForFile(in, [&] { return WriteShowPicture(image, key, out, args); });
}


}  // namespace

// Binds each command name to its function. The operands in square brackets are the optional ones,
// which is why ToPng and FromPng fetch their output path through cli::OutputOperand instead of
// args.Operand.
int main(int argc, char** argv) {
  const cli::Tool tool{
      "pcxtool",
      "Looks at, exports and replaces the show's pictures: any 256-colour PCX file (1 plane of\n"
      "8 bits) up to 16384 x 16384, also files of other programs; other kinds are refused.\n",
      {{"info", "header fields, palette block and how the show sees the colours",
        "FILE.PCX",
        "Prints the header fields, the picture window, whether the file has a 256-colour\n"
        "palette block, and how the show would see its colours. A file that is not a picture\n"
        "pcxtool reads is refused before anything is printed.\n",
        {"FILE.PCX"},
        {},
        "0 done, 1 a file that cannot be read or is not a 256-colour PCX picture, 2 a usage mistake",
        Info},
       {"topng", "writes the picture as a palette PNG", "FILE.PCX -o OUT.png [--opaque] [--force] [--verbose]",
        "Writes the picture as a palette PNG; colour 255 is transparent, as the show reads it,\n"
        "unless --opaque is given. A file without palette block is written in shades of grey.\n"
        "OUT.png may also follow FILE.PCX without -o.\n",
        {"FILE.PCX", "[OUT.png]"},
        {{"-o", "OUT.png", "the file to write"},
         {"--opaque", "", "keep colour 255 opaque"},
         {"--force", "", "replace OUT.png if it exists"},
         cli::kVerboseOption},
        "0 done, 1 a file that cannot be read or written, or is not a 256-colour PCX picture, 2 a usage mistake",
        ToPng},
       {"frompng", "makes a show picture from a PNG",
        "IN.png -o OUT.PCX [--transparent RRGGBB] [--force] [--verbose]",
        "Makes a picture for the show: every colour becomes the nearest of the 127 colours that\n"
        "stay what they are in the show (entries 1..127 of the VGA default palette); pixels with\n"
        "alpha below 128, and with --transparent those of the colour RRGGBB (hexadecimal),\n"
        "become the transparent colour 255. The file is version 5, run-length encoded, with a\n"
        "256-colour palette block. IN.png may be up to 16384 x 16384. OUT.PCX may also follow\n"
        "IN.png without -o.\n",
        {"IN.png", "[OUT.PCX]"},
        {{"-o", "OUT.PCX", "the file to write"},
         {"--transparent", "RRGGBB", "pixels of this colour become transparent"},
         {"--force", "", "replace OUT.PCX if it exists"},
         cli::kVerboseOption},
        "0 done, 1 a file that cannot be read or written, or is not a PNG picture pcxtool reads, 2 a usage mistake",
        FromPng}},
      "0 done, 1 a file that cannot be read or written, or is not a picture pcxtool reads, 2 a usage mistake"};
  return cli::Main(tool, argc, argv);
}
