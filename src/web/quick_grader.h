// The instant site grade of "/api/quick-grade": a crawl of at most 25
// pages of the visitor's site, its scorecard and three headline issues.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/scorecard.h"
#include "db/records.h"
#include "db/store.h"
#include "web/client_limits.h"
#include "web/web_types.h"

namespace vantrel::web {

// What the grader shares between requests.
struct GraderEnv {
  db::Store* store = nullptr;
  bool public_only = true;     // the crawl fetches public addresses only
  ClientRateLimiter* limit = nullptr;   // gradings per client
};

// The grader's answer when its crawl queue is full.
inline constexpr const char* kGraderBusyMessage = "The grader is busy; try again in a moment";
inline constexpr int kGraderBusyRetrySeconds = 30;

// "https://" in front unless the text begins with "http://" or "https://"
// (case-sensitive).
std::string WithDefaultScheme(std::string_view url);

// The headline issues: the descriptions of the first three quickest wins;
// an empty list when the crawl found none (a visitor is told only what the
// crawl found).
std::vector<std::string> TopIssues(const analysis::SiteScorecard& scorecard);

// Why a crawl reached nothing: empty when some page answered with an HTTP
// status, else the reason of the first failed fetch (or `fallback`).
std::string UnreachableReason(const std::vector<db::CrawlNode>& nodes, std::string_view fallback);

// The URL a grading request names, with the default scheme; or the answer
// that refuses it: 405 for anything but POST, 400 "Invalid JSON payload",
// 400 "Missing target URL", 422 "URL too long" (longer than a crawl could
// ever store).
core::Result<std::string> GradeTarget(const WebRequest& r, WebResponse& w);

// The route's admission check, before the request waits for a crawl turn:
// the request is valid (GradeTarget) and the client has a grading left
// (else 429 with Retry-After). False when it answered.
bool AdmitQuickGrade(const GraderEnv& env, const WebRequest& r, WebResponse& w);

// The route's handler, once admitted and holding a crawl turn: 422 "Could
// not reach <url>: <reason>" when no page of the site could be fetched;
// else 200 with the grade. Runs the crawl on the calling thread with the
// server's context (a visitor who leaves does not stop it; shutting down
// does).
void ServeQuickGrade(const GraderEnv& env, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
