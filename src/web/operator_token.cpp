/*
 * Loads the operator token and checks Authorization headers against it. LoadOperatorToken runs
 * once at startup, and BearerMatches, built on ConstantTimeEquals, runs on each request.
 */
#include "web/operator_token.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

#include "core/strings.h"

namespace vantrel::web {

core::Result<std::string> LoadOperatorToken(std::string_view env_value, std::string_view file) {
  std::string token;
  if (!file.empty()) {
    std::ifstream in{std::string(file)};
    if (!in) return core::Fail(fmt::format("cannot read the operator token file {}", file));
    std::string line;
    // Only the first line counts, so a trailing newline or any later lines are ignored.
    std::getline(in, line);
    token = std::string(core::TrimSpace(line));
    if (token.empty()) return core::Fail(fmt::format("the operator token file {} is empty", file));
  } else {
    token = std::string(core::TrimSpace(env_value));
  }
  // The length rule covers the file and the environment alike, while an empty environment value
  // passes as the disabled state.
  if (!token.empty() && token.size() < kMinOperatorTokenBytes) {
    return core::Fail(fmt::format("the operator token must be at least {} characters long", kMinOperatorTokenBytes));
  }
  return token;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // A length mismatch sets a bit before the loop, so zero padding cannot make "ab" equal "ab\0".
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

bool BearerMatches(std::string_view authorization, std::string_view token) {
  if (token.empty()) return false;
  std::string_view value = core::TrimSpace(authorization);
  // The scheme match ignores case: "  bearer   abc " trims to "bearer   abc", and its rest, "abc",
  // is what gets compared.
  if (value.size() < 7 || !core::EqualFoldASCII(value.substr(0, 7), "Bearer ")) return false;
  return ConstantTimeEquals(core::TrimSpace(value.substr(7)), token);
}

}  // namespace vantrel::web
