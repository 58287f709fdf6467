// The operator's secret: what lets the service's owner read the leads,
// change built-in partners and list crawls over the web. It comes from the
// environment or a file, never from the command line (where any user of
// the machine can read it), and is compared in constant time.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::web {

inline constexpr const char* kOperatorTokenEnv = "VANTREL_ADMIN_TOKEN";
// Shorter tokens are refused: they can be guessed.
inline constexpr size_t kMinOperatorTokenBytes = 16;

// The token: the file's first line when `file` is given (white space
// trimmed), else `env_value` trimmed; empty when neither is set (the
// operator routes are then disabled). Errors name the file or say the
// token is too short, never the token itself.
core::Result<std::string> LoadOperatorToken(std::string_view env_value, std::string_view file);

// Whether two texts are equal, in time that depends on their lengths only.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// Whether an Authorization header is "Bearer <token>" with this token. An
// empty token matches nothing.
bool BearerMatches(std::string_view authorization, std::string_view token);

}  // namespace vantrel::web
