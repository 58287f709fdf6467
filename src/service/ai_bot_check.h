// The AI-crawler access check: one page fetched at the same time as five
// well-known crawlers, each with its operator's user agent, telling which
// of them the site shuts out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audit/bot_parity.h"
#include "core/context.h"
#include "core/json.h"
#include "service/visitor_fetch.h"

namespace vantrel::service {

struct AIBotCheckResult {
  std::string bot_name;
  std::string user_agent;
  int status_code = 0;     // final answer's status; 0 when none arrived
  bool is_blocked = false; // 401, 403 or 503, or no answer at all
  int64_t latency_ms = 0;  // before the request was built until the final headers (or the failure)
  std::string block_type;  // "403_WAF_or_AccessDenied", "none" or "connection_error"
  std::string error;       // why no answer arrived ("" when one did)
};

// {"bot_name", "user_agent", "status_code", "is_blocked", "latency_ms",
// "block_type", "error"}; the last two are left out when empty.
core::Json ToJson(const AIBotCheckResult& result);
core::Json ToJson(const std::vector<AIBotCheckResult>& results);

// The five crawlers in their fixed order: Googlebot, GPTBot, OAI-SearchBot,
// ClaudeBot, PerplexityBot.
const std::vector<audit::BotProfile>& AIBotCheckBots();

// Each bot's fetch ends after this long, redirects included.
inline constexpr std::chrono::milliseconds kAIBotCheckTimeout{10'000};
// Redirects followed per bot; a fifth redirect answer is taken as the final one.
inline constexpr int kAIBotCheckMaxRedirects = 4;

// Fetches `url` once per bot, all at once, and returns when the slowest has
// finished: one result per bot, in the bots' order. Never fails: a URL that
// cannot be requested, a refused destination or a transport failure is a
// result with status 0, "connection_error" and its reason. No body is read.
// `ctx` may end the fetches early (the service's shutdown). Safe to call
// from many threads at once.
std::vector<AIBotCheckResult> ExecuteAIBotCheck(const core::Context& ctx, std::string_view url,
                                                const VisitorFetch& fetch);
// The same with another set of bots, one result per bot in their order.
std::vector<AIBotCheckResult> ExecuteAIBotCheck(const core::Context& ctx, std::string_view url,
                                                const VisitorFetch& fetch, const std::vector<audit::BotProfile>& bots);

}  // namespace vantrel::service
