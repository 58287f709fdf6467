// MCPServer: the JSON-RPC request processor behind both transports (lines
// on standard input and output here, the web service's HTTP endpoint) and
// the stdio loop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/bot_parity.h"
#include "audit/llms_txt.h"
#include "core/context.h"
#include "core/error.h"
#include "db/store.h"
#include "mcp/jsonrpc.h"
#include "mcp/line_reader.h"

namespace vantrel::mcp {

// Writes one whole answer line (line feed included); failures are ignored.
using WriteFunc = std::function<void(std::string_view bytes)>;
// Sends the caller one notification (a JSON-RPC message without an id)
// while its request runs; called on the thread that runs the request.
using NotifyFunc = std::function<void(const core::Json& message)>;

inline constexpr const char* kProtocolVersion = "2024-11-05";
inline constexpr const char* kServerName = "vantrel-mcp";
inline constexpr const char* kServerVersion = "1.0.0";

// How the tools reach the network.
struct MCPServerOptions {
  // Tools that fetch sites (start_crawl, check_llm_bot_parity,
  // audit_llms_txt, audit_js_hydration) refuse non-public addresses: for a
  // server that strangers call over the web.
  bool public_only = false;
  // Caps on what start_crawl may ask for, above its own; 0 keeps its own.
  int max_crawl_urls = 0;
  int max_crawl_workers = 0;
  // Strangers call this server (the web service): crawls get unguessable
  // IDs and visitor limits, and list_crawls answers only its operator.
  bool public_service = false;
};

class MCPServer {
 public:
  // `store` must outlive the server. `in` and `out` are only used by Run
  // and may be empty for a server that only backs the HTTP endpoint.
  MCPServer(db::Store* store, ReadFunc in, WriteFunc out, MCPServerOptions options = {});
  MCPServer(const MCPServer&) = delete;
  MCPServer& operator=(const MCPServer&) = delete;

  // The stdio loop: one request per line, answered in order on the calling
  // thread, each answer written whole under the output lock. Returns Ok
  // when the input ends; the read error when reading fails or a line is
  // longer than the buffer (nothing is written for that line); the
  // context's error when it is cancelled (seen before each line).
  core::Status Run(const core::Context& ctx);

  // Performs one decoded request and builds its answer; writes nothing and
  // takes no lock. No answer for a request without an id. Safe to call
  // from many threads at once: tools keep no state and share only the store
  // and the auditors, which allow concurrent use. The context reaches the
  // tools (crawls, live fetches, rendering).
  //
  // "tools/call" checks the arguments against the tool's schema first: a
  // wrong type or a value outside an enum is error -32602 naming the
  // argument, and the tool does not run. When the call carries
  // `_meta.progressToken` and `notify` is set, a tool that reports progress
  // (start_crawl) sends "notifications/progress" through it as it goes;
  // without `notify` (the HTTP endpoint) nothing is sent and the answer
  // comes at the end as always. `by_operator` tells a public service that
  // the caller proved to be its operator (list_crawls answers only then).
  std::optional<JSONRPCResponse> ProcessRequest(const core::Context& ctx, const JSONRPCRequest& request,
                                                const NotifyFunc& notify = {}, bool by_operator = false) const;

  // One line of the stdio framing after it was read: drops a leading UTF-8
  // byte-order mark, trims white space, decodes one request (a batch array
  // is a parse error) and processes it. Returns the answer line without its
  // line feed, or nothing (blank line, notification). Same thread safety as
  // ProcessRequest.
  std::optional<std::string> ProcessLine(const core::Context& ctx, std::string_view line,
                                         const NotifyFunc& notify = {}) const;

  // The tool catalogue, built afresh on every call.
  std::vector<ToolInfo> GetToolsList() const;

 private:
  // Runs one tool by exact name; its result text or its error.
  // `progress` may be empty (no progress asked for).
  core::Result<std::string> executeTool(const core::Context& ctx, const std::string& name, const core::Json& arguments,
                                        std::function<void(double, const std::string&)> progress = {},
                                        bool by_operator = false) const;
  // Writes the line and a line feed to out_ under mu_.
  void writeLine(const std::string& line);

  db::Store* store_;
  MCPServerOptions options_;
  audit::LLMsTxtAuditor llms_auditor_;
  audit::BotParityAuditor bot_parity_;
  ReadFunc in_;
  WriteFunc out_;
  std::mutex mu_;  // held while one answer line is written to out_
};

// A server over `store` whose auditors use 10-second client time-outs.
std::unique_ptr<MCPServer> NewMCPServer(db::Store* store, ReadFunc in = {}, WriteFunc out = {},
                                        MCPServerOptions options = {});

// Reading and writing a file descriptor (standard input and output); reads
// and writes are retried after interruptions, writes until every byte is
// out or the descriptor fails.
ReadFunc FdReader(int fd);
WriteFunc FdWriter(int fd);

}  // namespace vantrel::mcp
