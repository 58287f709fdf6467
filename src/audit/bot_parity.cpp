// The bot parity check: four concurrent fetches of one URL and their
// comparison with the baseline crawler.
#include "audit/bot_parity.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "audit/findings.h"
#include "core/http_client.h"
#include "core/strings.h"
#include "core/url.h"

namespace vantrel::audit {

namespace {

// Sent with every request of every profile, so the profiles differ only in their user agent.
constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kAcceptLanguage = "en-US,en;q=0.9";
// A baseline body of at most this many bytes is never compared for size.
constexpr int64_t kMinComparedBytes = 2048;

// Any other status, 304 included, is taken as the final answer.
bool IsFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Case-insensitive substring test on the whole header value.
bool ContainsNoIndex(std::string_view tag) {
  return core::ToLowerASCII(tag).find("noindex") != std::string::npos;
}

int64_t MillisSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
  // duration_cast truncates to whole milliseconds.
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

}  // namespace

// Built once on first use. Name is the key each response is stored under in report.Responses.
const std::vector<BotProfile>& BotProfiles() {
  static const std::vector<BotProfile> kProfiles = {
      {"Googlebot", fmt::format("Mozilla/5.0 (compatible; Googlebot/2.1; +{})", kGooglebotInfoURL)},
      {"GPTBot", fmt::format("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +{})",
                             kGPTBotInfoURL)},
      {"ClaudeBot", fmt::format("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; ClaudeBot/1.0; +{})",
                                kClaudeBotContact)},
      {"PerplexityBot",
       fmt::format("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; PerplexityBot/1.0; +{})",
                   kPerplexityBotInfoURL)},
  };
  return kProfiles;
}

core::Json ToJson(const BotResponse& r) {
  core::Json j{{"bot_name", r.BotName},
               {"status_code", r.StatusCode},
               {"content_length", r.ContentLength},
               {"content_type", r.ContentType},
               {"x_robots_tag", r.XRobotsTag},
               {"has_noindex", r.HasNoIndex},
               {"response_time_ms", r.ResponseTimeMs}};
  // error_message appears only when an error was recorded.
  if (!r.ErrorMessage.empty()) j["error_message"] = r.ErrorMessage;
  return j;
}

core::Json ToJson(const BotParityReport& r) {
  core::Json responses = core::Json::object();
  for (const auto& [name, response] : r.Responses) responses[name] = ToJson(response);
  core::Json discrepancies = core::Json::array();
  for (const auto& d : r.Discrepancies) discrepancies.push_back(d);
  // detected_issues is null when there are none, whereas discrepancies is always an array.
  core::Json issues = nullptr;
  if (!r.DetectedIssues.empty()) {
    issues = core::Json::array();
    for (const auto& i : r.DetectedIssues) issues.push_back(db::ToJson(i));
  }
  return core::Json{{"target_url", r.TargetURL},
                    {"checked_at", r.CheckedAt.FormatRFC3339Nano()},
                    {"responses", std::move(responses)},
                    {"discrepancies", std::move(discrepancies)},
                    {"detected_issues", std::move(issues)},
                    {"is_ai_friendly", r.IsAIFriendly}};
}

std::string BotParityURLProblem(std::string_view url) {
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) {
      return fmt::format("invalid URL {}: white space and control characters are not allowed", core::Quote(url));
    }
  }
  auto parsed = core::ParseURL(url);
  if (!parsed) return fmt::format("invalid URL {}: {}", core::Quote(url), parsed.error().Message());
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    // A reference with no scheme, such as "/path", gets its own message.
    if (parsed->scheme.empty()) {
      return fmt::format("invalid URL {}: not an absolute http or https URL", core::Quote(url));
    }
    return fmt::format("unsupported URL scheme {} in {}: only http and https URLs are checked",
                       core::Quote(parsed->scheme), core::Quote(url));
  }
  if (parsed->host.empty()) return fmt::format("invalid URL {}: no host", core::Quote(url));
  return "";
}

BotParityAuditor::BotParityAuditor(std::chrono::milliseconds timeout, bool public_only)
    : timeout_(timeout.count() > 0 ? timeout : kBotParityDefaultTimeout) {
  core::HttpClientOptions http;
  http.timeout = timeout_;
  http.connect_timeout = timeout_;
  http.tls_timeout = std::chrono::milliseconds(0);
  http.max_redirects = 0;  // followed here, so the limit and its error text are exact
  http.max_body_bytes = kBotParityMaxBody;
  http.public_only = public_only;
  client_ = std::make_unique<core::HttpClient>(std::move(http));
}

