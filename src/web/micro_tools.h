// The four micro-tools of the web service: the AI-crawler access check,
// the redirect tracer, the one-page SEO check and the grounding pack from a
// ten-page crawl. Each takes a URL a stranger typed, so each fetch passes
// the public-address guard, the four routes share one budget per client,
// and the crawl waits for a turn at the grader's gate (the router holds
// it, see LongRouteLimits).
#pragma once

#include "db/store.h"
#include "service/visitor_fetch.h"
#include "web/client_limits.h"
#include "web/web_types.h"

namespace vantrel::web {

// What the tools share between requests.
struct MicroToolsEnv {
  db::Store* store = nullptr;
  service::VisitorFetch fetch;          // the guard and the service's user agent
  ClientRateLimiter* limit = nullptr;   // the four routes together, per client
};

// The answer of the grounding-pack route when the crawl gate is full.
inline constexpr const char* kCrawlToolBusyMessage = "The crawler is busy; try again in a moment";

// The admission check of all four routes, before anything waits: 405
// "Method not allowed" to anything but POST, 400 "Missing URL" when the
// body does not decode or its `url` is empty, 429 with Retry-After when the
// client's budget is spent. False when it answered.
bool AdmitMicroTool(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w);

// The handlers, once admitted. The URL gets "https://" in front unless it
// begins with "http://" or "https://" (case-sensitive). Fetches run with
// the server's context: a visitor who leaves does not stop them, the
// service's shutdown does.

// "/api/tools/ai-bot-check": the five crawlers' results as a list.
void ServeAIBotCheck(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w);
// "/api/tools/redirect-checker": the trace with the service's user agent.
void ServeRedirectCheck(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w);
// "/api/tools/seo-check": the page's report; 500 with the check's error.
void ServeSEOCheck(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w);
// "/api/tools/llms-txt", holding a turn of the grader's crawl gate: a
// crawl of at most ten pages with four workers (stored under an
// unguessable "tool_llms_" ID), then the grounding pack of its pages; 422
// "Could not reach <url>: <reason>" when no page of the site answered.
void ServeGroundingPack(const MicroToolsEnv& env, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
