/*
 * Answers a diagnostic question by running the engine named in its ToolEngine against the
 * visitor's URL, filling a QuestionAnswerResponse through the Answer helpers.
 * ExecuteQuestionAnswer validates and normalizes the input, then dispatches, and any engine it
 * does not list runs the site crawl. AdmitQuestionAnswer and QuestionAnswerCrawls inspect the body
 * before the work; the latter lets the caller tell crawling requests apart. ServeQuestionAnswer
 * decodes the body again and runs the question. The two crawling engines store their results under
 * unguessable IDs and read them back without a deadline.
 */
#include "web/question_answer.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <set>

#include "audit/geo.h"
#include "core/strings.h"
#include "crawler/config.h"
#include "service/ai_bot_check.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "service/redirect_check.h"
#include "service/seo_check.h"
#include "web/json_body.h"
#include "web/questions.h"
#include "web/responses.h"
#include "web/web_input.h"

namespace vantrel::web {

namespace {

// The llms.txt audit gets 4 seconds as a side check in bot parity and the competitor comparison,
// and 6 seconds when it is the whole answer.
constexpr auto kBotLLMsTimeout = std::chrono::seconds(4);
constexpr auto kLLMsCheckTimeout = std::chrono::seconds(6);
// Grounding-pack crawl: at most 10 pages, with 4 workers.
constexpr int kPackMaxURLs = 10;
constexpr int kPackWorkers = 4;
// Site crawl: 12 pages two levels deep, 4 workers, 8 requests per second with bursts of 8, and at
// most 200 issues read back.
constexpr int kSiteMaxURLs = 12;
constexpr int kSiteMaxDepth = 2;
constexpr int kSiteWorkers = 4;
constexpr double kSiteRequestsPerSecond = 8;
constexpr int kSiteBurst = 8;
constexpr int kSiteIssueLimit = 200;
// The competitor of a showdown when the visitor names none.
constexpr std::string_view kPlaceholderCompetitor = "https://example.com";

// The origin whose /llms.txt an engine audits: https unless the visitor
// named a plain-http URL, so a site served only over http is audited where
// it answers.
std::string LLMsOrigin(std::string_view target, std::string_view domain) {
  return (target.starts_with("http://") ? "http://" : "https://") + std::string(domain);
}

// The audit with the guard of `fetch`, within `timeout`, ended early by `ctx`.
core::Result<audit::LLMsTxtReport> AuditLLMsTxt(const core::Context& ctx, const QuestionAnswerEnv& env,
                                                const std::string& origin, std::chrono::milliseconds timeout) {
  // The timeout bounds both the derived context and the auditor, and cancel releases the derived
  // context once the audit returns.
  auto [limited, cancel] = core::WithTimeout(ctx, timeout);
  auto auditor = audit::NewLLMsTxtAuditor(timeout, env.fetch.public_only);
  auto report = auditor.Audit(limited, origin, "");
  cancel();
  return report;
}

std::optional<audit::LLMsTxtReport> FoundOrMissing(core::Result<audit::LLMsTxtReport> report) {
  // A failed audit is treated like a missing file, and its error is dropped.
  if (!report) return std::nullopt;
  return std::move(*report);
}

// A crawl of the visitor's site, under the request's context.
service::CrawlRequest VisitorCrawl(const QuestionAnswerEnv& env, std::string_view prefix, const std::string& target) {
  service::CrawlRequest request{.crawl_id = service::NewCrawlID(prefix, service::CrawlIDKind::kUnguessable),
                                .seed_url = target};
  // The crawl uses the same public-address setting as the single-page fetches.
  request.public_only = env.fetch.public_only;
  request.visitor = true;
  return request;
}

core::Status RunSEOCheck(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a,
                         std::string_view extra) {
  auto report = service::ExecuteSinglePageSEOCheck(ctx, a.target_url, env.fetch);
  if (!report) return core::Fail(fmt::format("unable to fetch {}: {}", a.target_url, report.error().Message()));
  AnswerSEOCheck(a, *report, extra);
  return {};
}

void RunBotParity(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a) {
  auto bots = service::ExecuteAIBotCheck(ctx, a.target_url, env.fetch);
  // Bot parity never fails: the crawler results and a missing or failed llms.txt are both passed
  // on as they are.
  auto llms = FoundOrMissing(AuditLLMsTxt(ctx, env, LLMsOrigin(a.target_url, a.domain), kBotLLMsTimeout));
  AnswerBotParity(a, bots, llms);
}

core::Status RunLLMsCheck(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a,
                          std::string_view extra) {
  auto report = AuditLLMsTxt(ctx, env, LLMsOrigin(a.target_url, a.domain), kLLMsCheckTimeout);
  if (!report) return core::Fail(report.error());
  AnswerLLMsCheck(a, *report, extra);
  return {};
}

void RunGroundingPack(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a) {
  service::CrawlRequest request = VisitorCrawl(env, "q_llms", a.target_url);
  request.max_urls = kPackMaxURLs;
  request.concurrency = kPackWorkers;
  (void)service::RunCrawl(ctx, env.store, request);
  std::vector<db::CrawlNode> nodes;
  // Read without the request's deadline: a crawl its visitor stopped still
  // answers with what it stored.
  if (auto loaded = service::LoadCrawlData(core::Context::Background(), *env.store, request.crawl_id, service::kNodes)) {
    nodes = std::move(loaded->nodes);
  }
  // When no pages load, the pack is built from an empty list and the count is 0.
  AnswerGroundingPack(a, audit::GenerateAIGroundingPack(a.target_url, nodes), nodes.size());
}

void RunRedirectTrace(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a) {
  AnswerRedirectTrace(a, service::ExecuteRedirectCheck(ctx, a.target_url, "", env.fetch));
}

void RunCanonicalVariants(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a) {
  std::string host = core::ToLowerASCII(a.domain);
  if (host.starts_with("www.")) host.erase(0, 4);
  const std::vector<std::string> variants = {"http://" + host, "http://www." + host, "https://" + host,
                                             "https://www." + host};
  std::vector<service::RedirectCheckReport> traces;
  // The variants are traced one after another, so traces line up with variants by index.
  for (const auto& v : variants) traces.push_back(service::ExecuteRedirectCheck(ctx, v, "", env.fetch));
  AnswerCanonicalVariants(a, host, variants, traces);
}

core::Status RunCompetitor(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a,
                           std::string_view extra) {
  std::string competitor = normalizeWebInputURL(extra);
  // A blank or unusable competitor falls back to the placeholder site, so the comparison still
  // runs.
  if (competitor.empty()) competitor = kPlaceholderCompetitor;
  const std::string their_domain = extractDomain(competitor);
  auto mine = service::ExecuteSinglePageSEOCheck(ctx, a.target_url, env.fetch);
  if (!mine) return core::Fail(fmt::format("failed to inspect {}: {}", a.target_url, mine.error().Message()));
  auto theirs = service::ExecuteSinglePageSEOCheck(ctx, competitor, env.fetch);
  if (!theirs) return core::Fail(fmt::format("failed to inspect competitor {}: {}", competitor, theirs.error().Message()));
  auto my_llms = FoundOrMissing(AuditLLMsTxt(ctx, env, LLMsOrigin(a.target_url, a.domain), kBotLLMsTimeout));
  auto their_llms = FoundOrMissing(AuditLLMsTxt(ctx, env, LLMsOrigin(competitor, their_domain), kBotLLMsTimeout));
  // Both SEO reports must succeed, while a failed llms.txt audit only counts as no file. The
  // pointers to mine and theirs are valid only during this call.
  AnswerCompetitor(a, {a.domain, &*mine, my_llms && my_llms->Found}, {their_domain, &*theirs, their_llms && their_llms->Found});
  return {};
}

void RunSiteCrawl(const core::Context& ctx, const QuestionAnswerEnv& env, QuestionAnswerResponse& a) {
  service::CrawlRequest request = VisitorCrawl(env, "web_q", a.target_url);
  request.max_urls = kSiteMaxURLs;
  request.max_depth = kSiteMaxDepth;
  request.concurrency = kSiteWorkers;
  request.requests_per_second = kSiteRequestsPerSecond;
  request.burst = kSiteBurst;
  (void)service::RunCrawl(ctx, env.store, request);

  const core::Context background = core::Context::Background();
  // When the store has no summary, this one is what the answer gets: the crawl ID, the seed URL
  // and a total of 1.
  db::CrawlSummary summary{.CrawlID = request.crawl_id, .SeedURL = a.target_url, .TotalURLs = 1};
  if (auto stored = env.store->GetSummary(background, request.crawl_id)) summary = std::move(*stored);
  service::CrawlData data;
  if (auto loaded = service::LoadCrawlData(background, *env.store, request.crawl_id, service::kNodes, "fetch")) {
    data.nodes = std::move(loaded->nodes);
  }
  if (auto loaded = service::LoadCrawlData(background, *env.store, request.crawl_id, service::kInternalEdges, "fetch")) {
    data.edges = std::move(loaded->edges);
  }
  if (auto loaded =
          service::LoadCrawlData(background, *env.store, request.crawl_id, service::kIssues, "fetch", kSiteIssueLimit)) {
    data.issues = std::move(loaded->issues);
  }
  // Only the overall GEO score is kept.
  const auto geo = audit::ScoreSiteGEO(request.crawl_id, data.nodes).first;
  const auto scorecard = analysis::ComputeSiteScorecard(request.crawl_id, data.nodes, data.edges, data.issues);
  // The link points at the "/report/" route, which builds its page from this stored crawl.
  a.report_url = "/report/" + request.crawl_id;
  AnswerSiteCrawl(a, summary, scorecard, geo.OverallScore);
}

struct AnswerRequest {
  std::string slug, url, context;
};

// Each of slug, url and context must be a string or absent. An absent one becomes empty, and any
// other type rejects the whole body.
std::optional<AnswerRequest> DecodeAnswerRequest(std::string_view body) {
  auto object = DecodeJSONObjectBody(body);
  if (!object) return std::nullopt;
  AnswerRequest request;
  for (auto [name, field] : {std::pair{"slug", &request.slug}, {"url", &request.url}, {"context", &request.context}}) {
    auto member = StringMember(*object, name);
    if (!member) return std::nullopt;
    *field = member->value_or("");
  }
  return request;
}

}  // namespace

core::Result<QuestionAnswerResponse> ExecuteQuestionAnswer(const core::Context& ctx, const QuestionAnswerEnv& env,
                                                           std::string_view slug, std::string_view url,
                                                           std::string_view extra_input) {
  auto question = GetQuestionBySlug(slug);
  if (!question) return core::Fail(fmt::format("question not found: {}", slug));
  std::string target = normalizeWebInputURL(url);
  if (target.empty()) return core::Fail("please enter a valid domain or URL");
  // The size limit is checked on the raw context, before trimming.
  if (extra_input.size() > kMaxQuestionContextBytes) {
    return core::Fail(fmt::format("context too long (at most {} bytes)", kMaxQuestionContextBytes));
  }
  QuestionAnswerResponse a;
  a.domain = extractDomain(target);
  const std::string extra(core::TrimSpace(extra_input));
  if (question->Slug == "is-chatgpt-blocked-from-my-website" && extra.starts_with("/")) {
    if (target.ends_with('/')) target.pop_back();
    target += extra;
  }
  // Refused before anything is fetched or stored.
  if (target.size() > crawler::kMaxURLBytes) return core::Fail("URL too long");
  a.slug = question->Slug;
  a.target_url = target;

  const std::string& engine = question->ToolEngine;
  // A default Status means success, and only the engines that assign it can fail the answer.
  core::Status status;
  if (engine == "seo_check") {
    status = RunSEOCheck(ctx, env, a, extra);
  } else if (engine == "bot_parity") {
    RunBotParity(ctx, env, a);
  } else if (engine == "llms_check") {
    status = RunLLMsCheck(ctx, env, a, extra);
  } else if (engine == "llms_generate") {
    RunGroundingPack(ctx, env, a);
  } else if (engine == "redirect_trace") {
    RunRedirectTrace(ctx, env, a);
  } else if (engine == "canonical_variants") {
    RunCanonicalVariants(ctx, env, a);
  } else if (engine == "competitor_compare") {
    status = RunCompetitor(ctx, env, a, extra);
  } else {
    // Any other engine, including an unknown one, runs the site crawl, matching what
    // QuestionAnswerCrawls reports.
    RunSiteCrawl(ctx, env, a);
  }
  if (!status) return core::Fail(status.error());
  return a;
}

bool AdmitQuestionAnswer(const QuestionAnswerEnv& env, const WebRequest& r, WebResponse& w) {
  if (r.method != "POST") {
    WriteMethodNotAllowed(w);
    return false;
  }
  // The body is checked before the rate limit, so malformed requests spend no budget. The slug is
  // not checked here.
  if (!DecodeAnswerRequest(r.body)) {
    WriteError(w, "Invalid JSON payload", 400);
    return false;
  }
  if (env.limit) {
    if (int wait = env.limit->TryTake(r.client_key); wait > 0) {
      WriteTryLater(w, 429, "Too many diagnostics from this address; try again later", wait);
      return false;
    }
  }
  return true;
}

bool QuestionAnswerCrawls(const WebRequest& r) {
  auto request = DecodeAnswerRequest(r.body);
  // A body that does not decode, or that names no known question, counts as not crawling.
  if (!request) return false;
  auto question = GetQuestionBySlug(request->slug);
  if (!question) return false;
  // Every engine outside this set crawls: llms_generate, the site crawl and any unknown engine
  // that falls through to it.
  static const std::set<std::string, std::less<>> kWithoutCrawl = {
      "seo_check", "bot_parity", "llms_check", "redirect_trace", "canonical_variants", "competitor_compare"};
  return !kWithoutCrawl.contains(question->ToolEngine);
}

void ServeQuestionAnswer(const QuestionAnswerEnv& env, const WebRequest& r, WebResponse& w) {
  if (r.method != "POST") return WriteMethodNotAllowed(w);
  auto request = DecodeAnswerRequest(r.body);
  if (!request) return WriteError(w, "Invalid JSON payload", 400);
  auto answer = ExecuteQuestionAnswer(r.ctx, env, request->slug, request->url, request->context);
  // Every failure, including one from a fetch, is answered with 400.
  if (!answer) return WriteError(w, answer.error().Message(), 400);
  WriteJSON(w, ToJson(*answer));
}

}  // namespace vantrel::web
