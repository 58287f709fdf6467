/*
 * Registers typed options whose values live in heap cells owned by the set, then fills those cells
 * from a command line. Each registering call stores an Option in a name-sorted map pointing at its
 * cell and returns the same pointer, so Parse, through Set, writes straight into the caller's
 * variable. Parse walks the arguments left to right, marks which options were given and keeps the
 * unparsed tail in rest_. Usage reads the same map and prints the options in name order.
 */
#include "core/options.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include "core/strings.h"

namespace vantrel::core {

// The unique_ptr keeps the string's address fixed as strings_ grows. An empty default leaves
// def_text empty, which hides "(default ...)" in Usage. Registering a name again replaces its map
// entry, and Parse no longer writes through the earlier pointer.
std::string* OptionSet::String(const std::string& name, std::string def, const std::string& help) {
  strings_.push_back(std::make_unique<std::string>(def));
  Option o{Type::kString, help, def.empty() ? "" : Quote(def)};
  o.s = strings_.back().get();
  options_[name] = o;
  return o.s;
}

int64_t* OptionSet::Int(const std::string& name, int64_t def, const std::string& help) {
  ints_.push_back(std::make_unique<int64_t>(def));
  Option o{Type::kInt, help, def == 0 ? "" : std::to_string(def)};
  o.i = ints_.back().get();
  options_[name] = o;
  return o.i;
}

double* OptionSet::Float(const std::string& name, double def, const std::string& help) {
  floats_.push_back(std::make_unique<double>(def));
  Option o{Type::kFloat, help, def == 0 ? "" : FormatFloatV(def)};
  o.f = floats_.back().get();
  options_[name] = o;
  return o.f;
}

bool* OptionSet::Bool(const std::string& name, bool def, const std::string& help) {
  bools_.push_back(std::make_unique<bool>(def));
  Option o{Type::kBool, help, def ? "true" : ""};
  o.b = bools_.back().get();
  options_[name] = o;
  return o.b;
}

bool OptionSet::IsSet(const std::string& name) const {
  auto it = options_.find(name);
  return it != options_.end() && it->second.set;
}

Status OptionSet::Set(Option& opt, const std::string& name, const std::string& value) {
  auto bad = [&] { return Fail(fmt::format("invalid value {} for flag -{}: parse error", Quote(value), name)); };
  switch (opt.type) {
    case Type::kString:
      *opt.s = value;
      break;
    case Type::kInt: {
      if (value.empty()) return bad();
      char* end = nullptr;
      errno = 0;
      // Base 0 accepts decimal, "0x" hex and leading-zero octal, so "010" gives 8. errno flags
      // out-of-range values, and the end check rejects trailing text such as "12abc".
      long long v = std::strtoll(value.c_str(), &end, 0);
      if (errno != 0 || *end != '\0') return bad();
      *opt.i = v;
      break;
    }
    case Type::kFloat: {
      if (value.empty()) return bad();
      char* end = nullptr;
      errno = 0;
      double v = std::strtod(value.c_str(), &end);
      if (errno != 0 || *end != '\0') return bad();
      *opt.f = v;
      break;
    }
    case Type::kBool: {
      // Only these exact spellings count, so "yes" or "on" is a parse error.
      static const char* kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
      static const char* kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
      bool found = false;
      for (const char* t : kTrue) {
        if (value == t) *opt.b = true, found = true;
      }
      for (const char* f : kFalse) {
        if (value == f) *opt.b = false, found = true;
      }
      if (!found) return bad();
      break;
    }
  }
  opt.set = true;
  return Ok();
}

Status OptionSet::Parse(const std::vector<std::string>& args, std::FILE* err) {
  rest_.clear();
  auto fail = [&](std::string msg) -> Status {
    if (err) {
      std::fputs((msg + "\n").c_str(), err);
      std::fputs(Usage().c_str(), err);
    }
    return Fail(std::move(msg));
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" or any argument that does not start with a dash ends the options and becomes the
    // first of the rest.
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the options
        ++i;
        break;
      }
    }
    std::string name = a.substr(dashes);
    // Three dashes ("---x") or a leading "=" ("-=x") is a syntax error, and the rest then starts
    // at that argument itself.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      rest_.assign(args.begin() + static_cast<long>(i), args.end());
      return fail("bad flag syntax: " + a);
    }
    std::string value;
    bool has_value = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    auto it = options_.find(name);
    if (it == options_.end()) {
      rest_.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      // -h and -help are treated as a help request only when no option of that name was
      // registered.
      if (name == "help" || name == "h") {
        if (err) std::fputs(Usage().c_str(), err);
        return Fail(kHelpRequested);
      }
      return fail("flag provided but not defined: -" + name);
    }
    Option& opt = it->second;
    if (opt.type == Type::kBool) {
      // A bool never takes the next argument: "-v false" sets v to true and leaves "false" as the
      // first of the rest.
      if (!has_value) value = "true";
    } else if (!has_value) {
      if (i + 1 >= args.size()) {
        rest_.clear();
        return fail("flag needs an argument: -" + name);
      }
      value = args[++i];
    }
    if (auto st = Set(opt, name, value); !st) {
      rest_.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      return fail(st.error().Message());
    }
  }
  rest_.assign(args.begin() + static_cast<long>(std::min(i, args.size())), args.end());
  return Ok();
}

std::string OptionSet::Usage() const {
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, opt] : options_) {
    std::string line = "  -" + name;
    const char* type = "";
    switch (opt.type) {
      case Type::kString: type = "string"; break;
      case Type::kInt: type = "int"; break;
      case Type::kFloat: type = "float"; break;
      case Type::kBool: type = ""; break;
    }
    if (*type) line += std::string(" ") + type;
    // Short names share the line with their help, as in the classic layout.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string help = opt.help;
    // Each newline in the help gets the indent and tab inserted after it. p then skips the six
    // inserted characters, so the same newline is not found again.
    for (size_t p = 0; (p = help.find('\n', p)) != std::string::npos; p += 6) help.replace(p, 1, "\n    \t");
    line += help;
    if (!opt.def_text.empty()) line += " (default " + opt.def_text + ")";
    out += line + "\n";
  }
  return out;
}

}  // namespace vantrel::core

