// Lines of a byte stream for the stdio transport: a line ends at a line
// feed, a carriage return right before it is dropped, and a last line
// without a line feed still counts. A line must fit, with its line feed,
// into a buffer that starts at 1 MiB and grows to at most 10 MiB.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"

namespace vantrel::mcp {

// Reads up to `size` bytes into `buffer`; 0 means the input has ended.
using ReadFunc = std::function<core::Result<size_t>(char* buffer, size_t size)>;

inline constexpr size_t kInitialLineBuffer = 1024 * 1024;
inline constexpr size_t kMaxLineBuffer = 10 * 1024 * 1024;

class LineReader {
 public:
  explicit LineReader(ReadFunc read, size_t max_buffer = kMaxLineBuffer);

  // The next line without its line ending. At the end of the input an
  // error for which core::IsEndOfInput holds; a line that does not fit
  // fails with "read input: line longer than the 10485760-byte buffer"
  // (for the default size), as does a failing read with its cause. After an
  // error every later call fails the same way.
  core::Result<std::string> Next();

 private:
  ReadFunc read_;
  size_t max_buffer_;
  std::string buffer_;  // bytes read but not yet handed out, from start_
  size_t start_ = 0;
  size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
  bool at_end_ = false;
  std::optional<core::Error> failed_;
};

}  // namespace vantrel::mcp
