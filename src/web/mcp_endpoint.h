// MCP over HTTP: "/api/mcp" (CORS pre-flight, the endpoint event stream,
// the discovery document, single and batch JSON-RPC POSTs) and
// "/api/mcp/tools".
#pragma once

#include "mcp/mcp_server.h"
#include "web/client_limits.h"
#include "web/web_types.h"

namespace vantrel::web {

// Tool calls that start crawls or a browser: each takes a token of the
// caller's bucket in `crawl_limit`; when one is refused the whole POST is
// answered 429 with Retry-After and nothing is run.
void ServeMCP(const mcp::MCPServer& server, ClientRateLimiter& crawl_limit, const WebRequest& r, WebResponse& w);
void ServeMCPTools(const mcp::MCPServer& server, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
