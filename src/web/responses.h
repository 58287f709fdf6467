// The answer forms every route shares: compact JSON with markup escaped,
// plain-text errors, 405 and the "not built yet" answer.
#pragma once

#include <string_view>

#include "core/json.h"
#include "web/web_types.h"

namespace vantrel::web {

// 200 (or `status`), "application/json", one compact document with <, >
// and & escaped inside strings, and a line feed.
void WriteJSON(WebResponse& w, const core::Json& document, int status = 200);
// The message and a line feed as "text/plain; charset=utf-8" with
// X-Content-Type-Options "nosniff".
void WriteError(WebResponse& w, std::string_view message, int status);
// 405 "Method not allowed".
void WriteMethodNotAllowed(WebResponse& w);
// 429 or 503 with Retry-After (whole seconds, at least 1) and the message.
void WriteTryLater(WebResponse& w, int status, std::string_view message, int retry_after_seconds);
// Sets Access-Control-Allow-Origin "*".
void AllowAnyOrigin(WebResponse& w);

// Whether the method is one of the listed ones.
bool MethodIs(const WebRequest& r, std::initializer_list<std::string_view> methods);

}  // namespace vantrel::web
