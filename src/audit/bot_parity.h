// Bot parity: one URL fetched at the same time as a classic search crawler
// (Googlebot, the baseline) and as three AI answer-engine crawlers, each with
// its published user agent, and what they received compared: a blocking
// status, a noindex header or a very different payload size for an AI
// crawler reveals a site that shuts AI crawlers out or serves them
// something else.
//
// Safety: only the URL given is fetched (plus the redirects it answers
// with, at most 9); only http and https URLs are fetched, and a URL of any
// other scheme, one without a host, or one holding white space or control
// bytes is reported as each profile's error without a request; at most
// kBotParityMaxBody bytes of each body are read; every fetch, redirects
// included, ends after the auditor's time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/json.h"
#include "core/time.h"
#include "db/records.h"

namespace vantrel::core {
class HttpClient;
}

namespace vantrel::audit {

struct BotProfile {
  std::string Name;
  std::string UserAgent;
};

// What the crawlers' operators publish for their user agents: the page
// that describes each crawler, or the address to contact.
inline constexpr std::string_view kGooglebotInfoURL = "http://www.google.com/bot.html";
inline constexpr std::string_view kGPTBotInfoURL = "https://openai.com/gptbot";
inline constexpr std::string_view kOAISearchBotInfoURL = "https://openai.com/searchbot";
inline constexpr std::string_view kClaudeBotContact = "claudebot@anthropic.com";
inline constexpr std::string_view kPerplexityBotInfoURL = "https://perplexity.ai/perplexitybot";

// The four profiles in their fixed order; the first is the baseline.
const std::vector<BotProfile>& BotProfiles();
inline constexpr std::string_view kBaselineBot = "Googlebot";

struct BotResponse {
  std::string BotName;
  int StatusCode = 0;          // final HTTP status; 0 when there was no response
  int64_t ContentLength = 0;   // body bytes read (at most kBotParityMaxBody)
  std::string ContentType;     // the Content-Type header
  std::string XRobotsTag;      // the X-Robots-Tag header
  bool HasNoIndex = false;     // X-Robots-Tag contains "noindex" in any letter case
  int64_t ResponseTimeMs = 0;  // start of the fetch to the final headers, or to the failure
  std::string ErrorMessage;    // request or transport error
};

struct BotParityReport {
  std::string TargetURL;
  core::Time CheckedAt;                         // start of the check, UTC
  std::map<std::string, BotResponse> Responses; // by profile name, one per profile
  std::vector<std::string> Discrepancies;       // in the order found
  std::vector<db::AuditIssue> DetectedIssues;   // one per discrepancy
  bool IsAIFriendly = true;                     // cleared by a blocked or noindexed AI crawler
};

// Keys as in the report: "error_message" is left out when empty;
// "discrepancies" is always an array, "detected_issues" null when empty.
core::Json ToJson(const BotResponse& r);
core::Json ToJson(const BotParityReport& r);

inline constexpr size_t kBotParityMaxBody = 2097152;
// A fetch that has made this many requests and is told to redirect again
// fails with "stopped after 10 redirects": at most 9 redirects are followed.
inline constexpr int kBotParityMaxRequests = 10;
// Used when an auditor is made with a time-out of zero or less.
inline constexpr std::chrono::milliseconds kBotParityDefaultTimeout{10'000};

class BotParityAuditor {
 public:
  // timeout bounds each profile's whole fetch, redirects included.
  // public_only: fetch only public addresses (for checks strangers ask for).
  explicit BotParityAuditor(std::chrono::milliseconds timeout, bool public_only = false);
  ~BotParityAuditor();
  BotParityAuditor(BotParityAuditor&&) noexcept;
  BotParityAuditor& operator=(BotParityAuditor&&) noexcept;

  // Fetches target_url once per profile, all four at once, waits for all of
  // them and compares each AI crawler with the baseline. Never fails: every
  // problem is in the report (a failed fetch is a response with status 0
  // and its error text). Findings carry crawl_id and target_url.
  //
  // Safe to call from several threads at once.
  BotParityReport AuditURL(const core::Context& ctx, std::string_view target_url, std::string_view crawl_id) const;

  std::chrono::milliseconds Timeout() const { return timeout_; }

 private:
  BotResponse Probe(const core::Context& ctx, const BotProfile& profile, const std::string& url) const;

  std::chrono::milliseconds timeout_;
  std::unique_ptr<core::HttpClient> client_;
};

BotParityAuditor NewBotParityAuditor(std::chrono::milliseconds timeout, bool public_only = false);

// Why a URL is not fetched ("" when it may be): not http or https, no host,
// white space or control bytes.
std::string BotParityURLProblem(std::string_view url);

}  // namespace vantrel::audit
