// Finds the browser executable: the VANTREL_CHROME setting when present,
// otherwise the first of chromium, chromium-browser and google-chrome on
// PATH. The environment is read through a function so callers (and tests)
// can supply their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::headless {

// Returns the value of an environment variable, nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
EnvLookup ProcessEnv();

// An explicit VANTREL_CHROME wins: a name without a slash is searched on
// PATH, a path must be an executable file; either way it is not silently
// replaced by another browser. Without it the usual names are searched.
core::Result<std::string> FindBrowser(const EnvLookup& env);

}  // namespace vantrel::headless
