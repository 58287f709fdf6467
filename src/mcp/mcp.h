// MCP server: what other subsystems may use.
//
// - MCPServer, NewMCPServer (mcp_server.h): the JSON-RPC request processor.
//   The web service's HTTP endpoint decodes each message with DecodeRequest
//   and answers it with ProcessRequest (thread-safe, writes nothing); the
//   mcp run mode calls Run over standard input and output (FdReader,
//   FdWriter).
// - JSONRPCRequest, JSONRPCResponse, JSONRPCError, ToolInfo, ToolCallResult,
//   ToolContent, DecodeRequest, EncodeLine and the error codes (jsonrpc.h).
// - GetToolsList of MCPServer: the tool catalogue (tool_catalogue.h).
#pragma once

#include "mcp/jsonrpc.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_catalogue.h"
