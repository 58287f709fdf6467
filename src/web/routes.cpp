// The route table of the web service, in its order.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

#include "web/client_limits.h"
#include "web/carriers.h"
#include "web/mcp_endpoint.h"
#include "web/operator_token.h"
#include "web/micro_tools.h"
#include "web/partner_routes.h"
#include "web/question_answer.h"
#include "web/question_pages.h"
#include "web/quick_grader.h"
#include "web/responses.h"
#include "web/self_texts.h"
#include "web/service_identity.h"
#include "web/site_assets.h"
#include "web/static_files.h"
#include "web/watchdog_routes.h"
#include "web/web_server.h"

namespace vantrel::web {

namespace fs = std::filesystem;

namespace {

// What the handlers share for the router's lifetime.
struct SharedState {
  // Each limiter is built from its own interval and burst settings, except question_limit, which
  // reuses the live-check pair. The body then hands the route environments pointers to these
  // members. Those pointers stay valid only while the state is not moved, and BuildServerMux keeps
  // it at one address inside a shared_ptr.
  SharedState(const WebServerConfig& config, db::Store* store, WatchdogService* watchdog_service)
      : watchdog_check_limit(config.Limits.watchdog_check_interval, config.Limits.watchdog_check_burst),
        grader_gate(config.Limits.grader_running, config.Limits.grader_queued),
        grader_limit(config.Limits.grader_interval, config.Limits.grader_burst),
        crawl_tool_limit(config.Limits.crawl_tool_interval, config.Limits.crawl_tool_burst),
        live_check_limit(config.Limits.live_check_interval, config.Limits.live_check_burst),
        tools_limit(config.Limits.tools_interval, config.Limits.tools_burst),
        lead_limit(config.Limits.lead_interval, config.Limits.lead_burst),
        carrier_limit(config.Limits.carrier_interval, config.Limits.carrier_burst),
        question_limit(config.Limits.live_check_interval, config.Limits.live_check_burst),
        webhooks(LeadWebhookOptions{.partner_public_only = !config.AllowPrivateTargets}) {
    // The one AllowPrivateTargets setting, inverted, decides public-only fetching for the grader,
    // the tools' fetches and the partner webhooks alike.
    grader = GraderEnv{store, !config.AllowPrivateTargets, &grader_limit};
    mcp = MCPEndpointLimits{.crawls = &crawl_tool_limit,
                            .live_checks = &live_check_limit,
                            .max_batch_calls = config.Limits.mcp_batch_calls,
                            .max_answer_bytes = config.Limits.mcp_batch_answer_bytes,
                            .operator_token = config.AdminToken};
    tools.store = store;
    tools.fetch.public_only = !config.AllowPrivateTargets;
    tools.fetch.public_base_url = ServicePublicURL(config);
    tools.limit = &tools_limit;
    partners = PartnersEnv{.dir = config.DownloadsDir,
                           .settings = {ServicePublicURL(config), config.ContactEmail},
                           .operator_webhook = config.WebhookURL,
                           .operator_token = config.AdminToken,
                           .store = store,
                           .lead_limit = &lead_limit,
                           .carrier_limit = &carrier_limit,
                           .webhooks = &webhooks};
    watchdog = WatchdogEnv{.service = watchdog_service,
                           .check_limit = &watchdog_check_limit,
                           .is_operator = [token = config.AdminToken](const WebRequest& r) {
                             return BearerMatches(r.headers.Get("Authorization"), token);
                           }};
    // Copies tools.fetch, so it must come after the lines that set that fetch's public_only and
    // base URL.
    questions = QuestionAnswerEnv{.store = store, .fetch = tools.fetch, .limit = &question_limit};
  }
  ClientRateLimiter watchdog_check_limit;
  WatchdogEnv watchdog;
  AdmissionGate grader_gate;
  ClientRateLimiter grader_limit;
  ClientRateLimiter crawl_tool_limit;
  ClientRateLimiter live_check_limit;
  GraderEnv grader;
  MCPEndpointLimits mcp;
  ClientRateLimiter tools_limit;
  MicroToolsEnv tools;
  ClientRateLimiter lead_limit;
  ClientRateLimiter carrier_limit;
  LeadWebhooks webhooks;
  PartnersEnv partners;
  ClientRateLimiter question_limit;
  QuestionAnswerEnv questions;
};

// Routes whose handlers are not built yet: a clear JSON answer instead of
// the static site's 404.
Handler NotBuilt(std::string what) {
  // The name is moved into the handler, so NotBuilt("Exports") answers 501 with {"error": "Exports
  // is not available yet"}.
  return [what = std::move(what)](const WebRequest&, WebResponse& w) {
    WriteJSON(w, core::Json{{"error", what + " is not available yet"}}, 501);
  };
}

// Only "/" is handled specially: index.html when it is a regular file in web_dir, else the
// built-in landing page with 200. Every other path is served from web_dir in the not-found
// directory mode.
void ServeSite(const fs::path& web_dir, const WebRequest& r, WebResponse& w) {
  if (r.path == "/") {
    // Passing ec keeps is_regular_file from throwing, so a filesystem error counts as no file, as
    // does an empty ConfinedPath result.
    std::error_code ec;
    fs::path index = ConfinedPath(web_dir, "/index.html");
    if (!index.empty() && fs::is_regular_file(index, ec)) return ServeFile(r, w, index);
    w.status = 200;
    w.Set("Content-Type", "text/html; charset=utf-8");
    w.body = std::string(FallbackLandingPage());
    return;
  }
  ServeFromDirectory(r, w, web_dir, r.path, DirectoryMode::kNotFound);
}

// Same lookup as the index: tools.html when present, else a 302 to the home page with no body set
// here.
void ServeTools(const fs::path& web_dir, const WebRequest& r, WebResponse& w) {
  std::error_code ec;
  fs::path page = ConfinedPath(web_dir, "/tools.html");
  if (!page.empty() && fs::is_regular_file(page, ec)) return ServeFile(r, w, page);
  w.status = 302;
  w.Set("Location", "/");
}

// Both icon routes send the same SVG; only the ".svg" route adds a one-day public cache header.
void ServeIcon(bool cached, const WebRequest&, WebResponse& w) {
  w.status = 200;
  w.Set("Content-Type", "image/svg+xml; charset=utf-8");
  if (cached) w.Set("Cache-Control", "public, max-age=86400");
  w.body = std::string(FaviconSVG());
}

}  // namespace

// The shared state is made once and captured by value in each handler that uses it, so it lives as
// long as any handler. Match picks the longest pattern, so registration order does not decide
// which route answers. Registering the same pattern again replaces its handler.
ServeMux BuildServerMux(const WebServerConfig& config, db::Store* store, const mcp::MCPServer* mcp,
                        WatchdogService* watchdog) {
  auto state = std::make_shared<SharedState>(config, store, watchdog);
  const fs::path web_dir = config.WebDir;
  const fs::path downloads = config.DownloadsDir;
  ServeMux mux;

  // A prefix pattern that matches every path, so it answers whatever no longer pattern claims.
  mux.Handle("/", [web_dir](const WebRequest& r, WebResponse& w) { ServeSite(web_dir, r, w); });
  // Long route: the admit check runs before the handler. The grader gate bounds how many gradings
  // crawl at once and answers with the busy message and retry seconds when its queue is full.
  mux.HandleLong(
      "/api/quick-grade", [state](const WebRequest& r, WebResponse& w) { ServeQuickGrade(state->grader, r, w); },
      {.admit = [state](const WebRequest& r, WebResponse& w) { return AdmitQuickGrade(state->grader, r, w); },
       .gate = &state->grader_gate,
       .busy_message = kGraderBusyMessage,
       .busy_retry_seconds = kGraderBusyRetrySeconds});
  // A raw pointer into the state. The lambdas below also capture state, unused in their bodies, so
  // that this pointer stays valid for as long as they exist.
  const PartnersEnv* partners = &state->partners;
  mux.Handle("/api/lead-capture", [state, partners](const WebRequest& r, WebResponse& w) { ServeLeadCapture(*partners, r, w); });
  mux.Handle("/api/leads/summary", [state, partners](const WebRequest& r, WebResponse& w) { ServeLeadsSummary(*partners, r, w); });
  // Runs once while the router is built, before any carriers request can be served.
  EnsureCarriersFile(partners->dir, partners->settings);
  mux.Handle("/carriers", [state, partners](const WebRequest& r, WebResponse& w) { ServeProvisioningPage(*partners, r, w); });
  mux.Handle("/carriers/", [state, partners](const WebRequest& r, WebResponse& w) { ServeProvisioningPage(*partners, r, w); });
  mux.Handle("/api/carriers", [state, partners](const WebRequest& r, WebResponse& w) { ServeCarriersAPI(*partners, r, w); });
  mux.Handle("/widget.js", ServeWidgetScript);
  mux.Handle("/tools", [web_dir](const WebRequest& r, WebResponse& w) { ServeTools(web_dir, r, w); });
  mux.Handle("/tools/", [web_dir](const WebRequest& r, WebResponse& w) { ServeTools(web_dir, r, w); });
  // The four tools: request and budget checked before any turn is taken;
  // the grounding pack's crawl takes a turn at the grader's gate.
  const auto tool = [&mux, state](const char* path, void (*serve)(const MicroToolsEnv&, const WebRequest&, WebResponse&),
                                  AdmissionGate* gate) {
    // The tool lambda holds mux by reference, so it may only be called during BuildServerMux, as
    // it is just below.
    mux.HandleLong(path, [state, serve](const WebRequest& r, WebResponse& w) { serve(state->tools, r, w); },
                   {.admit = [state](const WebRequest& r, WebResponse& w) { return AdmitMicroTool(state->tools, r, w); },
                    .gate = gate,
                    .busy_message = kCrawlToolBusyMessage,
                    .busy_retry_seconds = kGraderBusyRetrySeconds});
  };
  // These three pass no gate. Only the grounding pack, which crawls, shares the grader's gate, so
  // its crawls and the gradings draw on the same running and queued slots.
  tool("/api/tools/ai-bot-check", ServeAIBotCheck, nullptr);
  tool("/api/tools/redirect-checker", ServeRedirectCheck, nullptr);
  tool("/api/tools/seo-check", ServeSEOCheck, nullptr);
  tool("/api/tools/llms-txt", ServeGroundingPack, &state->grader_gate);
  mux.Handle("/q", [state, partners](const WebRequest& r, WebResponse& w) { ServeQuestionHub(*partners, r, w); });
  mux.Handle("/q/", [state, partners](const WebRequest& r, WebResponse& w) { ServeQuestionPage(*partners, r, w); });
  mux.Handle("/api/questions", ServeQuestionsAPI);
  // The answers that crawl take a turn of the grader's crawl gate.
  mux.HandleLong(
      "/api/q/answer", [state](const WebRequest& r, WebResponse& w) { ServeQuestionAnswer(state->questions, r, w); },
      {.admit = [state](const WebRequest& r, WebResponse& w) { return AdmitQuestionAnswer(state->questions, r, w); },
       .gate = &state->grader_gate,
       .gate_when = QuestionAnswerCrawls,
       .busy_message = kCrawlToolBusyMessage,
       .busy_retry_seconds = kGraderBusyRetrySeconds});
  mux.Handle("/favicon.svg", [](const WebRequest& r, WebResponse& w) { ServeIcon(true, r, w); });
  mux.Handle("/favicon.ico", [](const WebRequest& r, WebResponse& w) { ServeIcon(false, r, w); });
  // Computed once here; each of the four self-description handlers holds its own copy.
  const std::string base = ServicePublicURL(config);
  mux.Handle("/robots.txt", [base](const WebRequest& r, WebResponse& w) { ServeSelfRobotsTxt(base, r, w); });
  mux.Handle("/sitemap.xml", [base](const WebRequest& r, WebResponse& w) { ServeSelfSitemapXML(base, r, w); });
  mux.Handle("/llms.txt", [base](const WebRequest& r, WebResponse& w) { ServeSelfLLMsTxt(base, r, w); });
  mux.Handle("/llms-full.txt", [base](const WebRequest& r, WebResponse& w) { ServeSelfLLMsFullTxt(base, r, w); });
  PrepareDownloadsDirectory(downloads);
  mux.Handle("/downloads/", [downloads](const WebRequest& r, WebResponse& w) {
    // The pattern guarantees the path starts with "/downloads/", and Serve only passes clean paths
    // on. The cut therefore keeps the leading slash of the rest: "/downloads/a.zip" becomes
    // "/a.zip".
    std::string_view rel = std::string_view(r.path).substr(std::string_view("/downloads").size());
    ServeFromDirectory(r, w, downloads, rel, DirectoryMode::kList);
  });
  // Long route without limits: no admit check and no gate.
  mux.Handle(
      "/report/", [state, partners](const WebRequest& r, WebResponse& w) { ServeReport(*partners, r, w); },
      RouteKind::kLong);
  // Registered only when a watchdog service was given; otherwise those paths fall through to the
  // "/" site route.
  if (watchdog != nullptr) {
    mux.Handle("/api/watchdog", [state](const WebRequest& r, WebResponse& w) { ServeWatchdog(state->watchdog, r, w); });
    mux.HandleLong(
        "/api/watchdog/check", [state](const WebRequest& r, WebResponse& w) { ServeWatchdogCheck(state->watchdog, r, w); },
        {.admit = [state](const WebRequest& r, WebResponse& w) { return AdmitWatchdogCheck(state->watchdog, r, w); }});
  }
  // Likewise, the MCP routes exist only with a server. The endpoint has an admit check but no
  // gate.
  if (mcp != nullptr) {
    mux.HandleLong("/api/mcp", [mcp, state](const WebRequest& r, WebResponse& w) { ServeMCP(*mcp, state->mcp, r, w); },
                   {.admit = [mcp, state](const WebRequest& r, WebResponse& w) { return AdmitMCP(*mcp, state->mcp, r, w); }});
    mux.Handle("/api/mcp/tools", [mcp](const WebRequest& r, WebResponse& w) { ServeMCPTools(*mcp, r, w); });
  }
  return mux;
}

}  // namespace vantrel::web
