// The command line every tool of the project shares: options and operands read from a
// table, --help and --version, one way of saying what went wrong, and the exit codes.
//
//   --help (or -h), anywhere, also after a subcommand: the help text on stdout, exit 0
//   --version: "TOOL VERSION" on stdout, exit 0
//   a usage mistake: "TOOL: what is wrong" and a hint to --help on stderr, exit 2
//   a failure while working: "TOOL: FILE: reason" on stderr, exit 1
//
// A tool describes its commands (or its one command) in a Tool table and hands main() to
// Main, which parses, prints help and messages, runs the command and checks that standard
// output took everything written to it.
#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // something failed while working (a file, the disk, a device)
constexpr int kExitUsage = 2;    // the command line is wrong; nothing was done

// Thrown to end the command with a usage mistake: "TOOL: message", the hint, exit code 2.
struct UsageError {
  std::string message;
};
// Thrown to end the command with a failure: "TOOL: message", exit code 1. The message is
// "FILE: reason" wherever a file is concerned.
struct Failure {
  std::string message;
};

[[noreturn]] void Usage(std::string message);
[[noreturn]] void Fail(const std::string& file, const std::string& reason);
// The reason is the system's text for `error` (an errno value), e.g. "No space left on device".
[[noreturn]] void FailWithErrno(const std::string& file, int error);
std::string ErrnoText(int error);

// `text` made fit to be one line of a message, whatever bytes of a file or a file name it
// quotes: control characters written as escapes (\n, \t, \x1b, ...) and every quoted piece
// ('...' or "...") longer than kLongestQuote bytes cut to that, with "..." after it. Main
// prints every message through it.
constexpr size_t kLongestQuote = 200;
std::string Printable(std::string_view text);

// Writes "TOOL: message" (Printable) to standard error, for notes beside the result; the
// tool is the one Main runs.
void Say(std::string_view message);

// Runs `work` on `file` (reading, decoding or writing it): running out of memory there is a
// failure that names the file, "FILE: out of memory".
template <typename Work>
auto ForFile(const std::string& file, Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw Failure{file + ": out of memory"};
  }
}

struct Option {
  std::string_view name;   // "-o", "--loops"
  std::string_view value;  // its value's placeholder ("OUT.wav", "N"); empty for a flag;
                           // two words ("FROM COUNT") take two values
  std::string_view help;   // one line
  bool repeatable = false;
};

class Arguments;

struct Command {
  std::string_view name;      // the subcommand; empty for a tool without subcommands
  std::string_view summary;   // one line in the tool's list of commands
  std::string_view synopsis;  // the usage line after "TOOL [COMMAND] " (lines: several)
  // The help text's paragraphs (separated by empty lines), wrapped at 79 columns; one whose
  // lines begin with blanks is printed as it stands.
  std::string_view description;
  // The arguments that are no options, in order: "FILE" is required, "[FILE]" optional,
  // a last one with "..." ("FILE...", "[FILE...]") takes any number.
  std::vector<std::string_view> operands;
  std::vector<Option> options;  // --help and --version come with every command
  std::string_view exitCodes;   // e.g. "0 done, 1 a file cannot be read or written, 2 a usage mistake"
  int (*run)(const Arguments&) = nullptr;
};

struct Tool {
  std::string_view name;
  std::string_view description;  // for the help of a tool with subcommands
  std::vector<Command> commands;
  std::string_view exitCodes;    // the same
};

// The parsed command line of one command.
class Arguments {
 public:
  const Tool& tool() const { return *tool_; }
  const Command& command() const { return *command_; }
  const std::vector<std::string>& Operands() const { return operands_; }
  // The i-th operand, or "" when it was not given.
  const std::string& Operand(size_t i) const;
  bool Has(std::string_view option) const;
  // The value of an option (the last one of a repeatable option), "" when not given.
  const std::string& Value(std::string_view option) const;
  // Every value of an option, in the order given.
  const std::vector<std::string>& Values(std::string_view option) const;
  // The value as a whole number or a decimal number within [min, max]; a usage mistake
  // otherwise. `fallback` when the option is not given.
  int64_t Integer(std::string_view option, int64_t min, int64_t max, int64_t fallback) const;
  double Real(std::string_view option, double min, double max, double fallback) const;
  bool Force() const { return Has("--force"); }

 private:
  friend class Parser;
  const Tool* tool_ = nullptr;
  const Command* command_ = nullptr;
  std::vector<std::string> operands_;
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// ---- Writers ---------------------------------------------------------------------------
// Every command that writes a file takes it as -o OUT (some also as an operand, the older
// form) and says nothing when it succeeds; with --verbose it says one line per file it has put
// in place, "FILE: what it holds", on standard error.
inline constexpr Option kVerboseOption{"--verbose", "", "say what was written: one line per file"};
// The file to write: the value of -o, or else the operand `operand`; a usage mistake when
// both or neither are given.
const std::string& OutputOperand(const Arguments& args, size_t operand);
// "FILE: what" (Printable) on standard error if the command was given --verbose.
void SayWritten(const Arguments& args, const std::string& file, std::string_view what);

// Parses argv[1..] for `tool`, runs the command and gives the exit code.
int Main(const Tool& tool, int argc, char** argv);

// The same parsing without running anything: the command named by args[0] (for a tool with
// subcommands) and its arguments. Throws UsageError. For tests and tools that run themselves.
Arguments Parse(const Tool& tool, const std::vector<std::string>& args);

// The help text of the tool (command null: the tool's own, listing its commands).
std::string HelpText(const Tool& tool, const Command* command);
// "TOOL VERSION"
std::string VersionText(const Tool& tool);

// Writes to standard output at once; a failure that says why (standard output: reason).
void WriteStandardOutput(const void* data, size_t size);

// Flushes and closes standard output; on a write error says "TOOL: standard output: reason"
// and gives kExitFailure, unless `code` reports a failure already; else gives `code`.
int FinishStandardOutput(std::string_view tool, int code);

}  // namespace cli
