// One watchdog check of a URL: the page fetched as a browser, then as four
// crawlers at once, and the incidents that raises: downtime, a slow answer,
// a noindex signal, crawlers shut out.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audit/bot_parity.h"
#include "core/context.h"
#include "core/json.h"
#include "core/time.h"
#include "service/visitor_fetch.h"

namespace vantrel::service {

// Incident types in the order a check raises them.
inline constexpr const char* kIncidentDowntime = "DOWNTIME";
inline constexpr const char* kIncidentLatencySpike = "LATENCY_SPIKE";
inline constexpr const char* kIncidentAccidentalNoindex = "ACCIDENTAL_NOINDEX";
inline constexpr const char* kIncidentAIBotBlocked = "AI_BOT_BLOCKED";

struct CheckResult {
  core::Time timestamp;  // start of the check
  int status_code = 0;   // the browser request's; 0 when no answer
  int64_t latency_ms = 0;
  bool is_indexable = true;
  std::string noindex_reason;                // "" when none
  std::map<std::string, int> bot_statuses;   // bot name to status (0: no answer)
  std::vector<std::string> incidents_triggered;
};

// {"timestamp", "status_code", "latency_ms", "is_indexable",
// "noindex_reason" (left out when empty), "bot_statuses",
// "incidents_triggered" (left out when empty)}.
core::Json ToJson(const CheckResult& result);
// Reads what ToJson wrote; fails naming the first member that is missing
// or of the wrong type.
core::Result<CheckResult> CheckResultFromJson(const core::Json& json);

// The bots of the check, a subset of the AI-crawler check's: Googlebot,
// GPTBot, ClaudeBot, PerplexityBot.
const std::vector<audit::BotProfile>& WatchdogBots();

inline constexpr std::string_view kWatchdogBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 "
    "Safari/537.36";
// Bytes of the page searched for a meta robots noindex.
inline constexpr size_t kWatchdogBodyBytes = 131072;
// Each request's whole time, redirects included.
inline constexpr std::chrono::milliseconds kWatchdogProbeTimeout{10'000};
inline constexpr int kWatchdogMaxRedirects = 4;

// Runs the check of `url` with the latency threshold in milliseconds.
// Never fails: no answer is status 0 with "DOWNTIME" (the bots are then not
// asked). `ctx` ends the requests early (a stopping watchdog). Safe to call
// from many threads at once.
CheckResult performProbes(const core::Context& ctx, std::string_view url, int64_t threshold_ms,
                          const VisitorFetch& fetch);

}  // namespace vantrel::service
