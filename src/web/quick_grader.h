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
  AdmissionGate* gate = nullptr;        // crawls running and queued
  ClientRateLimiter* limit = nullptr;   // gradings per client address
};

// "https://" in front unless the text begins with "http://" or "https://"
// (case-sensitive).
std::string WithDefaultScheme(std::string_view url);

// The headline issues: the descriptions of the first three quickest wins,
// or the two fixed texts when there are none.
std::vector<std::string> TopIssues(const analysis::SiteScorecard& scorecard);

// Why a crawl reached nothing: empty when some page answered with an HTTP
// status, else the reason of the first failed fetch (or `fallback`).
std::string UnreachableReason(const std::vector<db::CrawlNode>& nodes, std::string_view fallback);

// The route's handler: 405 for anything but POST; 400 "Invalid JSON
// payload" and 400 "Missing target URL"; 429 with Retry-After when the
// client's rate or the crawl queue is exhausted; 422 "Could not reach
// <url>: <reason>" when no page of the site could be fetched; else 200
// with the grade. Runs the crawl on the calling thread with the server's
// context (a visitor who leaves does not stop it; shutting down does).
void ServeQuickGrade(const GraderEnv& env, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
