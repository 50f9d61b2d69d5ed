// gfxbuild: builds the show's pictures from their text sources.
//
//   gfxbuild sprite LEGEND SOURCE OUT.PCX    a sprite from a text pixel map
//   gfxbuild scene LEGEND SCRIPT OUT.PCX     the background from its drawing script
//   gfxbuild sheet OUT.png PICTURE.PCX...    the pictures enlarged on one contact sheet
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "pc/default_palette.h"
#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"
#include "pcxfile/show_colours.h"
#include "pixel_map.h"
#include "scene_script.h"
#include "sheet.h"

namespace {

// Text sources: a pixel map of 4000 x 4000 characters fits.
constexpr cli::InputLimit kSourceLimit{16u << 20, "a picture source"};
// Sheet applies this to each picture by itself, not to their sum.
constexpr cli::InputLimit kPictureLimit{pcxfile::kLargestFileBytes, "a PCX file of up to 16384 x 16384"};

// Turns the message ParseLegend returns into a thrown failure, so Sprite and Scene can use the
// result without a check of their own.
Legend ReadLegend(const std::string& path) {
  return cli::ForFile(path, [&] {
    Legend legend;
    const std::string error = ParseLegend(cli::ReadInputText(path, kSourceLimit), path, &legend);
    // The message already names the file and line, so it is thrown as it stands.
    if (!error.empty()) throw cli::Failure{error};
    return legend;
  });
}

// The last step of both Sprite and Scene. The whole file is encoded in memory before the output is
// written, so a picture that cannot be encoded leaves an existing output as it was.
void WritePicture(const PixelMap& map, const std::string& outPath, bool replace) {
  pcxfile::Picture picture;
  picture.width = map.width;
  picture.height = map.height;
  // The legend's colour numbers go into the file unchanged; the palette set below gives them their
  // colours.
  picture.pixels = map.pixels;
  picture.palette = pcxfile::ShowFilePalette(pc::BiosDefaultPalette());
  picture.hasPalette = true;
  cli::ForFile(outPath, [&] {
    const std::vector<uint8_t> bytes = pcxfile::EncodePcx(picture);
    // EncodePcx has no message to return: an empty result is its sign of failure.
    if (bytes.empty()) {
      cli::Fail(outPath,
                "cannot encode a " + std::to_string(map.width) + " x " + std::to_string(map.height) + " picture");
    }
    cli::WriteWholeFile(outPath, bytes.data(), bytes.size(), replace);
  });
}

// The show's sprite slots take at most 320 x 200 and 65535 pixels, and always drop the last
// column: a picture that paints there would lose it.
std::string CheckSprite(const PixelMap& map, const std::string& source) {
  // The sides are tested before they are multiplied, so a huge picture is refused without
  // computing its product. At both limits 320 x 200 gives 64000, so the pixel limit matters only
  // if a side limit is raised.
  if (map.width < 2 || map.width > 320 || map.height > 200 || map.width * map.height > 65535) {
    return source + ": a sprite must be 2..320 wide, at most 200 high and at most 65535 pixels, not " +
           std::to_string(map.width) + " x " + std::to_string(map.height);
  }
  for (int r = 0; r < map.height; ++r) {
    // Rows lie one after another: in a map 5 wide, the last pixel of row index 2 is at 2 * 5 + 4 =
    // 14. The message counts picture rows from 1, not lines of the source file.
    if (map.pixels[size_t(r * map.width + map.width - 1)] != pcxfile::kTransparentIndex) {
      return source + ": row " + std::to_string(r + 1) + " paints the last column, which the show leaves out";
    }
  }
  return "";
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The output path is checked before any source is read, and the file is written only once the map
// has passed both the parser and CheckSprite.
int Sprite(const cli::Arguments& args) {
  const std::string &legendPath = args.Operand(0), &source = args.Operand(1), &out = cli::OutputOperand(args, 2);
  cli::CheckOutputPath(out, args.Force(), {legendPath, source});
  const Legend legend = ReadLegend(legendPath);
  PixelMap map;
  std::string error =
      cli::ForFile(source, [&] { return ParsePixelMap(cli::ReadInputText(source, kSourceLimit), source, legend, &map); });
  // Only a map that parsed is checked, so a parser's message is never replaced by one about a
  // half-filled map.
  if (error.empty()) error = CheckSprite(map, source);
  if (!error.empty()) throw cli::Failure{error};
  WritePicture(map, out, args.Force());
  cli::SayWritten(args, out, Size(map.width, map.height));
  return cli::kExitOk;
}

// Runs like Sprite, but without the sprite limits: RunSceneScript itself refuses a canvas that is
// not painted all over. The stamps it loads are read while the script runs.
int Scene(const cli::Arguments& args) {
  const std::string &legendPath = args.Operand(0), &script = args.Operand(1), &out = cli::OutputOperand(args, 2);
  cli::CheckOutputPath(out, args.Force(), {legendPath, script});
  const Legend legend = ReadLegend(legendPath);
  // For "art/back.txt" the folder is "art", and a stamp "tree.txt" becomes "art/tree.txt". A
  // script named without a folder gives an empty path, which leaves the stamp's name as it is.
  const std::filesystem::path folder = std::filesystem::path(script).parent_path();
  // Stamp files are found beside the script; they are inputs as well, which the output may
  // not replace.
  const StampLoader stamp = [&](const std::string& file, const Legend& l, PixelMap* map) {
    const std::string path = (folder / file).string();
    // Stamp names are known only once the script asks for them, so this check cannot join the one
    // above. It stands outside the try: a refusal leaves as an exception and does not become a
    // stamp's message.
    cli::CheckOutputPath(out, args.Force(), {path});
    // A StampLoader reports by its return value, so a file that cannot be read, which throws, is
    // turned into a message just like a mistake in the map.
    try {
      return cli::ForFile(path, [&] { return ParsePixelMap(cli::ReadInputText(path, kSourceLimit), path, l, map); });
    } catch (const cli::Failure& failure) {
      return failure.message;
    }
  };
  PixelMap map;
  const std::string error = cli::ForFile(
      script, [&] { return RunSceneScript(cli::ReadInputText(script, kSourceLimit), script, legend, stamp, &map); });
  if (!error.empty()) throw cli::Failure{error};
  WritePicture(map, out, args.Force());
  cli::SayWritten(args, out, Size(map.width, map.height));
  return cli::kExitOk;
}

// Decodes every picture and builds the sheet in memory before opening the output, so a bad input
// or a sheet that is too large is found while an existing file is still untouched.
int Sheet(const cli::Arguments& args) {
  // With -o every operand is a picture; without it the first is the sheet.
  const std::string& out = args.Has("-o") ? args.Value("-o") : cli::OutputOperand(args, 0);
  // For "OUT.png A.PCX B.PCX" the first operand is skipped and two paths remain; with -o none is
  // skipped.
  const std::vector<std::string> paths(args.Operands().begin() + (args.Has("-o") ? 0 : 1), args.Operands().end());
  // A sheet of nothing is a mistaken command line (a forgotten wildcard that matched nothing),
  // not an empty picture to write.
  if (paths.empty()) cli::Usage("no pictures: give at least one PICTURE.PCX");
  cli::CheckOutputPath(out, args.Force(), paths);
  std::vector<pcxfile::Picture> pictures;
  for (const std::string& path : paths) {
    cli::ForFile(path, [&] {
      pcxfile::Picture picture;
      const std::string error = pcxfile::DecodePcx(cli::ReadInputFile(path, kPictureLimit), &picture);
      if (!error.empty()) cli::Fail(path, error);
      // Appended in command-line order, which is the order MakeSheet shows them in.
      pictures.push_back(std::move(picture));
    });
  }
  cli::ForFile(out, [&] {
    pcxfile::RgbaImage sheet;
    std::string error = MakeSheet(pictures, &sheet);
    if (!error.empty()) cli::Fail(out, error);
    cli::OutputFile file;
    file.Open(out, args.Force());
    error = pcxfile::WriteRgbaPng(file.Stream(), sheet);
    if (!error.empty()) cli::Fail(out, error);
    // Reached only when the PNG was written without an error; a failure above leaves the block
    // with the file uncommitted.
    file.Commit();
    cli::SayWritten(args, out,
                    Size(sheet.width, sheet.height) + ", " + std::to_string(pictures.size()) +
                        (pictures.size() == 1 ? " picture" : " pictures"));
  });
  return cli::kExitOk;
}

}  // namespace

// The table ties each command name to its help, operands, options and the function that runs it.
// Those functions return only kExitOk: their failures leave as exceptions, so other exit codes are
// decided outside them.
int main(int argc, char** argv) {
  const cli::Option force{"--force", "", "replace the output if it exists"};
  // Sheet asks for this option by the same text, "-o", so the two must change together.
  const cli::Option output{"-o", "OUT", "the file to write"};
  const cli::Tool tool{
      "gfxbuild",
      "Builds the show's pictures from text sources: a colour legend (one character per\n"
      "colour of the VGA default palette, entries 1..127, '-' for transparent), sprite pixel\n"
      "maps drawn with its characters, and the drawing script of the background. The PCX\n"
      "files are version 5, run-length encoded, with the VGA default palette as their\n"
      "256-colour palette and colour 255 as transparent. Sources may have at most 16 MiB.\n",
      {{"sprite", "a sprite from a text pixel map", "LEGEND SOURCE -o OUT.PCX [--force] [--verbose]",
        "Draws the pixel map SOURCE with the colours of LEGEND into a sprite: 2..320 wide, at\n"
        "most 200 high and 65535 pixels, its last column transparent (the show leaves it out).\n"
        "OUT.PCX may also follow SOURCE without -o.\n",
        {"LEGEND", "SOURCE", "[OUT.PCX]"},
        {output, force, cli::kVerboseOption},
        "",
        Sprite},
       {"scene", "the background from its drawing script", "LEGEND SCRIPT -o OUT.PCX [--force] [--verbose]",
        "Runs the drawing script SCRIPT (assets/gfx/README.md describes its commands; stamped\n"
        "pixel maps are found beside it) and writes the canvas, which must be painted all over.\n"
        "Coordinates lie within -65536..65536; what falls outside the canvas is left out.\n"
        "OUT.PCX may also follow SCRIPT without -o.\n",
        {"LEGEND", "SCRIPT", "[OUT.PCX]"},
        {output, force, cli::kVerboseOption},
        "",
        Scene},
       {"sheet", "the pictures enlarged on one contact sheet", "-o OUT.png PICTURE.PCX... [--force] [--verbose]",
        "Shows the pictures four times enlarged on a grey checker board, in the order given, as\n"
        "one PNG of at most 2^26 pixels. Without -o the first argument is OUT.png.\n",
        {"PICTURE.PCX..."},
        {output, force, cli::kVerboseOption},
        "",
        Sheet}},
      "0 done, 1 a source that cannot be read or has a mistake, or an output that cannot be written, "
      "2 a usage mistake"};
  return cli::Main(tool, argc, argv);
}