BotParityAuditor::~BotParityAuditor() = default;
// Move-only, because the client is held through a unique_ptr.
BotParityAuditor::BotParityAuditor(BotParityAuditor&&) noexcept = default;
BotParityAuditor& BotParityAuditor::operator=(BotParityAuditor&&) noexcept = default;

BotParityAuditor NewBotParityAuditor(std::chrono::milliseconds timeout, bool public_only) {
  return BotParityAuditor(timeout, public_only);
}

BotResponse BotParityAuditor::Probe(const core::Context& ctx, const BotProfile& profile,
                                    const std::string& url) const {
  using Clock = std::chrono::steady_clock;
  // Every failure ends in ErrorMessage and returns; StatusCode keeps its default, which AuditURL
  // reads as no baseline answer.
  BotResponse out;
  out.BotName = profile.Name;
  const auto start = Clock::now();
  // One deadline for the whole fetch, redirects included.
  auto [fetch_ctx, cancel] = core::WithTimeout(ctx, timeout_);

  std::string current = url;
  // requests counts every request sent, the first included. With a limit of N, at most N requests
  // go out and the N-th redirect is reported as stopped.
  for (int requests = 0;;) {
    core::HttpRequest req;
    req.url = current;
    req.headers.Add("User-Agent", profile.UserAgent);
    req.headers.Add("Accept", kAccept);
    req.headers.Add("Accept-Language", kAcceptLanguage);
    // Called once the headers are in (when a body follows): the time of the
    // answer, and no body read for a redirect that will be followed.
    std::optional<Clock::time_point> headers_at;
    req.want_body = [&headers_at](const core::HttpResponse& r) {
      headers_at = Clock::now();
      return !(IsFollowedRedirect(r.status_code) && !r.headers.Get("Location").empty());
    };
    auto resp = client_->Do(fetch_ctx, req);
    // Falls back to the current time when want_body never ran.
    const auto answered = headers_at.value_or(Clock::now());
    ++requests;
    if (!resp) {
      out.ErrorMessage = resp.error().Message();
      // Transport errors are timed up to now, because no headers arrived.
      out.ResponseTimeMs = MillisSince(start, Clock::now());
      cancel();
      return out;
    }

    const std::string location = resp->headers.Get("Location");
    if (IsFollowedRedirect(resp->status_code) && !location.empty()) {
      std::string fail;
      auto base = core::ParseURL(current);
      // When the current URL itself does not parse, its parse error is reported as the Location
      // failure.
      auto next = base ? core::ResolveURL(*base, location) : core::Result<core::URL>(core::Fail(base.error()));
      if (!next) {
        fail = fmt::format("Get {}: failed to parse Location header {}: {}", core::Quote(current),
                           core::Quote(location), next.error().Message());
      } else {
        // The fragment is dropped so it is never part of the next request.
        next->fragment.clear();
        next->has_fragment = false;
        const std::string next_url = next->String();
        if (next->scheme != "http" && next->scheme != "https") {
          fail = fmt::format("Get {}: unsupported protocol scheme {}", core::Quote(next_url), core::Quote(next->scheme));
        } else if (requests >= kBotParityMaxRequests) {
          fail = fmt::format("Get {}: stopped after {} redirects", core::Quote(next_url), kBotParityMaxRequests);
        } else {
          current = next_url;
          continue;
        }
      }
      out.ErrorMessage = std::move(fail);
      // Redirect failures are timed up to the redirect's own headers.
      out.ResponseTimeMs = MillisSince(start, answered);
      cancel();
      return out;
    }

    out.StatusCode = resp->status_code;
    out.ContentType = resp->headers.Get("Content-Type");
    out.XRobotsTag = resp->headers.Get("X-Robots-Tag");
    out.HasNoIndex = ContainsNoIndex(out.XRobotsTag);
    out.ResponseTimeMs = MillisSince(start, answered);
    // Bytes of body actually received, not the Content-Length header.
    out.ContentLength = static_cast<int64_t>(resp->body.size());
    // cancel is called on every exit, releasing the per-fetch deadline.
    cancel();
    return out;
  }
}

