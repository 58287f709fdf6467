/*
 * Answers the quick-grade route in two passes. AdmitQuickGrade validates the request through
 * GradeTarget and then draws on the per-client limiter. ServeQuickGrade validates again, runs a
 * small crawl of the target, loads what the crawl stored and builds a scorecard from it.
 * GradeTarget writes its own refusal into the response, so each caller only checks whether it
 * failed. A crawl with no page that answered an HTTP status gets a 422 instead of a grade.
 */
#include "web/quick_grader.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "crawler/config.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "web/json_body.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

// Bounds of every grading crawl, all copied into the CrawlRequest: page count, concurrent workers
// and request rate. The issue limit caps how many issues the load reads back, and kTopIssues caps
// how many descriptions TopIssues returns.
constexpr int kGradeMaxURLs = 25;
constexpr int kGradeWorkers = 5;
constexpr double kGradeRequestsPerSecond = 8;
constexpr int kGradeIssueLimit = 100;
constexpr size_t kTopIssues = 3;

}  // namespace

std::string WithDefaultScheme(std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  return "https://" + std::string(url);
}

std::vector<std::string> TopIssues(const analysis::SiteScorecard& scorecard) {
  std::vector<std::string> top;
  for (const auto& win : scorecard.QuickestWins) {
    // Checked before each push, so two quickest wins yield two descriptions and ten yield three.
    if (top.size() == kTopIssues) break;
    top.push_back(win.Description);
  }
  return top;
}

std::string UnreachableReason(const std::vector<db::CrawlNode>& nodes, std::string_view fallback) {
  for (const auto& node : nodes) {
    // One node with any positive status code means the site answered, even with an error status
    // such as 404, so no reason is given.
    if (node.StatusCode > 0) return "";
  }
  for (const auto& node : nodes) {
    if (!node.IndexabilityReason.empty()) return node.IndexabilityReason;
  }
  // Also reached when nodes is empty, as after a failed load. It returns the crawl's failure text,
  // else a fixed message, so the result is never empty here.
  return fallback.empty() ? std::string("no page could be fetched") : std::string(fallback);
}

core::Result<std::string> GradeTarget(const WebRequest& r, WebResponse& w) {
  auto refuse = [&](std::string_view message, int status) -> core::Result<std::string> {
    WriteError(w, message, status);
    return core::Fail(std::string(message));
  };
  if (r.method != "POST") {
    WriteMethodNotAllowed(w);
    return core::Fail("Method not allowed");
  }
  auto body = DecodeJSONObjectBody(r.body);
  if (!body) return refuse("Invalid JSON payload", 400);
  auto url_member = StringMember(*body, "url");
  if (!url_member) return refuse("Invalid JSON payload", 400);
  const std::string raw_url = url_member->value_or("");
  std::string_view trimmed = core::TrimSpace(raw_url);
  if (trimmed.empty()) return refuse("Missing target URL", 400);
  std::string target = WithDefaultScheme(trimmed);
  // Refused before any crawl starts, so nothing of it is stored.
  if (target.size() > crawler::kMaxURLBytes) return refuse("URL too long", 422);
  return target;
}

bool AdmitQuickGrade(const GraderEnv& env, const WebRequest& r, WebResponse& w) {
  // Validation comes first, so a malformed request is answered without spending a grading from the
  // client's allowance.
  if (!GradeTarget(r, w)) return false;
  if (env.limit) {
    // TryTake returns seconds to wait, and only a positive wait refuses. With no limiter
    // configured, every valid request is admitted.
    if (int wait = env.limit->TryTake(r.client_key); wait > 0) {
      WriteTryLater(w, 429, "Too many gradings from this address; try again later", wait);
      return false;
    }
  }
  return true;
}

void ServeQuickGrade(const GraderEnv& env, const WebRequest& r, WebResponse& w) {
  // Parsed again because admission keeps no result; a failure here has already written its answer.
  auto parsed = GradeTarget(r, w);
  if (!parsed) return;
  const std::string& target = *parsed;

  service::CrawlRequest request{.crawl_id = service::NewCrawlID("web_grader", service::CrawlIDKind::kUnguessable), .seed_url = target};
  request.max_urls = kGradeMaxURLs;
  request.concurrency = kGradeWorkers;
  request.requests_per_second = kGradeRequestsPerSecond;
  request.public_only = env.public_only;
  request.visitor = true;
  const std::string crawl_failure = service::RunFailure(service::RunCrawl(r.server_ctx, env.store, request));

  const core::Context background = core::Context::Background();
  service::CrawlData data;
  // If loading fails, data stays empty and the check below answers 422 with the crawl's failure or
  // the default reason.
  if (auto loaded = service::LoadCrawlData(background, *env.store, request.crawl_id, service::kAllCrawlParts, "fetch",
                                           kGradeIssueLimit)) {
    data = std::move(*loaded);
  }
  // A site that answered nothing has no grade: saying so beats a score of
  // an empty crawl with made-up issues.
  if (std::string reason = UnreachableReason(data.nodes, crawl_failure); !reason.empty()) {
    return WriteError(w, fmt::format("Could not reach {}: {}", target, reason), 422);
  }
  const analysis::SiteScorecard scorecard =
      analysis::ComputeSiteScorecard(request.crawl_id, data.nodes, data.edges, data.issues);

  core::Json answer = core::Json::object();
  answer["crawl_id"] = request.crawl_id;
  answer["report_url"] = "/report/" + request.crawl_id;
  answer["score"] = scorecard.OverallScore;
  answer["grade"] = scorecard.OverallGrade;
  answer["top_issues"] = TopIssues(scorecard);
  // The site's own URLs, like every other figure of the grade: external
  // link checks are made apart and not counted.
  answer["total_urls"] = std::max<int64_t>(1, scorecard.TotalURLs);
  answer["scorecard"] = analysis::ToJson(scorecard);
  WriteJSON(w, answer);
}

}  // namespace vantrel::web
