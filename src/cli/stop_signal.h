// Running a service until SIGINT or SIGTERM: the signal ends the context the
// service runs with, so it can stop accepting, drain and return in order.
#pragma once

#include <cstdio>
#include <functional>

#include "core/context.h"
#include "core/error.h"

namespace vantrel::cli {

// Calls `serve` with a context that ends when SIGINT or SIGTERM arrives
// (then "[Vantrel] Stopping: finishing running requests" goes to `err`),
// and returns what `serve` returned. SIGPIPE is ignored from here on; the
// previous handlers of the two stop signals are restored before returning.
// Fails, without calling `serve`, when the signals cannot be watched.
core::Result<core::Status> ServeUntilStopSignal(std::FILE* err,
                                                const std::function<core::Status(const core::Context&)>& serve);

}  // namespace vantrel::cli