BotParityReport BotParityAuditor::AuditURL(const core::Context& ctx, std::string_view target_url,
                                           std::string_view crawl_id) const {
  BotParityReport report;
  report.TargetURL = std::string(target_url);
  report.CheckedAt = core::Time::Now();
  const auto& profiles = BotProfiles();

  // For a bad URL every profile gets the same error, no request is sent, and no discrepancies are
  // produced.
  if (std::string problem = BotParityURLProblem(target_url); !problem.empty()) {
    for (const auto& p : profiles) {
      BotResponse r;
      r.BotName = p.Name;
      r.ErrorMessage = problem;
      report.Responses[p.Name] = std::move(r);
    }
    return report;
  }

  std::mutex mu;  // guards report.Responses
  auto run = [&](const BotProfile& p) {
    // Probe runs outside the lock; only the map write is serialized.
    BotResponse r = Probe(ctx, p, report.TargetURL);
    std::lock_guard lock(mu);
    report.Responses[p.Name] = std::move(r);
  };
  std::vector<std::thread> tasks;
  tasks.reserve(profiles.size());
  for (const auto& p : profiles) {
    try {
      // std::cref passes the profile by reference, which holds because BotProfiles returns a
      // static list.
      tasks.emplace_back(run, std::cref(p));
    } catch (const std::system_error&) {
      run(p);  // no thread to be had: this profile runs here
    }
  }
  for (auto& t : tasks) t.join();

  const BotResponse& base = report.Responses[std::string(kBaselineBot)];
  // A baseline with no status, a failed fetch, means no comparison at all, and IsAIFriendly keeps
  // its default.
  if (base.StatusCode == 0) return report;
  // Each difference is recorded twice: its message in Discrepancies and a full finding with
  // details in DetectedIssues.
  auto add = [&](const char* severity, const char* rule, std::string message, std::string details) {
    report.Discrepancies.push_back(message);
    report.DetectedIssues.push_back(MakeFinding(crawl_id, report.TargetURL, core::Time::Now(),
                                                db::IssueCategory::kIndexability, severity, rule, std::move(message),
                                                std::move(details)));
  };
  for (const auto& p : profiles) {
    if (p.Name == kBaselineBot) continue;
    const BotResponse& bot = report.Responses[p.Name];
    // Only 401, 403 and 503 count as blocking, and only when the baseline got 200.
    if (base.StatusCode == 200 && (bot.StatusCode == 401 || bot.StatusCode == 403 || bot.StatusCode == 503)) {
      report.IsAIFriendly = false;
      add(db::IssueSeverity::kCritical, "AI_BOT_BLOCKED",
          fmt::format("{} blocked with HTTP {} while Googlebot received 200 OK", p.Name, bot.StatusCode),
          fmt::format("WAF or server rules are blocking {}. Site will be invisible in AI search answers.", p.Name));
    }
    // Compared whatever the status codes are.
    if (!base.HasNoIndex && bot.HasNoIndex) {
      report.IsAIFriendly = false;
      add(db::IssueSeverity::kWarning, "AI_BOT_NOINDEX",
          fmt::format("{} delivered noindex directive via X-Robots-Tag while Googlebot did not", p.Name),
          "Site allows traditional search indexing but explicitly prohibits AI search models.");
    }
    // Worked example: a 10000-byte baseline against a 2000-byte answer gives ratio 0.2, below
    // 0.25, and a delta of 80%. A 40000-byte answer gives ratio 4 and a delta of 300%. This
    // finding leaves IsAIFriendly unchanged.
    if (base.StatusCode == 200 && bot.StatusCode == 200 && base.ContentLength > kMinComparedBytes) {
      const double ratio = static_cast<double>(bot.ContentLength) / static_cast<double>(base.ContentLength);
      if (ratio < 0.25 || ratio > 3) {
        const auto delta = static_cast<int64_t>(std::fabs(1 - ratio) * 100);
        add(db::IssueSeverity::kWarning, "AI_CLOAKING_SUSPECTED",
            fmt::format("{} received vastly different payload size ({} bytes vs Googlebot's {} bytes, ~{}% delta)",
                        p.Name, bot.ContentLength, base.ContentLength, delta),
            "Severe content size disparity indicates bot cloaking, dynamic payload strip, or interstitial "
            "challenge.");
      }
    }
  }
  return report;
}

}  // namespace vantrel::audit
