/*
 * Builds and inspects chains of errors. Message joins each level's text to its cause's with ": ",
 * and a level with empty text passes its cause's text through unchanged. HasKind follows Cause
 * links until one has the kind.
 */
#include "core/error.h"

namespace vantrel::core {

std::string Error::Message() const {
  if (!cause_) return message_;
  if (message_.empty()) return cause_->Message();
  return message_ + ": " + cause_->Message();
}

Error Wrap(std::string_view context, Error cause) {
  Error e{std::string(context)};
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

bool HasKind(const Error& err, ErrorKind kind) {
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->Kind() == kind) return true;
  }
  return false;
}

Error CanceledError() { return Error("context canceled", ErrorKind::kCanceled); }
Error DeadlineExceededError() { return Error("context deadline exceeded", ErrorKind::kDeadlineExceeded); }
Error EndOfInputError() { return Error("EOF", ErrorKind::kEndOfInput); }

}  // namespace vantrel::core
