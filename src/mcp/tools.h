// The tools behind "tools/call": one function per tool, each reading its
// arguments, doing its work through the store and the service layer, and
// answering with its result text or its error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/bot_parity.h"
#include "audit/llms_txt.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "db/store.h"
#include "mcp/tool_arguments.h"
#include "service/crawl_runner.h"

namespace vantrel::mcp {

// What a tool may use: the caller's context and the server's shared parts.
struct ToolEnv {
  const core::Context& ctx;
  db::Store& store;
  const audit::LLMsTxtAuditor& llms_auditor;
  const audit::BotParityAuditor& bot_parity;
  // Tools that fetch sites reach public addresses only (set when strangers
  // call them over the web service).
  bool public_only = false;
  int max_crawl_urls = 0;     // 0: start_crawl's own cap
  int max_crawl_workers = 0;  // 0: start_crawl's own cap
  // Called by strangers: new crawls get unguessable IDs and visitor
  // limits, and list_crawls answers only the operator (the crawls are
  // the strangers' own).
  bool public_service = false;
  // Tells the caller how a long tool is getting on (a growing figure and a
  // line of text); empty when the caller asked for no progress.
  std::function<void(double progress, const std::string& message)> progress;
  // The caller sent the public service's operator token.
  bool by_operator = false;
};

using ToolResult = core::Result<std::string>;

// list_crawls on a public service without the operator's token.
inline constexpr std::string_view kListCrawlsNeedsOperator =
    "list_crawls needs the operator token on this service: send Authorization: Bearer <token>";

// Crawl ID stamped on the findings of the live checks.
inline constexpr std::string_view kProbeCrawlID = "mcp_probe";
// Stand-ins when a crawl has no seed URL at all.
inline constexpr std::string_view kPlaceholderOrigin = "https://example.com";
inline constexpr std::string_view kPlaceholderHost = "example.com";

// Tools over one stored crawl (stored_crawl_tools.cpp).
ToolResult QueryCrawlIssues(const ToolEnv& env, const ToolArguments& args);
ToolResult GetURLAuditDetails(const ToolEnv& env, const ToolArguments& args);
ToolResult GetSiteGraphSummary(const ToolEnv& env, const ToolArguments& args);
ToolResult ListCrawls(const ToolEnv& env, const ToolArguments& args);
ToolResult GetKeywordAlignment(const ToolEnv& env, const ToolArguments& args);

// Analyses of whole stored crawls (analysis_tools.cpp).
ToolResult CompareCrawls(const ToolEnv& env, const ToolArguments& args);
ToolResult GetSiteScorecard(const ToolEnv& env, const ToolArguments& args);
ToolResult VerifyFixesLoop(const ToolEnv& env, const ToolArguments& args);
ToolResult MapMigrationRedirects(const ToolEnv& env, const ToolArguments& args);

// Artefacts built from a stored crawl (artefact_tools.cpp).
ToolResult GetLLMFixPack(const ToolEnv& env, const ToolArguments& args);
ToolResult GenerateAIGroundingPack(const ToolEnv& env, const ToolArguments& args);
ToolResult RunAIVisibilityProbe(const ToolEnv& env, const ToolArguments& args);

// Crawling and live checks (live_tools.cpp).
ToolResult CheckLLMBotParity(const ToolEnv& env, const ToolArguments& args);
ToolResult AuditLLMsTxt(const ToolEnv& env, const ToolArguments& args);
ToolResult StartCrawl(const ToolEnv& env, const ToolArguments& args);
// The crawl start_crawl asks for: a new "crawl_<nanoseconds>" ID, the seed
// as given, max_urls above 0 capped at 10000 (else 1000), concurrency of 1
// or more capped at 1000 workers (else 10).
service::CrawlRequest StartCrawlRequest(const ToolArguments& args);
ToolResult AuditJSHydration(const ToolEnv& env, const ToolArguments& args);

// ---- Shared by the tools (tool_output.cpp) ----

// The result text: two-space indentation, <, > and & escaped inside
// strings. Fails for a document holding a non-finite number, which JSON
// cannot carry.
ToolResult EncodeToolResult(const core::Json& document);

// A list the store returned: null when it is empty, as an absent list.
template <typename T>
core::Json StoredList(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  core::Json list = core::Json::array();
  for (const T& item : items) list.push_back(ToJson(item));
  return list;
}

}  // namespace vantrel::mcp
