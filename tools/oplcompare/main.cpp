// oplcompare: renders register logs with the chip and prints, per log, how closely the render
// matches the recording made from the same log (identical samples and correlation at the
// best alignment within +-4 samples), how many status reads match, and the log's floor.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/output_file.h"
#include "explain.h"
#include "external_renderer.h"
#include "opl2/compare.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"
#include "reference_set.h"

namespace {

// Turns the command line into one Options, expands the inputs to a list of logs, and for each log
// reads the recording, renders the log with one shared chip or an outside command, and compares
// the two at a lag. That lag then serves the sample dump, the segment figures and the search for a
// first difference. Floors are read before the loop, checked and perhaps raised in memory inside
// it, and written once after it, so an error in the loop leaves floors.txt as it was. Packing and
// unpacking return before any of this.
struct Options {
  std::vector<std::filesystem::path> inputs;
  std::string only;
  bool segments = false;
  int diffs = 0;
  // -1 turns the dump off; 0 is a valid first sample.
  long dumpFrom = -1;
  long dumpCount = 0;
  // Kept apart from lag because 0 is itself a lag that can be forced.
  bool forceLag = false;
  int lag = 0;
  bool raiseFloors = false;
  // -1 explains nothing; 0 or more is the recording sample where the search for a difference
  // begins.
  long explainFrom = -1;
  int window = 64;
  int atLeast = 1;
  std::string renderer;  // a command that renders in the chip's place
};

// Holds no end: a segment runs up to the start of the next one, the last up to the end of the
// recording.
struct Segment {
  size_t start;
  std::string name;
};

// Segment lines of a log header: "#   547   0.011  channel 0 key on".
std::vector<Segment> ReadSegments(const std::string& text) {
  std::vector<Segment> segments;
  std::istringstream in(text);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    // The header ends at the first line without a leading #, an empty line included.
    if (line.rfind("#", 0) != 0) break;
    if (line.find("segments") != std::string::npos) {
      inList = true;
      continue;
    }
    if (!inList) continue;
    std::istringstream fields(line.substr(1));
    size_t start;
    double seconds;
    // The line "#   547   0.011  channel 0 key on" gives start 547, seconds 0.011 (read only to
    // get past it) and the rest as the name. A line that does not begin with two numbers closes
    // the list until another heading opens one.
    if (!(fields >> start >> seconds)) {
      inList = false;
      continue;
    }
    std::string name;
    std::getline(fields, name);
    // For a name of blanks alone find_first_not_of returns npos, and erase then empties the
    // string.
    name.erase(0, name.find_first_not_of(' '));
    segments.push_back({start, name});
  }
  return segments;
}

// Returns the exit code 1, so that a caller can report and leave with a single return statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "oplcompare: %s\n", cli::Printable(message).c_str());
  return 1;
}

