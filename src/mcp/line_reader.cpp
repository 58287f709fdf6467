/*
 * Next searches the buffer for a line feed from where the last search stopped and hands out the
 * line by advancing start_. When there is no line feed it compacts the buffer and reads at most 64
 * KiB more, never growing past max_buffer_. End of input, an overlong line or a read error is kept
 * in failed_ and returned by every later call.
 */
#include "mcp/line_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace vantrel::mcp {

namespace {
constexpr size_t kReadChunk = 64 * 1024;
}  // namespace

LineReader::LineReader(ReadFunc read, size_t max_buffer) : read_(std::move(read)), max_buffer_(max_buffer) {
  buffer_.reserve(std::min(kInitialLineBuffer, max_buffer_));
}

core::Result<std::string> LineReader::Next() {
  if (failed_) return core::Fail(*failed_);
  for (;;) {
    const size_t pending = buffer_.size() - start_;
    const char* begin = buffer_.data() + start_;
    // Starting at scanned_ means bytes already searched are not searched again after each read.
    if (const void* lf = std::memchr(begin + scanned_, '\n', pending - scanned_); lf != nullptr) {
      size_t length = static_cast<const char*>(lf) - begin;
      std::string line(begin, length);
      start_ += length + 1;
      scanned_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned_ = pending;
    if (at_end_) {
      if (pending == 0) {
        failed_ = core::EndOfInputError();
        return core::Fail(*failed_);
      }
      std::string line(begin, pending);
      start_ = buffer_.size();
      scanned_ = 0;
      if (line.back() == '\r') line.pop_back();
      return line;
    }
    // The line so far and its line feed must still fit in the buffer.
    if (pending >= max_buffer_) {
      failed_ = core::Error(fmt::format("read input: line longer than the {}-byte buffer", max_buffer_));
      return core::Fail(*failed_);
    }
    // Drop what was handed out before reading more.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    // room is at least 1: start_ is 0 here, so buffer_.size() equals pending, which is below
    // max_buffer_.
    const size_t room = std::min(kReadChunk, max_buffer_ - buffer_.size());
    const size_t old_size = buffer_.size();
    buffer_.resize(old_size + room);
    auto got = read_(buffer_.data() + old_size, room);
    if (!got) {
      buffer_.resize(old_size);
      failed_ = core::Wrap("read input", got.error());
      return core::Fail(*failed_);
    }
    buffer_.resize(old_size + *got);
    if (*got == 0) at_end_ = true;
  }
}

}  // namespace vantrel::mcp
