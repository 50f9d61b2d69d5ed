// The shared command line of the tools: parsing, help, bounded inputs and safe outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;

// The tests only parse the table and print text from it, so both commands can share a handler that
// does no work.
int RunNothing(const cli::Arguments&) { return 0; }

// The tests compare messages and help with these texts word for word, so a change here changes
// what they expect. The value name also sets how many words an option takes: "FROM COUNT" takes
// two, an empty one makes a flag. The true on --key lets it be given more than once, and [FILE...]
// accepts several operands.
const cli::Tool kTool{"demo",
                      "A tool for the tests.\n",
                      {{"make", "makes a file", "IN -o OUT [--loops N] [--force]", "Makes OUT from IN.\n",
                        {"IN"},
                        {{"-o", "OUT", "the file to write"},
                         {"--loops", "N", "how often"},
                         {"--key", "F:K", "a key", true},
                         {"--dump", "FROM COUNT", "two values"},
                         {"--force", "", "replace OUT"}},
                        "0 done, 1 a failure, 2 a usage mistake",
                        RunNothing},
                       {"list", "lists files", "[FILE...]", "", {"[FILE...]"}, {}, "", RunNothing}},
                      "0 done, 1 a failure, 2 a usage mistake"};

// Gives the text of the usage mistake, or an empty string when the arguments parse. Any other
// exception passes through and fails the test.
std::string UsageMessage(const std::vector<std::string>& args) {
  try {
    cli::Parse(kTool, args);
  } catch (const cli::UsageError& e) {
    return e.message;
  }
  return "";
}

TEST(CommandLine, ReadsOptionsAndOperandsFromTheTable) {
  const cli::Arguments a = cli::Parse(kTool, {"make", "in.txt", "-o", "out", "--loops=3", "--key", "1:a", "--key",
                                              "2:b", "--dump", "5", "7", "--force"});
  EXPECT_EQ(a.command().name, "make");
  EXPECT_EQ(a.Operands(), std::vector<std::string>{"in.txt"});
  EXPECT_EQ(a.Value("-o"), "out");
  EXPECT_EQ(a.Integer("--loops", 1, 10, 1), 3);
  EXPECT_EQ(a.Values("--key"), (std::vector<std::string>{"1:a", "2:b"}));
  EXPECT_EQ(a.Values("--dump"), (std::vector<std::string>{"5", "7"}));
  EXPECT_TRUE(a.Force());
  // An option that was not given yields the last argument, the default, here 4.
  EXPECT_EQ(a.Integer("--missing", 1, 10, 4), 4);
  // "--" ends the options; a lone "-" is an operand.
  const cli::Arguments b = cli::Parse(kTool, {"list", "-", "--", "--force", "-o"});
  EXPECT_EQ(b.Operands(), (std::vector<std::string>{"-", "--force", "-o"}));
  // A value may start with '-'.
  EXPECT_EQ(cli::Parse(kTool, {"make", "x", "--loops", "-1"}).Value("--loops"), "-1");
}

TEST(CommandLine, SaysWhatIsWrongInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command 'frob'"},
      {{"make"}, "missing IN"},
      {{"make", "a", "b"}, "unexpected argument 'b'"},
      {{"make", "a", "--bogus"}, "unknown option '--bogus'"},
      {{"make", "a", "-o"}, "option '-o' needs a value (OUT)"},
      {{"make", "a", "--dump", "1"}, "option '--dump' needs a value (FROM COUNT)"},
      {{"make", "a", "--force=yes"}, "option '--force' takes no value"},
      {{"make", "a", "-o", "x", "-o", "y"}, "option '-o' is given twice"},
      {{"make", ""}, "an empty argument where a file name belongs"},
  };
  // The whole message is compared, not a part of it, so the wording is fixed too.
  for (const auto& c : cases) EXPECT_EQ(UsageMessage(c.args), c.message);
  // Parse keeps values as text, so "1x" gets through here; the mistake only comes up when Integer
  // reads the value with its range.
  const cli::Arguments a = cli::Parse(kTool, {"make", "x", "--loops", "1x"});
  try {
    a.Integer("--loops", 1, 10, 1);
    // Without this line the test would pass if Integer returned a number instead of throwing.
    ADD_FAILURE() << "no usage mistake";
  } catch (const cli::UsageError& e) {
    EXPECT_EQ(e.message, "--loops wants a whole number from 1 to 10, not '1x'");
  }
}