// The whole text must be a decimal number: "12" passes, "12x" and "" do not. The value is
// overwritten even when the result is false.
bool ParseInt(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

// Truncates a figure to the digits floors.txt keeps, so that a floor never lies above it.
double FloorOf(double value, double scale) { return std::floor(value * scale) / scale; }

// Prints one row per segment with its figures at the lag of the whole log, then up to diffs
// differing samples of that segment.
void PrintSegments(const std::string& text, const std::vector<int16_t>& recording,
                   const std::vector<int16_t>& render, int lag, int diffs) {
  std::vector<Segment> segments = ReadSegments(text);
  // Gives the samples before the first listed segment a row of their own. Without a list in the
  // header this row covers the whole recording.
  segments.insert(segments.begin(), {0, "(start)"});
  for (size_t s = 0; s < segments.size(); ++s) {
    const size_t begin = segments[s].start;
    const size_t end = s + 1 < segments.size() ? segments[s + 1].start : recording.size();
    const opl2::Agreement seg = opl2::CompareAtLag(recording, render, lag, begin, end);
    // Also the lag this segment would prefer on its own.
    int bestLag = lag;
    double bestSame = seg.identical;
    for (int l = -4; l <= 4; ++l) {
      const opl2::Agreement other = opl2::CompareAtLag(recording, render, l, begin, end);
      // The margin keeps the log's own lag on a tie, so another lag is shown only when it is
      // really better. A forced lag outside -4..4 still takes part as the starting value.
      if (other.identical > bestSame + 1e-9) {
        bestSame = other.identical;
        bestLag = l;
      }
    }
    std::printf("    %8zu %7.2f%% %10.6f  best lag %2d (%6.2f%%)  %s\n", begin,
                100.0 * seg.identical, seg.correlation, bestLag, 100.0 * bestSame,
                segments[s].name.c_str());
    int shown = 0;
    for (size_t i = begin; i < end && shown < diffs; ++i) {
      // Recording sample i belongs to render sample i + lag: at lag 2, sample 100 is held against
      // 102. Beyond either end of the render the value counts as 0, so only a nonzero recording
      // sample is listed there.
      const long j = static_cast<long>(i) + lag;
      const int ours = (j >= 0 && j < static_cast<long>(render.size())) ? render[j] : 0;
      if (ours != recording[i]) {
        std::printf("        sample %zu: recording %d, ours %d\n", i, recording[i], ours);
        ++shown;
      }
    }
  }
}

// --pack and --unpack: IN is the option's value, OUT the value of -o or else the one operand.
int Pack(const cli::Arguments& args, const std::string& in) {
  if (args.Operands().size() > 1) {
    cli::Usage("--pack and --unpack take IN and OUT and nothing else");
  }
  const std::string& out = cli::OutputOperand(args, 0);
  cli::CheckOutputPath(out, args.Force(), {in});
  std::vector<int16_t> samples;
  std::string error;
  // Both options arrive here and make the same two calls; which one was given is not passed on to
  // the reader or the writer.
  if (!opl2ref::ReadRecording(in, samples, error)) return Fail(error);
  if (!opl2ref::WriteRecording(out, samples, error)) return Fail(error);
  cli::SayWritten(args, out,
                  std::to_string(samples.size()) + " samples, " +
                      std::to_string(std::filesystem::file_size(out)) + " bytes");
  return 0;
}

}  // namespace

