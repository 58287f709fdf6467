/*
 * Serves the single-URL check routes, whose POST body must be a JSON object with a non-empty "url"
 * that ToolURL extracts. AdmitMicroTool checks that body and, when a limiter is configured,
 * charges the client before the handler runs. The Serve functions parse the body again, run a
 * service check under the server context with the shared fetch options, and write its JSON.
 * ServeGroundingPack instead runs a small crawl into the store, loads its nodes and builds a
 * grounding pack from them.
 */
#include "web/micro_tools.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "audit/ai_grounding.h"
#include "service/ai_bot_check.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "service/redirect_check.h"
#include "service/seo_check.h"
#include "web/json_body.h"
#include "web/quick_grader.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

constexpr int kPackMaxURLs = 10;
constexpr int kPackWorkers = 4;

// The URL of a tool request, or nullopt with the refusal already written.
std::optional<std::string> ToolURL(const WebRequest& r, WebResponse& w) {
  // Every other method gets the method-not-allowed answer, so the body is never examined for it.
  if (r.method != "POST") {
    WriteMethodNotAllowed(w);
    return std::nullopt;
  }
  if (auto body = DecodeJSONObjectBody(r.body)) {
    // A body that is not JSON, has no "url", or holds a non-string, null or empty value falls
    // through to the same 400.
    if (auto member = StringMember(*body, "url"); member && *member && !(*member)->empty()) {
      return WithDefaultScheme(**member);
    }
  }
  WriteError(w, "Missing URL", 400);
  return std::nullopt;
}

}  // namespace

bool AdmitMicroTool(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w) {
  // The request is validated before the limiter, so a malformed request costs the client no
  // tokens.
  if (!ToolURL(r, w)) return false;
  if (env.limit) {
    if (int wait = env.limit->TryTake(r.client_key); wait > 0) {
      WriteTryLater(w, 429, "Too many checks from this address; try again later", wait);
      return false;
    }
  }
  return true;
}

void ServeAIBotCheck(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w) {
  auto url = ToolURL(r, w);
  if (!url) return;
  WriteJSON(w, service::ToJson(service::ExecuteAIBotCheck(r.server_ctx, *url, env.fetch)));
}

void ServeRedirectCheck(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w) {
  auto url = ToolURL(r, w);
  if (!url) return;
  WriteJSON(w, service::ToJson(service::ExecuteRedirectCheck(r.server_ctx, *url, "", env.fetch)));
}

void ServeSEOCheck(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w) {
  auto url = ToolURL(r, w);
  if (!url) return;
  auto report = service::ExecuteSinglePageSEOCheck(r.server_ctx, *url, env.fetch);
  if (!report) return WriteError(w, report.error().Message(), 500);
  WriteJSON(w, service::ToJson(*report));
}

void ServeGroundingPack(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w) {
  auto url = ToolURL(r, w);
  if (!url) return;
  service::CrawlRequest request{.crawl_id = service::NewCrawlID("tool_llms", service::CrawlIDKind::kUnguessable),
                                .seed_url = *url};
  request.max_urls = kPackMaxURLs;
  request.concurrency = kPackWorkers;
  request.public_only = env.fetch.public_only;
  request.visitor = true;
  // A failed crawl does not end the request: its message is kept and decides the answer only when
  // no pages were reached.
  const std::string crawl_failure = service::RunFailure(service::RunCrawl(r.server_ctx, env.store, request));

  std::vector<db::CrawlNode> nodes;
  // A failed load leaves nodes empty, which UnreachableReason then weighs together with the crawl
  // failure.
  if (auto loaded = service::LoadCrawlData(core::Context::Background(), *env.store, request.crawl_id,
                                           service::kNodes)) {
    nodes = std::move(loaded->nodes);
  }
  // A site that answered nothing gets its reason, not a pack of no pages.
  if (std::string reason = UnreachableReason(nodes, crawl_failure); !reason.empty()) {
    return WriteError(w, fmt::format("Could not reach {}: {}", *url, reason), 422);
  }
  WriteJSON(w, audit::ToJson(audit::GenerateAIGroundingPack(*url, nodes)));
}

}  // namespace vantrel::web
