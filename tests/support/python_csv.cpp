/*
 * Checks CSV text against a second reader. The text is written byte for byte into a temporary
 * directory. python3 then runs a small script that parses it with csv.reader in strict mode and
 * prints the rows as JSON, which is turned back into rows of strings. If python3 cannot start,
 * exits with nonzero status, or prints something that is not a JSON array, the result is nullopt
 * and the message goes to *error when given.
 */
#include "support/python_csv.h"

#include <cstdio>
#include <fstream>

#include "core/json.h"
#include "support/fixture_server.h"

#include <nlohmann/json.hpp>

namespace vantrel::testing {

std::optional<std::vector<std::vector<std::string>>> ReadCSVWithPython(const std::string& csv, std::string* error) {
  TempDir dir;
  const std::string path = dir.File("in.csv");
  {
    // Binary mode keeps CRLF line endings exactly as given, so the reader parses the bytes under
    // test.
    std::ofstream f(path, std::ios::binary);
    f << csv;
  }
  const std::string script = dir.File("read.py");
  {
    std::ofstream f(script);
    f << "import csv, json, sys\n"
         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
         "    rows = list(csv.reader(f, strict=True))\n"
         "print(json.dumps(rows))\n";
  }
  // stderr is merged into the pipe, so a Python traceback becomes the *error text when the exit
  // status is nonzero.
  const std::string cmd = "python3 '" + script + "' '" + path + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    if (error) *error = "cannot run python3";
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (status != 0) {
    if (error) *error = out;
    return std::nullopt;
  }
  auto parsed = core::ParseJSON(out);
  if (!parsed || !parsed->is_array()) {
    if (error) *error = "unexpected output: " + out;
    return std::nullopt;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : *parsed) {
    std::vector<std::string> fields;
    for (const auto& f : row) fields.push_back(f.get<std::string>());
    rows.push_back(std::move(fields));
  }
  return rows;
}

}  // namespace vantrel::testing
