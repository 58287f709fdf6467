/*
 * Runs the AI-crawler access check. ExecuteAIBotCheck starts one thread per bot profile, each
 * calling CheckAsBot, which vets the URL, fetches it under its own deadline with that bot's user
 * agent and turns the final status into a result. Results land in slots preallocated in bot order,
 * so the output order never depends on which fetch finishes first.
 */
#include "service/ai_bot_check.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <system_error>
#include <thread>

#include "core/http_client.h"
#include "core/strings.h"
#include "core/url.h"

namespace vantrel::service {

namespace {

constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// Only these three statuses count as a block; any other answer, 404 or 500 included, is reported
// as not blocked.
bool IsBlockingStatus(int status) { return status == 401 || status == 403 || status == 503; }

// Used both for URLs rejected before any request and for fetch failures; the bot name, agent and
// any latency already in `r` are kept.
AIBotCheckResult Unanswered(AIBotCheckResult r, std::string error) {
  r.status_code = 0;
  r.is_blocked = true;
  r.block_type = "connection_error";
  r.error = std::move(error);
  return r;
}

AIBotCheckResult CheckAsBot(const core::Context& parent, const audit::BotProfile& bot, const std::string& url,
                            const VisitorFetch& fetch) {
  const auto start = std::chrono::steady_clock::now();
  AIBotCheckResult result{.bot_name = bot.Name, .user_agent = bot.UserAgent};
  // A URL refused by BotParityURLProblem returns before a client is built, with latency 0.
  if (std::string problem = audit::BotParityURLProblem(url); !problem.empty()) {
    return Unanswered(std::move(result), std::move(problem));
  }
  core::HttpClient client(fetch.ClientOptions(kAIBotCheckTimeout, 0, bot.UserAgent));
  // One deadline for the bot's whole fetch, redirects included.
  auto [ctx, cancel] = core::WithTimeout(parent, kAIBotCheckTimeout);
  core::HttpRequest request;
  request.url = url;
  request.headers.Add("Accept", kAccept);
  request.want_body = [](const core::HttpResponse&) { return false; };  // the body is never read
  auto answer = FetchFollowingRedirects(ctx, client, std::move(request), kAIBotCheckMaxRedirects);
  // Latency is taken before cancel() so it covers only the fetch.
  result.latency_ms = MillisSince(start);
  cancel();
  // Transport failures, the deadline and the parent's cancellation all end here as a
  // connection_error carrying the error's message.
  if (!answer) return Unanswered(std::move(result), answer.error().Message());
  result.status_code = answer->status_code;
  result.is_blocked = IsBlockingStatus(answer->status_code);
  result.block_type = result.is_blocked ? "403_WAF_or_AccessDenied" : "none";
  return result;
}

}  // namespace

const std::vector<audit::BotProfile>& AIBotCheckBots() {
  // Built once on first use; the language guarantees that concurrent first calls initialise it
  // only once.
  static const std::vector<audit::BotProfile> kBots = {
      {"Googlebot", fmt::format("Mozilla/5.0 (compatible; Googlebot/2.1; +{})", audit::kGooglebotInfoURL)},
      {"GPTBot", fmt::format("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +{})",
                             audit::kGPTBotInfoURL)},
      {"OAI-SearchBot",
       fmt::format("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; OAI-SearchBot/1.0; +{})",
                   audit::kOAISearchBotInfoURL)},
      {"ClaudeBot", fmt::format("Mozilla/5.0 (compatible; ClaudeBot/1.0; +{})", audit::kClaudeBotContact)},
      {"PerplexityBot",
       fmt::format("Mozilla/5.0 (compatible; PerplexityBot/1.0; +{})", audit::kPerplexityBotInfoURL)},
  };
  return kBots;
}

core::Json ToJson(const AIBotCheckResult& r) {
  core::Json j{{"bot_name", r.bot_name},
               {"user_agent", r.user_agent},
               {"status_code", r.status_code},
               {"is_blocked", r.is_blocked},
               {"latency_ms", r.latency_ms}};
  // Empty strings are left out, so a successful check has block_type but no error key.
  if (!r.block_type.empty()) j["block_type"] = r.block_type;
  if (!r.error.empty()) j["error"] = r.error;
  return j;
}

core::Json ToJson(const std::vector<AIBotCheckResult>& results) {
  core::Json list = core::Json::array();
  for (const auto& r : results) list.push_back(ToJson(r));
  return list;
}

std::vector<AIBotCheckResult> ExecuteAIBotCheck(const core::Context& ctx, std::string_view url,
                                                const VisitorFetch& fetch) {
  return ExecuteAIBotCheck(ctx, url, fetch, AIBotCheckBots());
}

std::vector<AIBotCheckResult> ExecuteAIBotCheck(const core::Context& ctx, std::string_view url,
                                                const VisitorFetch& fetch, const std::vector<audit::BotProfile>& bots) {
  // Sized up front so no slot moves while threads write; the vector is never resized afterwards.
  std::vector<AIBotCheckResult> results(bots.size());
  const std::string target(url);
  {
    // Each task writes only its own slot; joining is the hand-over.
    std::vector<std::jthread> tasks;
    tasks.reserve(bots.size());
    for (size_t i = 0; i < bots.size(); ++i) {
      // The reference captures stay valid because every jthread is joined when `tasks` is
      // destroyed at the end of the block, before `results` is returned.
      auto task = [&, i] { results[i] = CheckAsBot(ctx, bots[i], target, fetch); };
      try {
        tasks.emplace_back(task);
      } catch (const std::system_error&) {
        task();  // no thread to be had: this bot runs here, after the others started
      }
    }
  }
  return results;
}

}  // namespace vantrel::service