TEST(CommandLine, HelpHasTheUsageLineEveryOptionAndTheExitCodes) {
  const std::string tool = cli::HelpText(kTool, nullptr);
  // A search backwards from position 0 can only match at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(tool.rfind("usage: demo COMMAND", 0), 0u) << tool;
  EXPECT_NE(tool.find("  make   makes a file\n"), std::string::npos) << tool;
  EXPECT_NE(tool.find("Exit codes: 0 done"), std::string::npos) << tool;
  const std::string make = cli::HelpText(kTool, &kTool.commands[0]);
  EXPECT_EQ(make.rfind("usage: demo make IN -o OUT [--loops N] [--force]\n", 0), 0u) << make;
  for (const char* line : {"  -o OUT ", "  --loops N ", "  --dump FROM COUNT ", "  --force ", "  -h, --help ",
                           "  --version "}) {
    EXPECT_NE(make.find(line), std::string::npos) << line;
  }
  // Measures each line without its newline: 79 characters pass and 80 fail.
  for (size_t start = 0, end; (end = make.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << make.substr(start, end - start);
  }
  EXPECT_EQ(cli::VersionText(kTool).rfind("demo ", 0), 0u);
}

TEST(CommandLine, MessagesAreMadePrintableInOneLine) {
  const std::string longWord(300, 'x');
  // A quoted part is cut after 200 bytes, while unquoted text keeps its length. The apostrophe in
  // "show's" or "it's" opens no quote. In the case of 199 x's and a two-byte character, a cut at
  // 200 would split the character, so only the 199 stay.
  const struct {
    std::string text, printable;
  } cases[] = {
      {"a.wav: File exists", "a.wav: File exists"},
      {"bad\nname\t\x1b[31m\x7f: No such file", "bad\\nname\\t\\x1b[31m\\x7f: No such file"},
      {"unknown command '" + longWord + "'", "unknown command '" + longWord.substr(0, 200) + "...'"},
      {"unknown line \"" + longWord + "\" here", "unknown line \"" + longWord.substr(0, 200) + "...\" here"},
      {"the show's data: '" + longWord + "', and more", "the show's data: '" + longWord.substr(0, 200) + "...', and more"},
      {"'" + std::string(199, 'x') + "\xc3\xa4'", "'" + std::string(199, 'x') + "...'"},  // whole characters
      {"it's unquoted " + longWord, "it's unquoted " + longWord},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::Printable(c.text), c.printable);
}

// Gives each test an empty folder of its own. The process id and the test's name are both in the
// folder name, so test programs running side by side do not meet.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("cli-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder with the same name, and its files would upset
    // the listings.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // when this returns.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // Lists the top level only: a folder counts as one name, whatever it holds.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// Runs f and turns its outcome into text: empty for success, the bare message for a Failure, and
// "usage: " before it for a UsageError. The tests can so tell a failed operation from a mistake in
// the arguments.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const cli::Failure& e) {
    return e.message;
  } catch (const cli::UsageError& e) {
    return "usage: " + e.message;
  }
  return "";
}

TEST_F(Files, InputsAreRegularFilesWithinTheirLimit) {
  Write(Path("small"), "12345");
  // One byte over the limit of 10 set below.
  Write(Path("big"), std::string(11, 'x'));
  ::mkfifo(Path("pipe").c_str(), 0600);
  const cli::InputLimit limit{10, "a thing"};
  EXPECT_EQ(cli::ReadInputText(Path("small"), limit), "12345");
  EXPECT_EQ(FailureOf([&] { cli::ReadInputText(Path("big"), limit); }),
            Path("big") + ": File too large (11 bytes; a thing has at most 10)");
  EXPECT_EQ(FailureOf([&] { cli::ReadInputText(Path("none"), limit); }), Path("none") + ": No such file or directory");
  EXPECT_EQ(FailureOf([&] { cli::ReadInputText(dir_.string(), limit); }), dir_.string() + ": Is a directory");
  // This device never ends, so it has to be refused by its kind; reading up to its end would not
  // finish.
  EXPECT_EQ(FailureOf([&] { cli::ReadInputFile("/dev/zero", limit); }),
            "/dev/zero: not a regular file (a character device)");
  // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer and hang
  // the test.
  EXPECT_EQ(FailureOf([&] { cli::ReadInputFile(Path("pipe"), limit); }), Path("pipe") + ": not a regular file (a pipe)");
  // The position is the length of the path plus 2 for ": ", so the reason follows straight after
  // the file name.
  EXPECT_EQ(FailureOf([&] { cli::CheckInputFile(Path("big"), limit); }).find("File too large"), Path("big").size() + 2);
}

