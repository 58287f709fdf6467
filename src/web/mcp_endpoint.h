// MCP over HTTP: "/api/mcp" (CORS pre-flight, the endpoint event stream,
// the discovery document, single and batch JSON-RPC POSTs) and
// "/api/mcp/tools".
#pragma once

#include "mcp/mcp_server.h"
#include "web/client_limits.h"
#include "web/web_types.h"

namespace vantrel::web {

// What one POST may cost. Tool calls that reach the network take tokens
// of the client's buckets, batches included: crawls and the headless
// browser from `crawls`, bot parity, llms.txt audits and visibility probes
// from `live_checks`; when the POST asks for more than is left it is
// answered 429 with Retry-After and nothing is run. A batch holds at most
// `max_batch_calls` messages (else one -32600 error and nothing is run);
// once its answers pass `max_answer_bytes`, the calls left are answered
// with a -32000 error instead of being run; and once the client has gone,
// nothing more of it runs.
struct MCPEndpointLimits {
  ClientRateLimiter* crawls = nullptr;
  ClientRateLimiter* live_checks = nullptr;
  size_t max_batch_calls = 50;
  size_t max_answer_bytes = 2 * 1024 * 1024;
  // The operator's token: a POST carrying it as Bearer may list crawls.
  std::string operator_token;
};

void ServeMCP(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w);

// The route's admission check: everything but a POST that runs a tool is
// answered here at once (discovery, pings, the tool list, errors, a batch
// over the cap), so only tool calls wait for a turn of the client's own.
// False when it answered.
bool AdmitMCP(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w);
void ServeMCPTools(const mcp::MCPServer& server, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