// The handler behind the tool's table; its result is the exit code. The lines after each
// cli::Usage call rely on that call not returning.
int Compare(const cli::Arguments& args) {
  if (args.Has("--pack") && args.Has("--unpack")) cli::Usage("--pack and --unpack go one at a time");
  if (args.Has("--pack")) return Pack(args, args.Value("--pack"));
  if (args.Has("--unpack")) return Pack(args, args.Value("--unpack"));
  if (args.Has("-o")) cli::Usage("-o is the output of --pack or --unpack; a comparison writes no file");
  Options opt;
  opt.only = args.Value("--only");
  opt.segments = args.Has("--segments");
  opt.raiseFloors = args.Has("--raise-floors");
  if (args.Has("--first")) opt.explainFrom = 0;
  // The 0 set by --first is handed on as the fallback here, so --from wins when both are given.
  opt.explainFrom = long(args.Integer("--from", 0, INT64_MAX, opt.explainFrom));
  opt.window = int(args.Integer("--window", 1, 100000, opt.window));
  opt.atLeast = int(args.Integer("--at-least", 1, 16, opt.atLeast));
  opt.diffs = int(args.Integer("--diffs", 0, INT32_MAX, opt.diffs));
  if (args.Has("--dump")) {
    const std::vector<std::string>& dump = args.Values("--dump");
    long from = 0, count = 0;
    if (!ParseInt(dump[0].c_str(), from) || !ParseInt(dump[1].c_str(), count) || from < 0 || count < 0) {
      cli::Usage("--dump wants two whole numbers FROM COUNT of at least 0");
    }
    opt.dumpFrom = from;
    opt.dumpCount = count;
  }
  if (args.Has("--renderer")) {
    opt.renderer = args.Value("--renderer");
    // Explaining a difference and raising floors both concern the chip's own render, so they are
    // refused together with an outside command.
    for (const char* chipOnly : {"--first", "--from", "--raise-floors"}) {
      if (args.Has(chipOnly)) cli::Usage(std::string(chipOnly) + " needs the chip itself, not --renderer");
    }
  }
  if (args.Has("--lag")) {
    opt.forceLag = true;
    opt.lag = int(args.Integer("--lag", -64, 64, 0));
  }
  for (const std::string& input : args.Operands()) opt.inputs.emplace_back(input);

  const std::filesystem::path referenceDir = opl2ref::DefaultReferenceDir();
  if (opt.inputs.empty()) {
    // The two sets are named beside their parent because the folder scan below does not descend
    // into subfolders.
    opt.inputs = {referenceDir, referenceDir / "set-c", referenceDir / "set-f"};
  }
  std::vector<std::filesystem::path> logs;
  for (const auto& input : opt.inputs) {
    std::error_code ec;
    if (std::filesystem::is_directory(input, ec)) {
      std::vector<std::filesystem::path> inDir;
      for (const auto& entry : std::filesystem::directory_iterator(input, ec)) {
        if (entry.path().extension() == ".log") inDir.push_back(entry.path());
      }
      // When the folder cannot be opened, the iterator starts at its end, the loop is skipped and
      // ec holds the reason.
      if (ec) return Fail("cannot list " + input.string() + ": " + ec.message());
      // Directory order is unspecified, so sorting keeps the output stable. Only the logs within
      // one folder are sorted; the inputs themselves keep their given order.
      std::sort(inDir.begin(), inDir.end());
      logs.insert(logs.end(), inDir.begin(), inDir.end());
    } else if (std::filesystem::is_regular_file(input, ec)) {
      logs.push_back(input);
    } else {
      return Fail(input.string() + ": " + (std::filesystem::exists(input, ec) ? "not a log file or a folder"
                                                                             : cli::ErrnoText(ENOENT)));
    }
  }
  // Matches against the file name without its folder and extension. An empty text is found in
  // every name and drops nothing.
  std::erase_if(logs, [&](const std::filesystem::path& p) {
    return p.stem().string().find(opt.only) == std::string::npos;
  });
  if (logs.empty()) return Fail("no logs to compare");

  // Floors of the reference sets, by the log's path.
  std::vector<opl2ref::Floor> floors;
  std::string error;
  const auto floorsPath = referenceDir / "floors.txt";
  // Unreadable floors matter only when they are to be rewritten. Otherwise the comparison goes on
  // without them, and clear() drops entries that may have been read before the error.
  if (!opl2ref::ReadFloors(floorsPath, floors, error)) {
    if (opt.raiseFloors) return Fail(error);
    floors.clear();
  }
  // The result points into floors, and the loop raises a floor through it, so the vector must not
  // grow or shrink while such a pointer is in use. equivalent() compares the files and not the
  // spelling of their paths, so a relative path or a link to a reference log finds its floor too.
  // A path that cannot be resolved simply does not match.
  auto floorOf = [&](const std::filesystem::path& log) -> opl2ref::Floor* {
    for (auto& f : floors) {
      const auto dir = f.set.empty() ? referenceDir : referenceDir / f.set;
      std::error_code ec;
      if (std::filesystem::equivalent(dir / (f.name + ".log"), log, ec)) return &f;
    }
    return nullptr;
  };

  opl2::Chip chip;
  // allSame and allCount add up samples, so a long log weighs more in the final line than a short
  // one.
  size_t allSame = 0;
  size_t allCount = 0;
  int below = 0;
  int raised = 0;
  std::printf("%-28s %9s %10s %4s %7s %9s  %s\n", "log", "identical", "corr", "lag", "differ",
              "status", "floor");
  for (const auto& logPath : logs) {
    std::string text;
    opl2::RegisterLog log;
    if (!opl2ref::ReadLog(logPath, text, log, error)) return Fail(error);
    // A recording is as long as its log; a second more is left for a recording cut loosely.
    std::vector<int16_t> recording;
    if (!opl2ref::ReadRecording(opl2ref::RecordingOf(logPath), recording, error,
                                log.totalSamples + opl2::kSampleRateHz)) {
      return Fail(error);
    }
    // Filled only by the chip's render; with an outside renderer it stays empty.
    std::vector<opl2::StatusRead> reads;
    std::vector<int16_t> render;
    if (opt.renderer.empty()) {
      render = opl2::RenderRegisterLog(chip, log, &reads);
    } else if (!opl2ref::RenderWithCommand(opt.renderer, logPath, log.totalSamples + opl2::kSampleRateHz,
                                           render, error)) {
      return Fail(error);
    }
    const opl2::Agreement a = opt.forceLag ? opl2::CompareAtLag(recording, render, opt.lag)
                                           : opl2::CompareBestLag(recording, render);
    const std::string name = logPath.stem().string();
    // Turns the share back into a count: 0.999 of 10000 samples leaves 10. Rounding is needed
    // because the floating-point product can fall just short of the whole number.
    const auto differing = static_cast<size_t>(
        std::lround((1.0 - a.identical) * static_cast<double>(recording.size())));
    // A difference in length is reported but does not stop the comparison.
    if (render.size() != recording.size()) {
      std::printf("    %s: render has %zu samples, recording %zu\n", name.c_str(), render.size(),
                  recording.size());
    }

    // Status reads, where the log has them.
    int statusMatches = -1;
    std::string statusText = "-";
    auto statusPath = logPath;
    statusPath.replace_extension(".status");
    std::vector<std::string> statusDiffs;
    // Another renderer gives no status reads; the floors are the chip's.
    if (opt.renderer.empty() && std::filesystem::exists(statusPath)) {
      std::vector<opl2ref::StatusLine> expected;
      if (!opl2ref::ReadStatusFile(statusPath, expected, error)) return Fail(error);
      statusMatches = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        // Reads are paired by position and must agree in the sample and in the top three bits of
        // the status: C6 and C0 match, C0 and 40 do not. An expected read that the render never
        // made counts as a mismatch.
        const bool same = i < reads.size() && reads[i].sample == expected[i].sample &&
                          (reads[i].status & 0xE0) == (expected[i].status & 0xE0);
        statusMatches += same;
        if (!same && i < reads.size() && static_cast<int>(statusDiffs.size()) < opt.diffs) {
          char line[120];
          std::snprintf(line, sizeof line, "    status read %zu at %ju: recording %02X, ours %02X",
                        i, static_cast<uintmax_t>(expected[i].sample), expected[i].status & 0xE0,
                        reads[i].status & 0xE0);
          statusDiffs.push_back(line);
        }
      }
      statusText = std::to_string(statusMatches) + "/" + std::to_string(expected.size());
      // The mark shows that the number of reads differs, which the fraction can hide: 5 expected
      // and 6 made, with the first 5 equal, gives "5/5!".
      if (reads.size() != expected.size()) statusText += "!";
    }

    // "(none)" stands for a log without a floor, "-" for a run where floors do not apply.
    std::string floorText = opt.renderer.empty() ? "(none)" : "-";
    if (opl2ref::Floor* f = opt.renderer.empty() ? floorOf(logPath) : nullptr) {
      // All three figures must hold. The margin absorbs rounding, so that a figure equal to its
      // floor is not taken for a lower one.
      const bool ok = a.identical >= f->identical - 1e-9 && a.correlation >= f->correlation - 1e-9 &&
                      statusMatches >= f->statusMatches;
      char t[80];
      std::snprintf(t, sizeof t, "%.3f%% %.7f%s", 100.0 * f->identical, f->correlation,
                    ok ? "" : "  BELOW");
      floorText = t;
      below += !ok;
      // Figures taken at a forced lag never raise a floor. The check above has already used the
      // old floor, so a log can count as below and still have another of its figures raised.
      if (opt.raiseFloors && !opt.forceLag) {
        // Keeps five decimals of the share: 0.9876543 becomes 0.98765. Against a floor of 0.98765,
        // a new 0.987659 is therefore no gain and does not count as raised.
        const double identical = FloorOf(a.identical, 1e5);
        const double correlation = FloorOf(a.correlation, 1e7);
        if (identical > f->identical + 1e-9 || correlation > f->correlation + 1e-9 ||
            statusMatches > f->statusMatches) {
          // Each figure takes its own maximum, so a gain in one never lowers another.
          f->identical = std::max(f->identical, identical);
          f->correlation = std::max(f->correlation, correlation);
          f->statusMatches = std::max(f->statusMatches, statusMatches);
          ++raised;
        }
      }
    }
    std::printf("%-28s %8.3f%% %10.7f %4d %7zu %9s  %s\n", name.c_str(), 100.0 * a.identical,
                a.correlation, a.lag, differing, statusText.c_str(), floorText.c_str());
    for (const auto& line : statusDiffs) std::printf("%s\n", line.c_str());
    allSame += static_cast<size_t>(std::lround(a.identical * static_cast<double>(recording.size())));
    allCount += recording.size();

    // With FROM 100 and COUNT 3 this prints samples 100, 101 and 102. It stops at the first index
    // outside the recording or, after adding the lag, outside the render. A star marks a pair that
    // differs.
    for (long i = opt.dumpFrom; opt.dumpFrom >= 0 && i < opt.dumpFrom + opt.dumpCount; ++i) {
      const long j = i + a.lag;
      if (i >= static_cast<long>(recording.size()) || j < 0 ||
          j >= static_cast<long>(render.size()))
        break;
      std::printf("    %8ld %7d %7d%s\n", i, recording[i], render[j],
                  recording[i] == render[j] ? "" : "  *");
    }
    if (opt.segments) PrintSegments(text, recording, render, a.lag, opt.diffs);
    if (opt.explainFrom >= 0) {
      const long at =
          opl2ref::FirstDifference(recording, render, a.lag, static_cast<size_t>(opt.explainFrom),
                                   opt.atLeast);
      // Without a difference at or after the chosen sample nothing is printed for this log.
      if (at >= 0) {
        opl2ref::ExplainOptions eo;
        eo.window = opt.window;
        opl2ref::ExplainDifference(stdout, log, recording, render, a.lag, at, eo);
      }
    }
  }
  // The total appears only for several logs, and the test of allCount keeps empty recordings from
  // causing a division by zero.
  if (allCount > 0 && logs.size() > 1) {
    std::printf("all, by samples: %.3f%%\n", 100.0 * static_cast<double>(allSame) / allCount);
  }
  if (opt.raiseFloors) {
    // The file is rewritten only if at least one floor rose; the count is printed even when it is
    // 0.
    if (raised > 0 && !opl2ref::WriteFloors(floorsPath, floors, error)) return Fail(error);
    std::printf("%d floor%s raised in %s\n", raised, raised == 1 ? "" : "s", floorsPath.c_str());
  }
  // Gives the shell a failing exit code although every log was processed. Raising floors in the
  // same run does not cancel it.
  if (below > 0) {
    std::printf("%d log%s below the floor\n", below, below == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

// Holds only the table that describes the tool: a single command without a name, whose handler is
// Compare. An option's second field names its values: empty for a plain switch, and two words for
// --dump, which Compare reads as dump[0] and dump[1]. An option added here takes effect only once
// Compare asks for it by the same spelling.
int main(int argc, char** argv) {
  const cli::Tool tool{
      "oplcompare",
      "",
      {{"",
        "",
        "[LOG|DIR...] [OPTIONS]\n--pack IN.raw -o OUT.rec [--force] [--verbose]\n"
        "--unpack IN.rec -o OUT.raw [--force] [--verbose]",
        "Renders chip register logs and compares each render with the recording next to its\n"
        "log (NAME.rec, or NAME.raw). A DIR stands for every .log in it. Without LOG or DIR:\n"
        "every reference set (tests/opl2/reference of the source tree, its set-c and set-f; of\n"
        "the package flameshow-opl2-kit, the installed copy of them).\n"
        "\n"
        "With --renderer it measures another emulator the same way (a conformance kit): each\n"
        "log goes to the command's standard input, its standard output is the render.\n"
        "\n"
        "With --pack or --unpack it converts a recording instead; OUT may also follow IN\n"
        "without -o.\n",
        {"[LOG|DIR...]"},
        {{"--only", "TEXT", "only the logs whose name contains TEXT"},
         {"--lag", "L", "compare at lag L (-64..64) instead of the best one within +-4"},
         {"--segments", "", "figures per segment of the log's header and the lag it prefers"},
         {"--diffs", "N", "with --segments: the first N differing samples of each segment; and the differing "
                          "status reads"},
         {"--dump", "FROM COUNT", "samples FROM .. FROM+COUNT-1 of the recording and the render"},
         {"--first", "", "for a log that differs: its first differing sample, the writes around it, the slots "
                         "sounding there, and which one change (a write earlier, later or left out, a slot a "
                         "sample off or silent) would make the samples after it match"},
         {"--from", "SAMPLE", "the same for the first difference at or after recording SAMPLE"},
         {"--window", "N", "samples after the difference that a change must match (64)"},
         {"--at-least", "N", "with --first/--from: skip differences with fewer than N differing samples among "
                             "the 16 from there (1)"},
         {"--renderer", "COMMAND", "render each log with COMMAND instead of the chip: a shell command that reads "
                                   "the log on standard input and writes signed 16-bit little-endian samples at "
                                   "49716 Hz on standard output (no status reads, no floors)"},
         {"--raise-floors", "", "rewrite floors.txt with the better of its figures and today's (only for logs "
                                "of the reference sets)"},
         {"--pack", "IN", "write the samples of recording IN (.raw or .rec) to OUT"},
         {"--unpack", "IN", "the same (OUT.raw: plain signed 16-bit little-endian)"},
         {"-o", "OUT", "with --pack or --unpack: the file to write"},
         {"--force", "", "with --pack or --unpack: replace OUT if it exists"},
         cli::kVerboseOption},
        "0 done, 1 a log below its floor in floors.txt or a file that cannot be read or written, "
        "2 a usage mistake",
        Compare}},
      ""};
  return cli::Main(tool, argc, argv);
}
