// The methods a front end may call, by name: each with its argument names
// in order and a handler that takes the positional arguments as a JSON
// array and returns the JSON result or the error. Both ways into the App
// (the loopback bridge and anything else that dispatches by name) use one
// table.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"
#include "core/json.h"
#include "service/dataset_export.h"

namespace vantrel::app {

struct MethodEntry {
  std::string name;
  std::vector<std::string> args;  // argument names, in call order
  // Gets the arguments as a JSON array already checked against `args` for
  // its length.
  std::function<core::Result<core::Json>(const core::Json& args)> call;
  // Waits on other sites (a live check): callers run it apart from the
  // quick calls, so it never holds them up.
  bool slow = false;

  // Set for an export a front end saves as a file; the bridge then offers
  // it as a download as well, with the same text.
  struct Download {
    std::string content_type;
    // The suggested file name for the arguments.
    std::function<std::string(const core::Json& args)> file_name;
    // Writes the text piece by piece as it is produced; when empty, the
    // download is the text `call` returns. Gets the arguments as `call`
    // does (checked and padded).
    std::function<core::Status(const core::Json& args, const service::ByteSink& sink)> write;
  };
  std::optional<Download> download;

  // The text is a page (or Markdown) a user may want printed to PDF.
  enum class Printable { kNo, kHTML, kMarkdown };
  Printable printable = Printable::kNo;
};

// Filled before it is shared, read-only afterwards: Call is then safe from
// several threads at once.
class MethodTable {
 public:
  // A second method of the same name replaces the first.
  void Add(MethodEntry entry);

  // Calls the method with `args`, which must be a JSON array of at most as
  // many values as the method takes (missing trailing ones count as null,
  // which each argument reads as its zero value). Fails with "unknown
  // method <name>", "arguments must be a JSON array", "<name> takes N
  // arguments (a, b), got M", an argument's type error, or the method's own
  // error.
  core::Result<core::Json> Call(std::string_view name, const core::Json& args) const;
  // The arguments as `call` gets them: checked for their number and padded
  // with nulls. Fails as Call does.
  core::Result<core::Json> Arguments(std::string_view name, const core::Json& args) const;

  const MethodEntry* Find(std::string_view name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, MethodEntry, std::less<>> methods_;
};

}  // namespace vantrel::app
