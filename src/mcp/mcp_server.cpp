/*
 * Turns JSON-RPC requests into answers and runs the stdio loop around them. Run reads lines
 * through LineReader, ProcessLine strips and decodes each one, and ProcessRequest dispatches on
 * the method name. For tools/call it checks the arguments against the catalogue's schema, then
 * executeTool looks the name up in a fixed table of function pointers and hands the tool a ToolEnv
 * built from the server's store, auditors and options. A tool's failure comes back as a result
 * flagged isError, while undecodable lines, bad params and unknown methods become JSON-RPC errors.
 * Progress notices and answers both leave through writeLine, whose mutex keeps every line whole.
 */
#include "mcp/mcp_server.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "core/strings.h"
#include "mcp/tool_arguments.h"
#include "mcp/tool_catalogue.h"
#include "mcp/tools.h"

namespace vantrel::mcp {

namespace {

// Client time-out given to both auditors in the constructor.
constexpr auto kAuditorTimeout = std::chrono::seconds(10);
// UTF-8 byte-order mark; ProcessLine strips one leading copy so that a first line that starts with
// it still decodes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using ToolFunc = ToolResult (*)(const ToolEnv&, const ToolArguments&);

// Built once on first use (a function-local static, whose initialisation C++ makes thread-safe)
// and only read afterwards, so concurrent ProcessRequest calls can share it. Its keys must match
// the catalogue's names: a name missing here fails as an unknown tool, and a name missing from the
// catalogue runs without any argument check.
const std::unordered_map<std::string, ToolFunc>& ToolTable() {
  static const std::unordered_map<std::string, ToolFunc> table = {
      {"query_crawl_issues", QueryCrawlIssues},
      {"get_url_audit_details", GetURLAuditDetails},
      {"get_site_graph_summary", GetSiteGraphSummary},
      {"check_llm_bot_parity", CheckLLMBotParity},
      {"audit_llms_txt", AuditLLMsTxt},
      {"list_crawls", ListCrawls},
      {"start_crawl", StartCrawl},
      {"compare_crawls", CompareCrawls},
      {"audit_js_hydration", AuditJSHydration},
      {"get_site_scorecard", GetSiteScorecard},
      {"get_llm_fix_pack", GetLLMFixPack},
      {"verify_fixes_loop", VerifyFixesLoop},
      {"generate_ai_grounding_pack", GenerateAIGroundingPack},
      {"run_ai_visibility_probe", RunAIVisibilityProbe},
      {"map_migration_redirects", MapMigrationRedirects},
      {"get_keyword_alignment", GetKeywordAlignment},
  };
  return table;
}

// The result slot stays empty because a response carries either a result or an error; a null id is
// passed when the request could not be decoded at all.
JSONRPCResponse ErrorResponse(std::optional<core::Json> id, int code, std::string message) {
  return JSONRPCResponse{std::move(id), std::nullopt, JSONRPCError{code, std::move(message)}};
}

core::Json InitializeResult() {
  // Built as a map: members in ascending key order.
  return {{"capabilities", {{"tools", core::Json::object()}}},
          {"protocolVersion", kProtocolVersion},
          {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}};
}

// A notification carries no id, so the client sends no reply; the token is echoed exactly as the
// client sent it, string or number, so the client can match the notice to its call.
core::Json ProgressNotification(const core::Json& token, double progress, const std::string& message) {
  return {{"jsonrpc", "2.0"},
          {"method", "notifications/progress"},
          {"params", {{"progressToken", token}, {"progress", progress}, {"message", message}}}};
}

// A tool's failure is reported inside a successful JSON-RPC result, with isError set and the error
// message as the only text item, so the caller still reads it; only protocol problems become
// JSON-RPC errors.
core::Json ToolCallResultJson(const core::Result<std::string>& outcome) {
  ToolCallResult result;
  result.isError = !outcome.has_value();
  result.content.push_back({"text", outcome ? *outcome : outcome.error().Message()});
  return ToJson(result);
}

}  // namespace

// Both auditors receive public_only when they are built, so the rule holds for every tool that
// uses them and cannot change for the server's lifetime.
MCPServer::MCPServer(db::Store* store, ReadFunc in, WriteFunc out, MCPServerOptions options)
    : store_(store),
      options_(options),
      llms_auditor_(audit::NewLLMsTxtAuditor(kAuditorTimeout, options.public_only)),
      bot_parity_(audit::NewBotParityAuditor(kAuditorTimeout, options.public_only)),
      in_(std::move(in)),
      out_(std::move(out)) {}

std::unique_ptr<MCPServer> NewMCPServer(db::Store* store, ReadFunc in, WriteFunc out, MCPServerOptions options) {
  return std::make_unique<MCPServer>(store, std::move(in), std::move(out), options);
}

std::vector<ToolInfo> MCPServer::GetToolsList() const { return ToolCatalogue(); }

std::optional<JSONRPCResponse> MCPServer::ProcessRequest(const core::Context& ctx, const JSONRPCRequest& request,
                                                         const NotifyFunc& notify, bool by_operator) const {
  // Without an id nothing is answered, and nothing is run.
  if (!request.id) return std::nullopt;
  // The id is copied into the answer unchanged, whatever JSON type it had.
  JSONRPCResponse response{request.id, std::nullopt, std::nullopt};
  const std::string& method = request.method;
  if (method == "ping") {
    response.result = core::Json::object();
  } else if (method == "initialize") {
    response.result = InitializeResult();
  } else if (method == "tools/list") {
    core::Json tools = core::Json::array();
    for (const ToolInfo& tool : GetToolsList()) tools.push_back(ToJson(tool));
    response.result = core::Json{{"tools", std::move(tools)}};
  } else if (method == "tools/call") {
    auto params = DecodeToolCallParams(request.params);
    // Params that cannot be decoded stop here with the invalid-params code, before any tool is
    // looked up.
    if (!params) return ErrorResponse(request.id, kInvalidParamsCode, "Invalid params: " + params.error().Message());
    // Linear scan for the tool's schema; an unknown name skips the check and falls through to
    // executeTool, which answers with an isError result, not a protocol error.
    for (const ToolInfo& tool : GetToolsList()) {
      if (tool.name != params->name) continue;
      if (auto st = CheckToolArguments(tool.inputSchema, params->arguments); !st) {
        return ErrorResponse(request.id, kInvalidParamsCode, "Invalid params: " + st.error().Message());
      }
      break;
    }
    std::function<void(double, const std::string&)> progress;
    // The callback exists only when there is both a notifier and a token; start_crawl tests it
    // before wiring its own progress callbacks.
    if (notify && params->progress_token) {
      // notify is captured by reference, so this callback must not be called after ProcessRequest
      // returns.
      progress = [&notify, token = *params->progress_token](double value, const std::string& message) {
        notify(ProgressNotification(token, value, message));
      };
    }
    response.result = ToolCallResultJson(executeTool(ctx, params->name, params->arguments, std::move(progress), by_operator));
  } else {
    // Any method other than the four handled above, including notification names sent with an id,
    // gets the method-not-found code.
    return ErrorResponse(request.id, kMethodNotFoundCode, fmt::format("Method '{}' not found", method));
  }
  return response;
}

std::optional<std::string> MCPServer::ProcessLine(const core::Context& ctx, std::string_view line,
                                                  const NotifyFunc& notify) const {
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  line = core::TrimSpace(line);
  if (line.empty()) return std::nullopt;
  auto request = DecodeRequest(line);
  if (!request) {
    // An undecodable line has no usable id, so its error goes out with a null id.
    return EncodeLine(ErrorResponse(std::nullopt, kParseErrorCode, "Parse error: " + request.error().Message()));
  }
  auto response = ProcessRequest(ctx, *request, notify);
  if (!response) return std::nullopt;
  return EncodeLine(*response);
}

core::Result<std::string> MCPServer::executeTool(const core::Context& ctx, const std::string& name,
                                                 const core::Json& arguments,
                                                 std::function<void(double, const std::string&)> progress,
                                                 bool by_operator) const {
  const auto& table = ToolTable();
  auto it = table.find(name);
  if (it == table.end()) return core::Fail(fmt::format("unknown tool '{}'", name));
  // The env holds references to the context and store and lives only for this one call.
  ToolEnv env{ctx,
              *store_,
              llms_auditor_,
              bot_parity_,
              options_.public_only,
              options_.max_crawl_urls,
              options_.max_crawl_workers,
              options_.public_service,
              std::move(progress),
              by_operator};
  return it->second(env, ToolArguments(arguments));
}

// The line is copied so that the line feed can be appended and the whole answer handed to out_ in
// a single call; the lock keeps answers and notices from different threads from interleaving.
void MCPServer::writeLine(const std::string& line) {
  if (!out_) return;
  std::lock_guard lock(mu_);
  std::string bytes = line;
  bytes += '\n';
  out_(bytes);
}

core::Status MCPServer::Run(const core::Context& ctx) {
  // With no reader there is nothing to serve, so the loop ends at once with Ok.
  if (!in_) return core::Ok();
  LineReader reader(in_);
  for (;;) {
    auto line = reader.Next();
    if (!line) {
      // End of input is the normal way out of the loop.
      if (core::IsEndOfInput(line.error())) return core::Ok();
      return core::Fail(line.error());
    }
    // Cancellation is checked after a line is read and before it runs, so a line that arrives
    // after cancellation is dropped unprocessed.
    if (auto err = ctx.Err()) return core::Fail(*err);
    // Notices use the same locked writeLine as answers, on this same thread, so a tool's progress
    // lines come before its answer line; compact JSON keeps each message on a single line, as the
    // framing needs.
    const NotifyFunc notify = [this](const core::Json& message) {
      writeLine(core::DumpJSON(message, {.indent = -1, .escape_html = true}));
    };
    if (auto answer = ProcessLine(ctx, *line, notify)) writeLine(*answer);
  }
}

// Retries only when a signal interrupts the read; any other failure becomes an error carrying
// strerror's text.
ReadFunc FdReader(int fd) {
  return [fd](char* buffer, size_t size) -> core::Result<size_t> {
    for (;;) {
      ssize_t n = ::read(fd, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return core::Fail(std::string(std::strerror(errno)));
    }
  };
}

// A short write moves past the bytes already written and loops; a write of zero bytes or any error
// other than EINTR abandons the rest silently, as WriteFunc's contract allows.
WriteFunc FdWriter(int fd) {
  return [fd](std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  };
}

}  // namespace vantrel::mcp
