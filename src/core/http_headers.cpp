/*
 * Looks up header fields by a linear scan of the whole list, comparing names with ASCII case
 * folding, so each lookup costs time in proportion to the number of fields.
 */
#include "core/http_headers.h"

#include <algorithm>

#include "core/strings.h"

namespace vantrel::core {

std::string HttpHeaders::Get(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    // The first match wins, so a repeated field gives its earliest value.
    if (EqualFoldASCII(k, name)) return v;
  }
  return "";
}

bool HttpHeaders::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return EqualFoldASCII(f.first, name); });
}

std::vector<std::string> HttpHeaders::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_) {
    if (EqualFoldASCII(k, name)) out.push_back(v);
  }
  return out;
}

}  // namespace vantrel::core
