// HTTP header fields as a list in received (or insertion) order. Names
// compare without regard to ASCII case; values are kept as given. Not
// synchronised: one thread at a time may use an instance.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::core {

class HttpHeaders {
 public:
  // Appends a field; an existing field of the same name is kept (repeated
  // fields such as Set-Cookie stay separate).
  void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // Value of the first field with this name, or "" when there is none.
  std::string Get(std::string_view name) const;
  // Whether some field has this name (also when its value is empty).
  bool Has(std::string_view name) const;
  // Values of every field with this name, in order; empty when none.
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }
  void Clear() { fields_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace vantrel::core
