// Argument handling shared by the playing subcommands of amdtool.
#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace amdtool {

// Splits a subcommand's arguments into one file and a map of options, and converts option values
// to numbers when asked. The number readers fetch the text with at(), which throws for an option
// that was not given, so callers must ask Has first. They store a value only on success.
// UsageError and Refuse print a message and return the exit code to end with.
bool ParseArguments(int argc, char** argv, std::initializer_list<const char*> valueOptions, Arguments* out,
                    std::string* error) {
  // A pass of its own, so that a request for help wins over any mistake elsewhere in the
  // arguments.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out->help = true;
      return true;
    }
  }
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" is not an option and is taken as the file name.
    if (a.size() > 1 && a[0] == '-') {
      bool known = false;
      for (const char* name : valueOptions) known = known || a == name;
      if (!known) {
        *error = "unknown option " + a;
        return false;
      }
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      if (out->Has(a)) {
        *error = a + " is given twice";
        return false;
      }
      // Takes the next argument whatever it looks like, so a negative number such as -5 can be a
      // value.
      out->options[a] = argv[++i];
    } else if (out->file.empty()) {
      out->file = a;
    } else {
      *error = "more than one file given (" + out->file + ", " + a + ")";
      return false;
    }
  }
  if (out->file.empty()) {
    *error = "no module file given";
    return false;
  }
  return true;
}

bool ParseInteger(const Arguments& args, const std::string& name, int64_t min, int64_t max, int64_t* value,
                  std::string* error) {
  const std::string& text = args.options.at(name);
  char* end = nullptr;
  // Cleared first because a successful conversion leaves errno as it was; afterwards it tells an
  // overflow.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
    *error = name + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not \"" + text + "\"";
    return false;
  }
  *value = v;
  return true;
}

bool ParseReal(const Arguments& args, const std::string& name, double min, double max, double* value,
               std::string* error) {
  const std::string& text = args.options.at(name);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also accepts "nan" and "inf", and a nan would slip through both range comparisons,
  // since each is false for it.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < min || v > max) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", min, max);
    *error = name + " wants a number from " + range + ", not \"" + text + "\"";
    return false;
  }
  *value = v;
  return true;
}

int UsageError(const char* command, const std::string& message, const char* usage) {
  std::fprintf(stderr, "amdtool %s: %s\n%s", command, message.c_str(), usage);
  return kExitUsage;
}

int Refuse(const std::string& name, const std::string& problem) {
  std::fprintf(stderr, "amdtool: %s: %s\n", name.c_str(), problem.c_str());
  return kExitRefused;
}

}  // namespace amdtool
