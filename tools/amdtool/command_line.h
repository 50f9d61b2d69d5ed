// Argument handling shared by the playing subcommands of amdtool.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace amdtool {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;  // a file that cannot be read, played or written
constexpr int kExitUsage = 2;

struct Arguments {
  std::string file;                            // the one positional argument
  std::map<std::string, std::string> options;  // option name -> its value
  bool help = false;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Reads "FILE [OPTION VALUE]..." where every option takes one value; --help or -h anywhere
// asks for help. On a mistake returns false with a one-line message.
bool ParseArguments(int argc, char** argv, std::initializer_list<const char*> valueOptions, Arguments* out,
                    std::string* error);

// Reads a whole number or a decimal number within [min, max]; false with a message otherwise.
bool ParseInteger(const Arguments& args, const std::string& name, int64_t min, int64_t max, int64_t* value,
                  std::string* error);
bool ParseReal(const Arguments& args, const std::string& name, double min, double max, double* value,
               std::string* error);

// Prints the usage mistake and the usage text to stderr; returns kExitUsage.
int UsageError(const char* command, const std::string& message, const char* usage);
// Prints "amdtool: NAME: problem" as one line to stderr; returns kExitRefused.
int Refuse(const std::string& name, const std::string& problem);

}  // namespace amdtool
