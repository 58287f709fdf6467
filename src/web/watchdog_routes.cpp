/*
 * HTTP handlers for the watchdog: GET lists the caller's targets, POST registers one and DELETE
 * removes one. A check is split in two: AdmitWatchdogCheck tests existence, permission and the
 * per-address limit, and ServeWatchdogCheck runs the check. ServeWatchdogCheck tests none of these
 * itself, so it should run only after AdmitWatchdogCheck has returned true. Every handler allows
 * any origin.
 */
#include "web/watchdog_routes.h"

#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "web/json_body.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

// The header key wins over a "key" query value; without an operator test in env, no caller is the
// operator.
WatchdogCaller Caller(const WatchdogEnv& env, const WebRequest& r) {
  WatchdogCaller caller{.client_key = r.client_key};
  caller.management_key = r.headers.Get(kWatchdogKeyHeader);
  if (caller.management_key.empty()) caller.management_key = r.QueryValue("key").value_or("");
  caller.is_operator = env.is_operator && env.is_operator(r);
  return caller;
}

// The `url` query value, or the `id` one; "" after answering 400.
std::string TargetKey(const WebRequest& r, WebResponse& w) {
  std::string key = r.QueryValue("url").value_or("");
  if (key.empty()) key = r.QueryValue("id").value_or("");
  if (key.empty()) WriteError(w, "Missing url or id query parameter", 400);
  return key;
}

constexpr const char* kKeyNeeded = "The target's management key is needed";

// The operator sees every target with its webhook. Others see only targets their client key
// registered, with the webhook shown only when they also hold its key.
void List(const WatchdogEnv& env, const WebRequest& r, WebResponse& w) {
  const WatchdogCaller caller = Caller(env, r);
  core::Json list = core::Json::array();
  for (const WatchTarget& t : env.service->ListTargets()) {
    if (caller.is_operator) {
      list.push_back(ToJson(t, true));
    } else if (t.owner == caller.client_key) {
      list.push_back(ToJson(t, env.service->MayManage(t.id, caller)));
    }
  }
  WriteJSON(w, list);
}

// url must be a non-blank string. webhook, interval and threshold may be absent, but a wrong type
// answers 400 with the decoder's message. Absent numbers become 0, which the service turns into
// its defaults. The key appears only for a new target.
void Register(const WatchdogEnv& env, const WebRequest& r, WebResponse& w) {
  constexpr const char* kInvalid = "Missing or invalid url in JSON payload";
  auto body = DecodeJSONObjectBody(r.body);
  if (!body) return WriteError(w, kInvalid, 400);
  auto url = StringMember(*body, "url");
  auto webhook = StringMember(*body, "webhook_url");
  auto interval = IntegerMember(*body, "interval_seconds");
  auto threshold = IntegerMember(*body, "latency_threshold_ms");
  if (!url || !*url || core::TrimSpace(**url).empty()) return WriteError(w, kInvalid, 400);
  if (!webhook) return WriteError(w, webhook.error().Message(), 400);
  if (!interval) return WriteError(w, interval.error().Message(), 400);
  if (!threshold) return WriteError(w, threshold.error().Message(), 400);
  auto registered = env.service->RegisterTarget(**url, webhook->value_or(""), interval->value_or(0),
                                                threshold->value_or(0), Caller(env, r));
  if (!registered) return WriteError(w, registered.error().message, registered.error().status);
  core::Json answer = ToJson(registered->target, true);
  if (!registered->management_key.empty()) answer["management_key"] = registered->management_key;
  WriteJSON(w, answer, 201);
  (void)env.service->CheckSoon(registered->target.id);
}

// Existence is answered before permission. The second 404 covers a target removed by another
// request between the two lookups.
void Remove(const WatchdogEnv& env, const WebRequest& r, WebResponse& w) {
  std::string key = TargetKey(r, w);
  if (key.empty()) return;
  if (!env.service->FindTarget(key)) return WriteError(w, "Target not found", 404);
  if (!env.service->MayManage(key, Caller(env, r))) return WriteError(w, kKeyNeeded, 403);
  if (!env.service->DeregisterTarget(key)) return WriteError(w, "Target not found", 404);
  WriteJSON(w, core::Json{{"deleted", true}});
}

}  // namespace

void ServeWatchdog(const WatchdogEnv& env, const WebRequest& r, WebResponse& w) {
  AllowAnyOrigin(w);
  if (r.method == "GET") return List(env, r, w);
  if (r.method == "POST") return Register(env, r, w);
  if (r.method == "DELETE") return Remove(env, r, w);
  WriteMethodNotAllowed(w);
}

bool AdmitWatchdogCheck(const WatchdogEnv& env, const WebRequest& r, WebResponse& w) {
  AllowAnyOrigin(w);
  std::string key = TargetKey(r, w);
  if (key.empty()) return false;
  if (!env.service->FindTarget(key)) {
    WriteError(w, "target not found: " + key, 404);
    return false;
  }
  const WatchdogCaller caller = Caller(env, r);
  if (!env.service->MayManage(key, caller)) {
    WriteError(w, kKeyNeeded, 403);
    return false;
  }
  // The operator is exempt; a positive wait from TryTake is refused with 429, and that wait is
  // passed to WriteTryLater.
  if (env.check_limit && !caller.is_operator) {
    if (int wait = env.check_limit->TryTake(r.client_key); wait > 0) {
      WriteTryLater(w, 429, "Too many checks from this address; try again later", wait);
      return false;
    }
  }
  return true;
}

// Every check error is answered 404, a cancelled check included.
void ServeWatchdogCheck(const WatchdogEnv& env, const WebRequest& r, WebResponse& w) {
  AllowAnyOrigin(w);
  std::string key = TargetKey(r, w);
  if (key.empty()) return;
  auto result = env.service->CheckTarget(r.ctx, key);
  if (!result) return WriteError(w, result.error().Message(), 404);
  WriteJSON(w, service::ToJson(*result));
}

}  // namespace vantrel::web
