// Base64 (the standard alphabet, with padding), as the DevTools protocol
// carries bodies and uploads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::headless {

std::string Base64Encode(std::string_view bytes);

// Nothing when text holds a character outside the alphabet or is cut
// short; padding is optional.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace vantrel::headless
