// The live llms.txt audit: fetch, parse, lint, look for the full version and
// probe the first links.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "audit/findings.h"
#include "audit/llms_txt.h"
#include "core/http_client.h"
#include "core/strings.h"
#include "core/url.h"

namespace vantrel::audit {

namespace {

constexpr const char* kMissingDetails =
    "Implementing /llms.txt provides curated, markdown-structured context for LLM crawlers & developer agents.";
constexpr const char* kLintDetails =
    "Ensure /llms.txt adheres to the standard: # Title, > Summary, and - [Doc](url): notes.";

// A request that can be handed to the client: its URL must parse and carry
// a scheme. Anything else (the base of a site URL written without one) is
// refused before any network work.
core::Result<core::HttpRequest> BuildRequest(std::string method, const std::string& url,
                                             const std::string& user_agent) {
  auto parsed = core::ParseURL(url);
  if (!parsed) return core::Fail(core::Wrap(fmt::format("parse {}", core::Quote(url)), parsed.error()));
  if (!parsed->IsAbsolute()) {
    return core::Fail(fmt::format("parse {}: missing protocol scheme", core::Quote(url)));
  }
  core::HttpRequest req;
  req.method = std::move(method);
  req.url = url;
  if (!user_agent.empty()) req.headers.Add("User-Agent", user_agent);
  return req;
}

// Probes one link: HEAD first, GET when the server refuses HEAD with 405.
// Bodies are never read. A link without an answer has status 0; any status
// of 400 or more, or 0, is broken.
void ProbeLink(core::HttpClient& client, const core::Context& ctx, const std::string& user_agent,
               LLMsTxtLink& link) {
  auto judge = [&link](int status) {
    link.StatusCode = status;
    link.IsBroken = status == 0 || status >= 400;
  };
  auto head = BuildRequest("HEAD", link.URL, user_agent);
  if (!head) return judge(0);
  auto resp = client.Do(ctx, *head);
  if (!resp) return judge(0);
  if (resp->status_code != 405) return judge(resp->status_code);

  auto get = BuildRequest("GET", link.URL, user_agent);
  if (!get) {
    link.StatusCode = 405;
    link.IsBroken = true;
    return;
  }
  get->want_body = [](const core::HttpResponse&) { return false; };
  resp = client.Do(ctx, *get);
  judge(resp ? resp->status_code : 0);
}

}  // namespace

LLMsTxtAuditor::LLMsTxtAuditor(LLMsTxtAuditorOptions options) : options_(std::move(options)) {
  core::HttpClientOptions http;
  http.timeout = options_.timeout;
  http.max_redirects = options_.max_redirects;
  http.max_body_bytes = options_.max_body_bytes;
  http.public_only = options_.public_only;
  client_ = std::make_unique<core::HttpClient>(std::move(http));
}

LLMsTxtAuditor::~LLMsTxtAuditor() = default;
LLMsTxtAuditor::LLMsTxtAuditor(LLMsTxtAuditor&&) noexcept = default;
LLMsTxtAuditor& LLMsTxtAuditor::operator=(LLMsTxtAuditor&&) noexcept = default;

LLMsTxtAuditor NewLLMsTxtAuditor(std::chrono::milliseconds timeout, bool public_only) {
  LLMsTxtAuditorOptions options;
  options.timeout = timeout;
  options.public_only = public_only;
  return LLMsTxtAuditor(std::move(options));
}

core::Result<LLMsTxtReport> LLMsTxtAuditor::Audit(const core::Context& ctx, std::string_view site_url,
                                                  std::string_view crawl_id, LLMsTxtReport* partial) const {
  auto parsed = core::ParseURL(site_url);
  if (!parsed) return core::Fail(core::Wrap("parse seed url", parsed.error()));

  LLMsTxtReport report;
  report.BaseURL = parsed->scheme + "://" + parsed->HostPort();
  report.Location = report.BaseURL + "/llms.txt";

  auto request = BuildRequest("GET", report.Location, options_.fetch_user_agent);
  if (!request) {
    if (partial != nullptr) *partial = std::move(report);
    return core::Fail(request.error());
  }
  auto response = client_->Do(ctx, *request);
  if (!response || response->status_code != 200) {
    report.DetectedIssues.push_back(MakeFinding(crawl_id, report.Location, core::Time::Now(),
                                                db::IssueCategory::kIndexability, db::IssueSeverity::kInfo,
                                                "LLMS_TXT_MISSING", "Missing /llms.txt file", kMissingDetails));
    return report;
  }
  report.Found = true;

  // The full version is only looked for; a failed request leaves it unset.
  // No user agent of our own goes with it.
  const std::string full_location = report.BaseURL + "/llms-full.txt";
  if (auto head = BuildRequest("HEAD", full_location, "")) {
    if (auto full = client_->Do(ctx, *head)) {
      report.HasFullVersion = full->status_code == 200;
      if (report.HasFullVersion) report.FullLocation = full_location;
    }
  }

  std::string_view body = response->body;
  if (response->truncated) {
    // The cap cut the file mid-line: parse the complete lines only.
    size_t last_newline = body.rfind('\n');
    body = last_newline == std::string_view::npos ? std::string_view() : body.substr(0, last_newline + 1);
  }
  ParseLLMsTxt(body, report.BaseURL, report);

  if (core::TrimSpace(report.Title).empty()) report.LintErrors.push_back("Missing H1 project title (# Project Name)");
  if (core::TrimSpace(report.Summary).empty()) {
    report.LintErrors.push_back("Missing summary blockquote (> Summary description)");
  }
  if (report.TotalLinks == 0) report.LintErrors.push_back("No markdown hyperlinks found in document");
  for (const auto& lint : report.LintErrors) {
    report.DetectedIssues.push_back(MakeFinding(crawl_id, report.Location, core::Time::Now(),
                                                db::IssueCategory::kMetadata, db::IssueSeverity::kWarning,
                                                "LLMS_TXT_LINT_ERROR", "Invalid /llms.txt syntax: " + lint,
                                                kLintDetails));
  }

  // The first links in file order are probed by a few workers pulling
  // indexes; each worker writes only the link it took.
  std::vector<LLMsTxtLink*> probed;
  for (auto& section : report.Sections) {
    for (auto& link : section.Links) {
      if (std::cmp_greater_equal(probed.size(), options_.max_probed_links)) break;
      probed.push_back(&link);
    }
  }
  if (!probed.empty()) {
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i = next++; i < probed.size(); i = next++) {
        ProbeLink(*client_, ctx, options_.probe_user_agent, *probed[i]);
      }
    };
    const size_t workers = std::min(probed.size(), static_cast<size_t>(std::max(options_.max_probes_in_flight, 1)));
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (size_t w = 0; w < workers; ++w) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the threads already started take the remaining links
      }
    }
    if (pool.empty()) work();
    for (auto& t : pool) t.join();
  }

  // Counted after all probes have ended, in link order, so the findings come
  // out in the order of the file whatever order the answers arrived in.
  for (const LLMsTxtLink* link : probed) {
    if (!link->IsBroken) continue;
    ++report.BrokenLinks;
    report.DetectedIssues.push_back(MakeFinding(
        crawl_id, report.Location, core::Time::Now(), db::IssueCategory::kLinks, db::IssueSeverity::kWarning,
        "LLMS_TXT_BROKEN_LINK", fmt::format("Broken documentation link in /llms.txt: {}", link->URL),
        fmt::format("Probe returned HTTP status {}", link->StatusCode)));
  }
  return report;
}

}  // namespace vantrel::audit