TEST_F(Files, OutputsAreCheckedBeforeAnyWork) {
  Write(Path("in"), "input");
  // Three names now lead to one file. Comparing path texts would not notice that, and writing to
  // either link would destroy the input.
  fs::create_hard_link(Path("in"), Path("in-link"));
  fs::create_symlink(Path("in"), Path("in-symlink"));
  Write(Path("old"), "old");
  EXPECT_EQ(FailureOf([&] { cli::CheckOutputPath(Path("new"), false, {Path("in")}); }), "");
  EXPECT_EQ(FailureOf([&] { cli::CheckOutputPath(Path("old"), false, {Path("in")}); }),
            "usage: " + Path("old") + ": File exists (--force replaces it)");
  EXPECT_EQ(FailureOf([&] { cli::CheckOutputPath(Path("old"), true, {Path("in")}); }), "");
  for (const char* same : {"in", "in-link", "in-symlink"}) {
    EXPECT_NE(FailureOf([&] { cli::CheckOutputPath(Path(same), true, {Path("in")}); }).find("is the input"),
              std::string::npos)
        << same;
  }
  // A link to nothing is refused at once, with --force too, and left as it is.
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  for (bool force : {false, true}) {
    EXPECT_EQ(FailureOf([&] { cli::CheckOutputPath(Path("dangling"), force, {Path("in")}); }),
              "usage: " + Path("dangling") + ": a link to nothing (to '" + Path("nowhere") +
                  "'); remove the link or write to a file");
    // Open has to refuse the link by itself as well, even when CheckOutputPath was not called
    // first.
    cli::OutputFile file;
    std::string error;
    EXPECT_FALSE(file.Open(Path("dangling"), force, &error));
    EXPECT_NE(error.find("a link to nothing"), std::string::npos) << error;
  }
  // The refusal neither removed the link nor created the file it points to.
  EXPECT_TRUE(fs::is_symlink(Path("dangling")));
  EXPECT_FALSE(fs::exists(Path("nowhere")));
  EXPECT_EQ(FailureOf([&] { cli::CheckOutputPath(dir_.string(), true); }), "usage: " + dir_.string() + ": Is a directory");
  EXPECT_NE(FailureOf([&] { cli::CheckOutputPath(Path("no/such/file"), true); }).find("does not exist"),
            std::string::npos);
  EXPECT_NE(FailureOf([&] { cli::CheckOutputPath("/dev/null", true); }).find("not a regular file"), std::string::npos);
  // Neither file exists yet, so the two spellings have to be recognised as one place from the
  // paths alone.
  EXPECT_NE(FailureOf([&] { cli::CheckDistinctOutputs({Path("a"), "", dir_.string() + "/./a"}); }).find("same place"),
            std::string::npos);
}

TEST_F(Files, AnOutputAppearsOnlyWhenCommittedAndReplacesOnlyWhenAllowed) {
  Write(Path("old"), "old");
  ::chmod(Path("old").c_str(), 0640);
  {
    cli::OutputFile a, b;
    a.Open(Path("old"), true);
    b.Open(Path("old"), true);
    EXPECT_NE(a.TemporaryPath(), b.TemporaryPath()) << "two runs aimed at one output never share a file";
    // A temporary in the target's own folder can be renamed into place; a rename does not work
    // across file systems.
    EXPECT_EQ(fs::path(a.TemporaryPath()).parent_path(), dir_);
    a.Write("new", 3);
    EXPECT_EQ(ReadAll(Path("old")), "old");
    // The old file and the two temporaries.
    EXPECT_EQ(Listing().size(), 3u);
    a.Commit();
  }  // b is discarded
  // b was opened on the same output but never committed, so its end leaves the content from a
  // untouched.
  EXPECT_EQ(ReadAll(Path("old")), "new");
  EXPECT_EQ(fs::status(Path("old")).permissions() & fs::perms::all, fs::perms(0640)) << "the old file's permissions";
  EXPECT_EQ(Listing(), (std::set<std::string>{"old"}));

  // Without replacing: a file that appears while the output is written is kept.
  cli::OutputFile c;
  c.Open(Path("late"), false);
  c.Write("mine", 4);
  // The file appears after Open, so a check made there cannot see it; Commit has to refuse by
  // itself.
  Write(Path("late"), "theirs");
  std::string error;
  EXPECT_FALSE(c.Commit(&error));
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  c.Discard();
  EXPECT_EQ(ReadAll(Path("late")), "theirs");
  // Discard took the temporary away after the failed Commit, and only the users' files remain.
  EXPECT_EQ(Listing(), (std::set<std::string>{"late", "old"}));

  // A user's file with the name a fixed temporary name would have is left alone.
  Write(Path("out.part"), "user");
  Write(Path("out.tmp"), "user");
  cli::WriteWholeFile(Path("out"), "x", 1, false);
  EXPECT_EQ(ReadAll(Path("out.part")), "user");
  EXPECT_EQ(ReadAll(Path("out.tmp")), "user");
  EXPECT_EQ(ReadAll(Path("out")), "x");
}

