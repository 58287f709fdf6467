// Command-line options: one or two dashes, value after "=" or as the next
// argument, booleans alone mean true, parsing stops at the first argument
// that is not an option ("--" ends the options and is consumed). Errors and
// -h/-help print the message and the usage text (each option with its help
// and default) to the given stream, standard error by default.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"

namespace vantrel::core {

// The error text of a help request (-h, -help, --help).
inline constexpr const char* kHelpRequested = "help requested";

class OptionSet {
 public:
  explicit OptionSet(std::string name) : name_(std::move(name)) {}

  // Each returns a pointer that stays valid as long as the set; the value
  // is the default until Parse assigns it.
  std::string* String(const std::string& name, std::string def, const std::string& help);
  int64_t* Int(const std::string& name, int64_t def, const std::string& help);
  double* Float(const std::string& name, double def, const std::string& help);
  bool* Bool(const std::string& name, bool def, const std::string& help);

  // Parses args (without the program name). On an error or a help request
  // the message and the usage go to `err` and the error is returned; values
  // parsed up to that point stay set. An error of kind kEndOfInput is never
  // used; a help request returns the text kHelpRequested.
  Status Parse(const std::vector<std::string>& args, std::FILE* err = stderr);

  // Arguments left after the options stopped.
  const std::vector<std::string>& Rest() const { return rest_; }
  // Whether the option was given on the command line.
  bool IsSet(const std::string& name) const;
  std::string Usage() const;

 private:
  enum class Type { kString, kInt, kFloat, kBool };
  struct Option {
    Type type;
    std::string help;
    std::string def_text;
    std::string* s = nullptr;
    int64_t* i = nullptr;
    double* f = nullptr;
    bool* b = nullptr;
    bool set = false;
  };
  Status Set(Option& opt, const std::string& name, const std::string& value);

  std::string name_;
  std::map<std::string, Option> options_;
  std::vector<std::unique_ptr<std::string>> strings_;
  std::vector<std::unique_ptr<int64_t>> ints_;
  std::vector<std::unique_ptr<double>> floats_;
  std::vector<std::unique_ptr<bool>> bools_;
  std::vector<std::string> rest_;
};

}  // namespace vantrel::core
