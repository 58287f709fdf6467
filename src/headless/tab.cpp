#include "headless/tab.h"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::headless {
namespace {

// Closing a tab is housekeeping that must not hang the caller.
constexpr std::chrono::milliseconds kCloseTimeout{2000};
// Pause before asking again after the page replaced its document.
constexpr std::chrono::milliseconds kRetryPause{25};

std::string StringOr(const core::Json& obj, const char* key, std::string fallback = {}) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The page navigated (or reloaded) while a script was running in it: the
// call is worth repeating in the new document.
bool DocumentReplaced(const core::Error& err) {
  static constexpr std::array<std::string_view, 3> kTexts = {
      "Execution context was destroyed",
      "Cannot find context with specified id",
      "Inspected target navigated or closed",
  };
  const std::string text = err.Message();
  for (auto t : kTexts) {
    if (text.find(t) != std::string::npos) return true;
  }
  return false;
}

// Resolves to true once the document is complete and the selector's first
// match has a size or layout boxes; checks every 20 ms. An invalid selector
// rejects at once, whatever state the document is in.
std::string VisibleScript(const std::string& selector) {
  return "new Promise((resolve, reject) => {\n"
         "  const sel = " + core::DumpJSON(core::Json(selector)) + ";\n"
         "  document.createDocumentFragment().querySelector(sel);\n"
         "  const check = () => {\n"
         "    try {\n"
         "      if (document.readyState === 'complete') {\n"
         "        const el = document.querySelector(sel);\n"
         "        if (el && (el.offsetWidth || el.offsetHeight || el.getClientRects().length)) {\n"
         "          resolve(true);\n"
         "          return;\n"
         "        }\n"
         "      }\n"
         "    } catch (e) {\n"
         "      reject(e);\n"
         "      return;\n"
         "    }\n"
         "    setTimeout(check, 20);\n"
         "  };\n"
         "  check();\n"
         "})";
}

// The outcome of a script: its value, or the exception it threw. A failed
// call (the page went away, the time ran out) is the error instead.
struct Evaluation {
  core::Json value;
  std::optional<std::string> exception;
};

core::Result<Evaluation> EvaluateIn(DevToolsClient& client, const std::string& session, const core::Context& ctx,
                                    const std::string& expression, bool await_promise) {
  auto reply = client.Call(ctx, "Runtime.evaluate",
                           {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", await_promise}},
                           session);
  if (!reply) return core::Fail(reply.error());
  Evaluation out;
  if (auto ex = reply->find("exceptionDetails"); ex != reply->end() && ex->is_object()) {
    std::string text = StringOr(*ex, "text", "script error");
    if (auto thrown = ex->find("exception"); thrown != ex->end() && thrown->is_object()) {
      text = StringOr(*thrown, "description", text);
    }
    out.exception = text;
    return out;
  }
  if (auto res = reply->find("result"); res != reply->end() && res->is_object()) {
    if (auto v = res->find("value"); v != res->end()) out.value = std::move(*v);
  }
  return out;
}

}  // namespace

core::Result<std::unique_ptr<Tab>> Tab::Open(const core::Context& ctx, DevToolsClient& client) {
  auto created = client.Call(ctx, "Target.createTarget", {{"url", "about:blank"}});
  if (!created) return core::Fail(core::Wrap("open tab", created.error()));
  std::string target = StringOr(*created, "targetId");
  if (target.empty()) return core::Fail("open tab: no target id in the reply");

  auto attached = client.Call(ctx, "Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
  std::string session = attached ? StringOr(*attached, "sessionId") : std::string();
  if (session.empty()) {
    auto [close_ctx, cancel] = core::WithTimeout(core::Context::Background(), kCloseTimeout);
    (void)client.Call(close_ctx, "Target.closeTarget", {{"targetId", target}});
    cancel();
    if (!attached) return core::Fail(core::Wrap("attach to tab", attached.error()));
    return core::Fail("attach to tab: no session id in the reply");
  }
  return std::unique_ptr<Tab>(new Tab(client, std::move(target), std::move(session)));
}

Tab::~Tab() {
  if (!client_.Closed()) {
    auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), kCloseTimeout);
    (void)client_.Call(ctx, "Target.closeTarget", {{"targetId", target_}});
    cancel();
  }
  client_.ForgetSession(session_);
}

core::Status Tab::Navigate(const core::Context& ctx, const std::string& url) {
  auto reply = client_.Call(ctx, "Page.navigate", {{"url", url}}, session_);
  if (!reply) return core::Fail(reply.error());
  if (std::string failed = StringOr(*reply, "errorText"); !failed.empty()) {
    return core::Fail(std::string(kPageLoadError) + failed);
  }
  return core::Ok();
}

core::Status Tab::WaitVisible(const core::Context& ctx, const std::string& selector) {
  const std::string script = VisibleScript(selector);
  for (;;) {
    auto done = EvaluateIn(client_, session_, ctx, script, true);
    if (done && !done->exception) return core::Ok();
    if (done) return core::Fail(*done->exception);
    if (!DocumentReplaced(done.error())) return core::Fail(done.error());
    if (auto slept = ctx.SleepFor(kRetryPause); !slept) return slept;
  }
}

core::Result<core::Json> Tab::Evaluate(const core::Context& ctx, const std::string& expression,
                                       bool await_promise) {
  auto done = EvaluateIn(client_, session_, ctx, expression, await_promise);
  if (!done) return core::Fail(done.error());
  if (done->exception) return core::Fail(*done->exception);
  return std::move(done->value);
}

}  // namespace vantrel::headless
