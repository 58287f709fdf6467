// Reads CSV text with Python's csv module (a reader the project did not
// write), for tests of the CSV the project writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// The records as Python's csv.reader sees them, or nullopt when python3 is
// missing or the reader failed (its message goes to *error).
std::optional<std::vector<std::vector<std::string>>> ReadCSVWithPython(const std::string& csv,
                                                                      std::string* error = nullptr);

}  // namespace vantrel::testing
