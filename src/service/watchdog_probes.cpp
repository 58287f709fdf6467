/*
 * Runs one watchdog probe of a URL and converts its result to and from JSON. performProbes fetches
 * the page as a browser under its own time limit and records status and latency. It then looks for
 * a noindex in the X-Robots-Tag header or the lowercased start of the body, and finally asks the
 * WatchdogBots profiles through the AI-bot check. Incidents are appended in that order; a failed
 * browser request stops after raising downtime. The reader tolerates missing optional members that
 * ToJson may leave out.
 */
#include "service/watchdog_probes.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/http_client.h"
#include "core/strings.h"
#include "service/ai_bot_check.h"

namespace vantrel::service {

namespace {

constexpr const char* kBrowserAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// The meta robots forms looked for, exactly as written (lower case).
constexpr std::string_view kMetaNoindex[] = {
    R"(name="robots" content="noindex)",
    R"(name="robots" content="none)",
    R"(name='robots' content='noindex)",
    R"(content="noindex" name="robots")",
};

// The statuses counted as a crawler being shut out; any other status, including 0 for no answer,
// is not.
bool Blocks(int status) { return status == 401 || status == 403 || status == 503; }

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 0x7F valid arguments to std::tolower.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

const std::vector<audit::BotProfile>& WatchdogBots() {
  // The lambda runs once, on the first call; the language guarantees a single initialisation even
  // when probes call this concurrently.
  static const std::vector<audit::BotProfile> kBots = [] {
    std::vector<audit::BotProfile> bots;
    for (const auto& bot : AIBotCheckBots()) {
      if (bot.Name != "OAI-SearchBot") bots.push_back(bot);
    }
    return bots;
  }();
  return kBots;
}

core::Json ToJson(const CheckResult& r) {
  core::Json j{{"timestamp", r.timestamp.FormatRFC3339Nano()},
               {"status_code", r.status_code},
               {"latency_ms", r.latency_ms},
               {"is_indexable", r.is_indexable}};
  if (!r.noindex_reason.empty()) j["noindex_reason"] = r.noindex_reason;
  // bot_statuses is always written, as an empty object when no bot was asked.
  core::Json bots = core::Json::object();
  for (const auto& [name, status] : r.bot_statuses) bots[name] = status;
  j["bot_statuses"] = std::move(bots);
  if (!r.incidents_triggered.empty()) j["incidents_triggered"] = r.incidents_triggered;
  return j;
}

core::Result<CheckResult> CheckResultFromJson(const core::Json& j) {
  if (!j.is_object()) return core::Fail("check result is not an object");
  CheckResult r;
  // A missing timestamp, a non-string one and an unparsable one all fail with the same message.
  auto time = j.contains("timestamp") && j["timestamp"].is_string()
                  ? core::ParseRFC3339(j["timestamp"].get<std::string>())
                  : std::nullopt;
  if (!time) return core::Fail("check result: bad timestamp");
  r.timestamp = *time;
  if (!j.contains("status_code") || !j["status_code"].is_number_integer()) return core::Fail("check result: bad status_code");
  r.status_code = j["status_code"].get<int>();
  // From here on, members are optional: when absent or of another type, CheckResult's defaults
  // stay (latency 0, indexable true).
  if (j.contains("latency_ms") && j["latency_ms"].is_number_integer()) r.latency_ms = j["latency_ms"].get<int64_t>();
  if (j.contains("is_indexable") && j["is_indexable"].is_boolean()) r.is_indexable = j["is_indexable"].get<bool>();
  if (j.contains("noindex_reason") && j["noindex_reason"].is_string()) r.noindex_reason = j["noindex_reason"].get<std::string>();
  if (j.contains("bot_statuses") && j["bot_statuses"].is_object()) {
    for (const auto& [name, status] : j["bot_statuses"].items()) {
      // A bot entry whose status is not an integer is skipped rather than failing the whole
      // record.
      if (status.is_number_integer()) r.bot_statuses[name] = status.get<int>();
    }
  }
  if (j.contains("incidents_triggered") && j["incidents_triggered"].is_array()) {
    for (const auto& type : j["incidents_triggered"]) {
      if (type.is_string()) r.incidents_triggered.push_back(type.get<std::string>());
    }
  }
  return r;
}

CheckResult performProbes(const core::Context& ctx, std::string_view url, int64_t threshold_ms,
                          const VisitorFetch& fetch) {
  CheckResult result;
  result.timestamp = core::Time::Now();
  const std::string target(url);

  // The client itself follows no redirects (0); FetchFollowingRedirects below does, so each hop is
  // its own guarded request.
  core::HttpClient browser(fetch.ClientOptions(kWatchdogProbeTimeout, 0, std::string(kWatchdogBrowserAgent),
                                               kWatchdogBodyBytes));
  const auto start = std::chrono::steady_clock::now();
  // cancel() right after the fetch releases the probe's time limit. The bot check below runs under
  // the caller's ctx, not this one.
  auto [probe_ctx, cancel] = core::WithTimeout(ctx, kWatchdogProbeTimeout);
  core::HttpRequest request;
  request.url = target;
  request.headers.Add("Accept", kBrowserAccept);
  auto answer = FetchFollowingRedirects(probe_ctx, browser, std::move(request), kWatchdogMaxRedirects);
  // The latency covers the whole redirect chain, not just the last hop.
  result.latency_ms = MillisSince(start);
  cancel();
  if (!answer) {
    result.status_code = 0;
    result.incidents_triggered.push_back(kIncidentDowntime);
    return result;
  }
  result.status_code = answer->status_code;
  // A 503 raises only DOWNTIME, however slow it was; a 200 after 2500 ms with a threshold of 2000
  // raises LATENCY_SPIKE.
  if (result.status_code >= 400) {
    result.incidents_triggered.push_back(kIncidentDowntime);
  } else if (result.latency_ms > threshold_ms) {
    result.incidents_triggered.push_back(kIncidentLatencySpike);
  }

  bool noindex = false;
  // The header is lowercased and searched as a substring, so "NoIndex, follow" matches.
  if (std::string tag = Lower(answer->headers.Get("X-Robots-Tag"));
      tag.find("noindex") != std::string::npos || tag.find("none") != std::string::npos) {
    result.is_indexable = false;
    result.noindex_reason = "X-Robots-Tag contains " + tag;
    noindex = true;
  }
  if (!noindex) {
    // The kMetaNoindex forms are lowercase and matched against the lowercased body, so case
    // differs freely but other spacing, quoting or attribute order does not match.
    const std::string body = Lower(std::string_view(answer->body).substr(0, kWatchdogBodyBytes));
    for (std::string_view form : kMetaNoindex) {
      if (body.find(form) != std::string::npos) {
        result.is_indexable = false;
        result.noindex_reason = "Meta robots tag contains noindex";
        noindex = true;
        break;
      }
    }
  }
  if (noindex) result.incidents_triggered.push_back(kIncidentAccidentalNoindex);

  bool blocked = false;
  for (const AIBotCheckResult& bot : ExecuteAIBotCheck(ctx, target, fetch, WatchdogBots())) {
    result.bot_statuses[bot.bot_name] = bot.status_code;
    // A crawler counts as blocked only while the browser got a status under 400, so a site that is
    // already down does not also raise AI_BOT_BLOCKED.
    if (Blocks(bot.status_code) && result.status_code < 400) blocked = true;
  }
  if (blocked) result.incidents_triggered.push_back(kIncidentAIBotBlocked);
  return result;
}

}  // namespace vantrel::service
