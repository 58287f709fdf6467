// Errors as values: an Error carries its text and an optional wrapped cause.
// Result<T> is std::expected<T, Error>; Status is Result<void>.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::core {

// Kinds that callers test for anywhere in a cause chain.
enum class ErrorKind { kGeneric, kCanceled, kDeadlineExceeded, kEndOfInput };

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kGeneric)
      : message_(std::move(message)), kind_(kind) {}

  // The full text: "context: cause text" for wrapped errors.
  std::string Message() const;
  // The text of this level only, without its cause.
  const std::string& OwnText() const { return message_; }
  ErrorKind Kind() const { return kind_; }
  const Error* Cause() const { return cause_.get(); }

  // Builds "context: <cause>", keeping the cause inspectable.
  friend Error Wrap(std::string_view context, Error cause);

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::kGeneric;
  std::shared_ptr<const Error> cause_;
};

Error Wrap(std::string_view context, Error cause);

// True when err or any of its causes has the kind.
bool HasKind(const Error& err, ErrorKind kind);
inline bool IsCanceled(const Error& err) { return HasKind(err, ErrorKind::kCanceled); }
inline bool IsDeadlineExceeded(const Error& err) { return HasKind(err, ErrorKind::kDeadlineExceeded); }
inline bool IsEndOfInput(const Error& err) { return HasKind(err, ErrorKind::kEndOfInput); }

Error CanceledError();          // "context canceled"
Error DeadlineExceededError();  // "context deadline exceeded"
Error EndOfInputError();        // "EOF"

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline std::unexpected<Error> Fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
inline Status Ok() { return {}; }

}  // namespace vantrel::core
