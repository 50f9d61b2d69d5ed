// The command line every tool shares.
#include "cli/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cli/output_file.h"
#include "version/version.h"

namespace cli {

namespace {

// Checks a command line against a Tool table, runs the command it names and turns the outcome into
// an exit code. Main looks for help and version requests first, then Parse picks the command and
// Parser::Run sorts the words into options and operands. Mistakes and failures are thrown as
// UsageError or Failure and caught in Main, which prints them through Printable. HelpText is built
// from the same table that drives the parsing. Main returns through FinishStandardOutput, which
// closes stdout, so nothing can be written there afterwards.
constexpr size_t kWidth = 79;  // help text lines
constexpr size_t kOptionColumn = 22;

const Option kHelpOption{"--help", "", "show this help and exit"};
const Option kVersionOption{"--version", "", "show the version and exit"};

bool IsHelp(std::string_view a) { return a == "--help" || a == "-h"; }
bool IsVersion(std::string_view a) { return a == "--version"; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The number of words an option consumes, read from its placeholder: "" gives 0, "N" gives 1,
// "FROM COUNT" gives 2. It counts blanks, so the placeholder's words must be separated by exactly
// one.
size_t ValueCount(const Option& option) {
  if (option.value.empty()) return 0;
  size_t words = 1;
  for (char c : option.value) words += c == ' ';
  return words;
}

bool IsOptional(std::string_view operand) { return !operand.empty() && operand.front() == '['; }
// Independent of IsOptional: "[FILE...]" satisfies both, "FILE..." just this one.
bool IsVariadic(std::string_view operand) { return operand.find("...") != std::string_view::npos; }

// Appends `text` wrapped at kWidth, every line after the first indented by `indent`; the
// first line starts at column `at`.
void Wrap(std::string& out, std::string_view text, size_t at, size_t indent) {
  size_t column = at;
  bool lineStart = true;
  size_t i = 0;
  while (i < text.size()) {
    // At the last word find gives npos; the clamp makes i end at size + 1, which stops the loop.
    const size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    // The 1 is the blank before the word: at column 70 a word of 8 bytes still fits (79), one of 9
    // does not. A word at the start of a line is placed whatever its length, so an overlong one
    // cannot cause endless breaks.
    if (!lineStart && column + 1 + word.size() > kWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
    i = end + 1;
  }
  out += '\n';
}

// Paragraphs (separated by empty lines) wrapped anew at kWidth; a paragraph whose lines
// begin with blanks is kept as it is.
void Paragraphs(std::string& out, std::string_view text) {
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    while (!paragraph.empty() && paragraph.back() == '\n') paragraph.remove_suffix(1);
    start = end + 2;
    // Extra empty lines between paragraphs leave empty pieces here, which must not add blank lines
    // to the output.
    if (paragraph.empty()) continue;
    if (!first) out += '\n';
    first = false;
    // The first character alone decides for the whole paragraph.
    if (paragraph.front() == ' ') {
      out += paragraph;
      out += '\n';
      continue;
    }
    std::string joined(paragraph);
    // Wrap splits at blanks alone, so the line breaks of the source text have to become blanks
    // first.
    for (char& c : joined) c = c == '\n' ? ' ' : c;
    Wrap(out, joined, 0, 0);
  }
}

// The usage line, wrapped between the synopsis's groups ("[--seconds S | --loops N]" stays
// whole) and indented under the first one.
void UsageLine(std::string& out, const std::string& name, std::string_view synopsis) {
  std::string line = "usage: " + name;
  // The column of the first group: for "usage: wav" (10 bytes) it is 11. Continuation lines get
  // one blank less, because each group brings its own leading blank.
  const size_t indent = line.size() + 1;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= synopsis.size(); ++i) {
    if (i < synopsis.size() && synopsis[i] == '[') ++depth;
    if (i < synopsis.size() && synopsis[i] == ']') --depth;
    // Runs one step past the end so that the last group is flushed too. A blank inside brackets
    // does not split: "[-a | -b] FILE" gives the two groups "[-a | -b]" and "FILE".
    if (i < synopsis.size() && (synopsis[i] != ' ' || depth > 0)) continue;
    const std::string_view group = synopsis.substr(start, i - start);
    start = i + 1;
    if (group.empty()) continue;
    const size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    // The second condition holds once the current line has a group on it; without it a group wider
    // than the line would leave an empty line above itself.
    if (line.size() - lineStart + 1 + group.size() > kWidth && line.size() - lineStart > indent) {
      line += "\n" + std::string(indent - 1, ' ');
    }
    line += " ";
    line += group;
  }
  out += line + "\n";
}

void OptionLine(std::string& out, const Option& option) {
  std::string left = "  ";
  if (option.name == "--help") left += "-h, ";
  left += option.name;
  if (!option.value.empty()) left += " " + std::string(option.value);
  // At least two blanks must separate the option from its help, so up to 20 bytes stay on the same
  // line; anything longer puts the help on the next line, at the same column.
  if (left.size() + 2 > kOptionColumn) {
    out += left + "\n";
    out.append(kOptionColumn, ' ');
  } else {
    out += left;
    out.append(kOptionColumn - left.size(), ' ');
  }
  Wrap(out, option.help, kOptionColumn, kOptionColumn);
}

// The name used in usage lines and the --help hint; a null or unnamed command gives the tool's
// name alone.
std::string CommandName(const Tool& tool, const Command* command) {
  std::string name(tool.name);
  if (command != nullptr && !command->name.empty()) name += " " + std::string(command->name);
  return name;
}

// The pointer leads into tool.commands, so it holds as long as the table is neither changed nor
// destroyed.
const Command* FindCommand(const Tool& tool, std::string_view name) {
  for (const Command& c : tool.commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// A single command with an empty name marks a tool without subcommands. An empty table counts as
// having them, so after a false answer commands[0] exists.
bool HasSubcommands(const Tool& tool) { return !(tool.commands.size() == 1 && tool.commands[0].name.empty()); }

const Option* FindOption(const Command& command, std::string_view name) {
  for (const Option& o : command.options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

}  // namespace

// Fills an Arguments through its friendship with that class. The result keeps pointers to the tool
// and the command, so both must outlive it.
class Parser {
 public:
  static Arguments Run(const Tool& tool, const Command& command, const std::vector<std::string>& args,
                       size_t first) {
    Arguments out;
    out.tool_ = &tool;
    out.command_ = &command;
    bool optionsEnd = false;
    for (size_t i = first; i < args.size(); ++i) {
      const std::string& a = args[i];
      // A lone "-" and an empty word count as operands. After "--" every word does, which is how a
      // file name beginning with '-' can be given.
      if (optionsEnd || a.size() < 2 || a[0] != '-') {
        out.operands_.push_back(a);
        continue;
      }
      if (a == "--") {
        optionsEnd = true;
        continue;
      }
      std::string name = a;
      bool hasInline = false;
      std::string inlineValue;
      // Just the long form is split at '='; "-o=x" is looked up as a whole and is unknown unless
      // the table lists it.
      if (a.rfind("--", 0) == 0) {
        if (const size_t eq = a.find('='); eq != std::string::npos) {
          name = a.substr(0, eq);
          inlineValue = a.substr(eq + 1);
          hasInline = true;
        }
      }
      const Option* option = FindOption(command, name);
      if (option == nullptr) Usage("unknown option " + Quoted(name));
      const size_t count = ValueCount(*option);
      if (count == 0 && hasInline) Usage("option " + Quoted(name) + " takes no value");
      // Has to come before the next statement, since operator[] creates the entry that this test
      // looks for.
      if (!option->repeatable && out.values_.count(name) != 0) Usage("option " + Quoted(name) + " is given twice");
      // A flag leaves an entry with no values, and that entry is what Has finds.
      std::vector<std::string>& values = out.values_[name];
      if (hasInline) {
        // One inline text cannot fill two values, so "--range=1" is refused for an option that
        // takes "FROM COUNT".
        if (count != 1) Usage("option " + Quoted(name) + " takes " + std::string(option->value) + " as separate words");
        values.push_back(inlineValue);
      } else {
        // With i on the option itself, the last value sits at i + count. A flag (count 0) cannot
        // fail this test.
        if (i + count >= args.size()) {
          Usage("option " + Quoted(name) + " needs a value (" + std::string(option->value) + ")");
        }
        // The words are taken whatever they look like, so a value may begin with '-' or be "--". A
        // repeatable option with two values collects its pairs in one flat list.
        for (size_t k = 0; k < count; ++k) values.push_back(args[++i]);
      }
    }
    // The operands against their names.
    size_t required = 0;
    bool variadic = false;
    for (std::string_view o : command.operands) {
      // An operand with "..." is not counted even without brackets, so its list may arrive empty.
      if (!IsOptional(o) && !IsVariadic(o)) ++required;
      variadic = variadic || IsVariadic(o);
    }
    // Names the first operand not filled: with "IN" and "OUT" in the table and one word given,
    // "missing OUT". This relies on the required operands standing first in the table.
    if (out.operands_.size() < required) Usage("missing " + std::string(command.operands[out.operands_.size()]));
    if (!variadic && out.operands_.size() > command.operands.size()) {
      Usage("unexpected argument " + Quoted(out.operands_[command.operands.size()]));
    }
    for (const std::string& o : out.operands_) {
      if (o.empty()) Usage("an empty argument where a file name belongs");
    }
    return out;
  }
};

namespace {

// The name of the tool Main runs, for Say.
std::string g_toolName;

// Where a quoted piece that starts at `open` ends (its closing quote), or npos: a quote of
// the same kind that is followed by the end, a blank or punctuation.
size_t QuoteEnd(std::string_view text, size_t open) {
  const char quote = text[open];
  // Skips quotes inside the piece: in 'it's here' the second one is followed by 's', so the third
  // closes. The end of the text counts as a blank.
  for (size_t at = text.find(quote, open + 1); at != std::string_view::npos; at = text.find(quote, at + 1)) {
    const char after = at + 1 < text.size() ? text[at + 1] : ' ';
    if (after == ' ' || after == ',' || after == ';' || after == ':' || after == ')' || after == '.' ||
        after == '\n') {
      return at;
    }
  }
  return std::string_view::npos;
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character; as unsigned it goes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  // A starting size, not a limit: a huge message does not reserve its full length, as long quotes
  // are cut anyway.
  out.reserve(std::min(text.size(), size_t(4096)));
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find_first_of("'\"", at);
    if (open == std::string_view::npos) {
      AppendEscaped(out, text.substr(at));
      break;
    }
    AppendEscaped(out, text.substr(at, open + 1 - at));
    // A quote opens after a blank or a bracket only ("the show's" has none).
    const char before = open > 0 ? text[open - 1] : ' ';
    const size_t close = before == ' ' || before == '(' || before == '[' ? QuoteEnd(text, open) : std::string_view::npos;
    if (close == std::string_view::npos) {
      // This quote opens nothing and is already written; the search goes on right behind it.
      at = open + 1;
      continue;
    }
    std::string_view quoted = text.substr(open + 1, close - open - 1);
    // Measured before escaping, so the printed piece can be longer: 200 control bytes that become
    // \x1b take 800.
    const bool cut = quoted.size() > kLongestQuote;
    if (cut) {
      // quoted[keep] exists because the piece is longer than the limit. If a two-byte character
      // occupies bytes 199 and 200, keep drops to 199 and the character is left out whole.
      size_t keep = kLongestQuote;
      while (keep > 0 && (static_cast<unsigned char>(quoted[keep]) & 0xC0) == 0x80) --keep;  // whole characters
      quoted = quoted.substr(0, keep);
    }
    AppendEscaped(out, quoted);
    if (cut) out += "...";
    out += text[close];
    at = close + 1;
  }
  return out;
}

// Before Main has set the tool name the message goes out without a prefix.
void Say(std::string_view message) {
  const std::string line = (g_toolName.empty() ? std::string() : g_toolName + ": ") + Printable(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

void Usage(std::string message) { throw UsageError{std::move(message)}; }

void Fail(const std::string& file, const std::string& reason) { throw Failure{file + ": " + reason}; }

void FailWithErrno(const std::string& file, int error) { Fail(file, ErrnoText(error)); }

// An errno of 0 after a failure would read as a success in strerror's words, so it gets a general
// text.
std::string ErrnoText(int error) { return error == 0 ? "Input/output error" : std::strerror(error); }

const std::string& Arguments::Operand(size_t i) const {
  // The result is a reference, so the empty answer needs an object that outlives the call.
  static const std::string kNone;
  return i < operands_.size() ? operands_[i] : kNone;
}

bool Arguments::Has(std::string_view option) const { return values_.find(option) != values_.end(); }

// A flag has an entry without values and gives "" just like an option that is absent; Has tells
// the two apart.
const std::string& Arguments::Value(std::string_view option) const {
  static const std::string kNone;
  const auto it = values_.find(option);
  return it == values_.end() || it->second.empty() ? kNone : it->second.back();
}

const std::vector<std::string>& Arguments::Values(std::string_view option) const {
  static const std::vector<std::string> kNone;
  const auto it = values_.find(option);
  return it == values_.end() ? kNone : it->second;
}

int64_t Arguments::Integer(std::string_view option, int64_t min, int64_t max, int64_t fallback) const {
  if (!Has(option)) return fallback;
  const std::string& text = Value(option);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The empty text needs its own test, because strtoll gives 0 for it with end at the terminator.
  // "12x" fails at the x. The fallback returned above is not checked against the range.
  if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
    Usage(std::string(option) + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
          ", not " + Quoted(text));
  }
  return v;
}

double Arguments::Real(std::string_view option, double min, double max, double fallback) const {
  if (!Has(option)) return fallback;
  const std::string& text = Value(option);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // strtod accepts "nan" and "inf", and a NaN compares false with both limits, so isfinite has to
  // refuse it.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < min || v > max) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", min, max);
    Usage(std::string(option) + " wants a number from " + range + ", not " + Quoted(text));
  }
  return v;
}

std::string HelpText(const Tool& tool, const Command* command) {
  std::string out;
  if (command == nullptr && HasSubcommands(tool)) {
    const std::string name(tool.name);
    out += "usage: " + name + " COMMAND [ARGUMENTS] [OPTIONS]\n";
    out += "       " + name + " COMMAND --help\n";
    out += "       " + name + " --version\n\n";
    Paragraphs(out, tool.description);
    out += "\ncommands:\n";
    size_t width = 0;
    for (const Command& c : tool.commands) width = std::max(width, c.name.size());
    for (const Command& c : tool.commands) {
      std::string left = "  " + std::string(c.name);
      // Brings every name to column width + 5. With "play" and "render" the width is 6, so "
      // play" gets 5 blanks and both summaries start at column 11.
      left.append(2 + width + 3 - left.size(), ' ');
      out += left;
      Wrap(out, c.summary, left.size(), left.size());
    }
    out += "\n'" + name + " COMMAND --help' describes a command and its options.\n\noptions:\n";
    OptionLine(out, kHelpOption);
    OptionLine(out, kVersionOption);
    out += "\n";
    Wrap(out, "Exit codes: " + std::string(tool.exitCodes) + ".", 0, 0);
    return out;
  }
  if (command == nullptr) command = &tool.commands[0];
  const std::string name = CommandName(tool, command);
  // A synopsis of several lines gives as many usage lines.
  for (size_t start = 0; start <= command->synopsis.size();) {
    const size_t end = std::min(command->synopsis.find('\n', start), command->synopsis.size());
    std::string line;
    UsageLine(line, name, command->synopsis.substr(start, end - start));
    // Replaces "usage:" by six blanks, so the tool names of all usage lines stand under each
    // other.
    if (start > 0) line.replace(0, 6, "      ");
    out += line;
    start = end + 1;
  }
  if (!HasSubcommands(tool)) out += "       " + name + " --version\n";
  out += "\n";
  if (!command->description.empty()) {
    Paragraphs(out, command->description);
    out += "\n";
  }
  out += "options:\n";
  for (const Option& o : command->options) OptionLine(out, o);
  OptionLine(out, kHelpOption);
  OptionLine(out, kVersionOption);
  out += "\n";
  // A command's own exit codes replace the tool's.
  Wrap(out, "Exit codes: " + std::string(command->exitCodes.empty() ? tool.exitCodes : command->exitCodes) + ".", 0,
       0);
  return out;
}

std::string VersionText(const Tool& tool) { return std::string(tool.name) + " " + flameshow::kVersion + "\n"; }

Arguments Parse(const Tool& tool, const std::vector<std::string>& args) {
  // Parsing starts at word 0 here, but at word 1 below, where args[0] is the command's name.
  if (!HasSubcommands(tool)) return Parser::Run(tool, tool.commands[0], args, 0);
  if (args.empty()) Usage("no command given");
  const Command* command = FindCommand(tool, args[0]);
  if (command == nullptr) {
    Usage((args[0].rfind('-', 0) == 0 ? "unknown option " : "unknown command ") + Quoted(args[0]));
  }
  return Parser::Run(tool, *command, args, 1);
}

void WriteStandardOutput(const void* data, size_t size) {
  // fwrite may just fill the buffer; a full disk can then show up first in FinishStandardOutput.
  if (std::fwrite(data, 1, size, stdout) != size) FailWithErrno("standard output", errno);
}

int FinishStandardOutput(std::string_view tool, int code) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = flushed ? 0 : errno;
  // Catches an earlier failed write that the flush no longer reports. It must be asked before
  // fclose, after which the stream cannot be used.
  const bool failed = std::ferror(stdout) != 0;
  // A closed standard output (EBADF) that nothing was written to is no failure.
  const bool closed = std::fclose(stdout) == 0 || (errno == EBADF && flushed && !failed);
  // The first error is kept, as it is nearest to the cause.
  if (!closed && error == 0) error = errno;
  // After a failure that was reported already, a second line would say nothing new.
  if ((flushed && !failed && closed) || code != kExitOk) return code;
  std::fprintf(stderr, "%.*s: standard output: %s\n", int(tool.size()), tool.data(),
               error != 0 ? std::strerror(error) : "write error");
  return kExitFailure;
}

int Main(const Tool& tool, int argc, char** argv) {
  // Comes before any command runs, so the handlers are in place before the first temporary file is
  // made.
  RemoveTemporaryFilesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string name(tool.name);
  g_toolName = name;
  // Declared outside the try block so that the usage hint can name the command found so far.
  const Command* command = nullptr;
  int code = kExitOk;
  try {
    // The command, then --help or --version anywhere before "--".
    size_t first = 0;
    if (HasSubcommands(tool) && !args.empty()) {
      command = FindCommand(tool, args[0]);
      if (command != nullptr) first = 1;
      if (args[0] == "help") {
        const Command* about = args.size() > 1 ? FindCommand(tool, args[1]) : nullptr;
        // "help" alone lists the commands and "help NAME" describes one; an unknown or further
        // word is a mistake.
        if (args.size() > 2 || (args.size() == 2 && about == nullptr)) {
          Usage("'help' takes one command name");
        }
        std::fputs(HelpText(tool, about).c_str(), stdout);
        return FinishStandardOutput(name, kExitOk);
      }
    }
    // Option values are scanned as well, so "-o --help" shows the help instead of naming a file.
    for (size_t i = first; i < args.size() && args[i] != "--"; ++i) {
      if (IsHelp(args[i])) {
        std::fputs(HelpText(tool, command).c_str(), stdout);
        return FinishStandardOutput(name, kExitOk);
      }
      if (IsVersion(args[i])) {
        std::fputs(VersionText(tool).c_str(), stdout);
        return FinishStandardOutput(name, kExitOk);
      }
      // A command is looked for in first place only.
      if (HasSubcommands(tool) && command == nullptr) break;
    }
    const Arguments parsed = Parse(tool, args);
    // Points into the tool's table, not into parsed, so it is still valid in the handlers below,
    // where parsed is gone.
    command = &parsed.command();
    code = command->run(parsed);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name.c_str(), Printable(e.message).c_str(),
                 CommandName(tool, command).c_str());
    code = kExitUsage;
  } catch (const Failure& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(e.message).c_str());
    code = kExitFailure;
  } catch (const std::bad_alloc&) {
    // The text is fixed and skips Printable, which would have to allocate again.
    std::fprintf(stderr, "%s: out of memory\n", name.c_str());
    code = kExitFailure;
  }
  return FinishStandardOutput(name, code);
}

// The reference leads into args and lives as long as it does. `operand` counts from 0: with "IN
// OUT" the output is operand 1. An empty -o value still counts as given.
const std::string& OutputOperand(const Arguments& args, size_t operand) {
  const bool named = args.Has("-o");
  const bool given = args.Operands().size() > operand;
  if (named && given) Usage("the output is given twice: as -o and as " + Quoted(args.Operand(operand)));
  if (!named && !given) Usage("no output: give -o OUT");
  return named ? args.Value("-o") : args.Operand(operand);
}

// Unlike Say, the line carries no tool name.
void SayWritten(const Arguments& args, const std::string& file, std::string_view what) {
  if (!args.Has("--verbose")) return;
  const std::string line = Printable(file + ": " + std::string(what)) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace cli
