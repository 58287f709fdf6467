// Bounded gzip decoding for downloaded files: output stops at a cap, so a
// small file that inflates to gigabytes costs no more than the cap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::crawler {

// Decodes gzip data (one or more members) into at most max_bytes bytes.
// Reaching the cap is not an error: the output is the first max_bytes bytes.
// A bad header, corrupt data or input that ends inside a member is.
core::Result<std::string> GunzipLimited(std::string_view gz, size_t max_bytes);

}  // namespace vantrel::crawler