// A signal that ends the program, sent again and again (as `timeout` sends SIGTERM twice, or
// a user presses Ctrl-C twice), leaves neither temporary files nor temporary folders: every
// later one waits until the first one's handler has removed them all.
TEST_F(Files, RepeatedSignalsRemoveEveryTemporary) {
  // SIGRTMIN need not be a compile-time constant, so this array is const and not constexpr.
  const int numbers[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,  SIGALRM,
                         SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT, SIGRTMIN + 3};
  // Many files make the clean-up take long enough for further signals to arrive while it is under
  // way.
  constexpr int kOutputs = 40;
  for (int number : numbers) {
    // Where the later signals land depends on timing, so each one is tried three times.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(strsignal(number)) + ", round " + std::to_string(round));
      // The child writes a byte here once all its temporaries exist. Without that wait the signal
      // could come before there is anything to remove.
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Called after the fork, so the handlers are set in the child and the test program keeps
        // its own.
        cli::RemoveTemporaryFilesOnSignals();
        std::vector<std::unique_ptr<cli::OutputFile>> outputs;
        for (int i = 0; i < kOutputs; ++i) {
          outputs.push_back(std::make_unique<cli::OutputFile>());
          outputs.back()->Open(Path("out" + std::to_string(i)), false);
        }
        cli::TemporaryFolder folder;
        std::string error;
        if (!folder.Create(Path("frames"), &error)) ::_exit(3);
        // A folder must be empty before it can be removed, so these files make the handler clear
        // it first.
        for (int i = 0; i < 50; ++i) Write(folder.Path() + "/frame_" + std::to_string(i) + ".png", "png");
        ::write(ready[1], "!", 1);
        // The child never leaves by itself, so the destructors of its outputs do not run and
        // whatever is removed is the handler's work.
        for (;;) ::pause();
      }
      char c;
      ASSERT_EQ(::read(ready[0], &c, 1), 1);
      ::close(ready[0]);
      ::close(ready[1]);
      // Forty outputs and one folder make 41 names; the frames inside the folder are not counted.
      EXPECT_EQ(Listing().size(), size_t(kOutputs) + 1);
      int status = 0;
      // With WNOHANG, waitpid returns 0 while the child still runs, so the loop keeps sending the
      // signal without a pause until the child has ended.
      pid_t waited = 0;
      while ((waited = ::waitpid(child, &status, WNOHANG)) == 0) ::kill(child, number);
      ASSERT_EQ(waited, child);
      // The child must die of the signal itself. An exit from within the handler would remove the
      // files too, but the caller would not see what ended the program.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
      EXPECT_EQ(Listing(), std::set<std::string>{});
      // Starts the next round with an empty folder even when this one left something behind.
      fs::remove_all(dir_);
      fs::create_directories(dir_);
    }
  }
}

// A file-size limit makes the write fail with its reason, instead of ending the program.
TEST_F(Files, AFileSizeLimitIsAFailedWrite) {
  // The limit holds for the whole process, and an ordinary one cannot raise its hard limit again,
  // so it is set in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cli::RemoveTemporaryFilesOnSignals();
    const struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The block of 65536 bytes is sixteen times the limit of 4096, so the file cannot be written
    // in full. The child then also checks that no partial temporary is left.
    const std::string message = FailureOf([&] {
      const std::string block(65536, 'x');
      cli::WriteWholeFile(Path("big"), block.data(), block.size(), false);
    });
    ::_exit(message == Path("big") + ": File too large" && Listing().empty() ? 0 : 1);
  }
  // Expectations that fail in the child would not reach this process, so the exit status carries
  // the result: 0 only if both the message and the folder were as expected.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Files, SignalsRemoveTheTemporaryFiles) {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cli::RemoveTemporaryFilesOnSignals();
      // One temporary gets data and the other stays empty; both have to go.
      cli::OutputFile a, b;
      a.Open(Path("a"), false);
      b.Open(Path("b"), false);
      a.Write("data", 4);
      ::write(ready[1], "!", 1);
      for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Shows that the temporaries really existed before the signal, as otherwise the empty folder
    // afterwards would prove nothing.
    EXPECT_EQ(Listing().size(), 2u);
    ::kill(child, number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << number;
    EXPECT_TRUE(Listing().empty()) << number;
  }
}

}  // namespace
