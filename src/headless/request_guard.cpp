/*
 * Makes every request of one tab pass through the given HTTP client. With Fetch interception on,
 * each request pauses, the reader-thread handler only queues the pause event, and a pool of
 * workers fetches it and either fulfils it with the response or refuses it. Per-page counters cap
 * requests and bytes, and a flag records whether the main document was last refused. Stop, which
 * the destructor also runs, must finish before the client goes away: it detaches the handler,
 * clears the queue, cancels fetches in flight and joins the workers.
 */
#include "headless/request_guard.h"

#include <array>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "headless/base64.h"

namespace vantrel::headless {
namespace {

// Fetches of one tab that may run at once.
constexpr int kWorkers = 4;

// Lists in lower case, matched without regard to case.

// Request fields the client sets itself, or that describe the browser's own
// connection rather than the request.
constexpr std::array<std::string_view, 11> kDroppedRequestHeaders = {
    "host",       "content-length", "connection", "keep-alive", "proxy-connection", "proxy-authorization",
    "transfer-encoding", "te",     "upgrade",    "expect",     "accept-encoding",
};
// Response fields that no longer hold once the client has read (and
// decoded) the body.
constexpr std::array<std::string_view, 5> kDroppedResponseHeaders = {
    "content-encoding", "content-length", "transfer-encoding", "connection", "keep-alive",
};
// Serve upper-cases the method and Listed lower-cases it again, so "Post" and "POST" both match
// "post".
constexpr std::array<std::string_view, 7> kMethods = {"get", "head", "post", "put", "delete", "patch", "options"};

// Compares the lower-cased word exactly with each entry, so every entry must already be lower
// case; for example "Accept-Encoding" matches "accept-encoding".
template <size_t N>
bool Listed(const std::array<std::string_view, N>& list, std::string_view word) {
  const std::string lower = core::ToLowerASCII(word);
  for (auto w : list) {
    if (w == lower) return true;
  }
  return false;
}

// A header line that could split into two on the wire is never passed on.
bool SafeField(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// A non-object, a missing key and a non-string value all give an empty string, so callers treat
// the three alike.
std::string StringOr(const core::Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The upload of a paused request: its entries when the browser lists them,
// otherwise its text form.
std::string PostBody(const core::Json& request) {
  // The entries' decoded bytes are joined in order, and an entry that does not decode adds
  // nothing. When an entry list is present, postData is not read at all.
  if (auto entries = request.find("postDataEntries"); entries != request.end() && entries->is_array()) {
    std::string body;
    for (const auto& entry : *entries) {
      if (auto bytes = Base64Decode(StringOr(entry, "bytes"))) body += *bytes;
    }
    return body;
  }
  return StringOr(request, "postData");
}

}  // namespace

bool IsWebURL(std::string_view url) {
  const std::string lower = core::ToLowerASCII(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// The handler holds only a weak pointer to this, so an event that arrives after the guard is gone
// finds nothing to lock and is dropped.
struct RequestGuard::Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<core::Json> paused;
  bool stopped = false;
};

RequestGuard::RequestGuard(const core::Context& ctx, DevToolsClient& client, std::string session,
                           std::string main_frame, core::HttpClient& http, int max_requests, size_t max_bytes)
    : ctx_(core::Context::Background()),
      client_(client),
      session_(std::move(session)),
      main_frame_(std::move(main_frame)),
      http_(http),
      max_requests_(max_requests),
      max_bytes_(max_bytes),
      queue_(std::make_shared<Queue>()) {
  // Replaces the Background placeholder with the guard's own cancellable child of ctx, which lets
  // Stop end fetches in flight.
  std::tie(ctx_, cancel_) = core::WithCancel(ctx);
}

core::Result<std::unique_ptr<RequestGuard>> RequestGuard::Start(const core::Context& ctx, DevToolsClient& client,
                                                                std::string session, std::string main_frame,
                                                                core::HttpClient& http, int max_requests,
                                                                size_t max_bytes) {
  std::unique_ptr<RequestGuard> guard(
      new RequestGuard(ctx, client, std::move(session), std::move(main_frame), http, max_requests, max_bytes));
  // The reader thread only queues the event; the workers fetch.
  std::weak_ptr<Queue> weak = guard->queue_;
  // The handler is set before Fetch.enable, so no paused request goes unseen. It runs on the
  // reader thread and only queues the event, because waiting for the browser there would block the
  // replies that calls are waiting for.
  client.SetSessionHandler(guard->session_, [weak](const std::string& method, const core::Json& params) {
    if (method != "Fetch.requestPaused") return;
    auto q = weak.lock();
    if (!q) return;
    {
      std::lock_guard lock(q->mu);
      if (q->stopped) return;
      q->paused.push_back(params);
    }
    q->cv.notify_one();
  });
  // Workers hold a raw pointer to the guard, and the destructor's Stop joins them before it is
  // freed. This also covers a failed Fetch.enable, where the guard is destroyed on return.
  for (int i = 0; i < kWorkers; ++i) guard->workers_.emplace_back([g = guard.get()] { g->Work(); });
  // Every request, of every type, pauses before it is sent.
  core::Json patterns = core::Json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}});
  auto enabled = client.Call(ctx, "Fetch.enable", {{"patterns", std::move(patterns)}}, guard->session_);
  if (!enabled) return core::Fail(core::Wrap("intercept requests", enabled.error()));
  return guard;
}

RequestGuard::~RequestGuard() { Stop(); }

void RequestGuard::Stop() {
  // Runs once. Removing the handler first waits for a handler run in progress, so nothing is
  // queued afterwards. Pauses that no worker has taken are dropped.
  std::call_once(stop_once_, [this] {
    client_.SetSessionHandler(session_, nullptr);
    {
      std::lock_guard lock(queue_->mu);
      queue_->stopped = true;
      queue_->paused.clear();
    }
    queue_->cv.notify_all();
    cancel_();  // fetches in flight end at once
    for (auto& w : workers_) w.join();
  });
}

// Each worker serves one pause at a time and returns as soon as stopped is set.
void RequestGuard::Work() {
  for (;;) {
    core::Json paused;
    {
      std::unique_lock lock(queue_->mu);
      queue_->cv.wait(lock, [&] { return queue_->stopped || !queue_->paused.empty(); });
      if (queue_->stopped) return;
      paused = std::move(queue_->paused.front());
      queue_->paused.pop_front();
    }
    Serve(paused);
  }
}

// Each paused request with a requestId ends in exactly one fulfil or one refusal; a pause without
// an id is ignored.
void RequestGuard::Serve(const core::Json& paused) {
  const std::string id = StringOr(paused, "requestId");
  if (id.empty()) return;
  const core::Json empty = core::Json::object();
  auto rit = paused.find("request");
  const core::Json& request = rit != paused.end() && rit->is_object() ? *rit : empty;
  // A document request counts as the main document only when its frame id matches main_frame_, the
  // tab's target id.
  const bool document = StringOr(paused, "resourceType") == "Document";
  const bool main_document = document && StringOr(paused, "frameId") == main_frame_;

  auto refuse = [&] {
    if (main_document) main_document_failed_.store(true);
    Refuse(id, document);
  };
  // fetch_add counts even refused requests: with a limit of 100, the 101st and every later request
  // is refused. The byte check sees only what earlier responses have already added.
  if (requests_.fetch_add(1) >= max_requests_ || bytes_.load() >= max_bytes_) return refuse();

  core::HttpRequest out;
  out.url = StringOr(request, "url");
  out.method = core::ToUpperASCII(StringOr(request, "method"));
  if (out.method.empty()) out.method = "GET";
  // Non-http(s) URLs and methods outside the list are refused before anything is fetched.
  if (!IsWebURL(out.url) || !Listed(kMethods, out.method)) return refuse();
  if (auto headers = request.find("headers"); headers != request.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) continue;
      const std::string& text = value.get_ref<const std::string&>();
      // Dropped fields, non-string values and any name or value that contains CR, LF or NUL are
      // skipped, and the request itself still goes out.
      if (Listed(kDroppedRequestHeaders, name) || !SafeField(name) || !SafeField(text)) continue;
      out.headers.Add(name, text);
    }
  }
  out.body = PostBody(request);

  // Uses ctx_ rather than the page context, so Stop's cancel ends this fetch.
  auto fetched = http_.Do(ctx_, out);
  // A failed fetch, or a status outside 100–999, is refused.
  if (!fetched || fetched->status_code < 100 || fetched->status_code > 999) return refuse();
  // fetch_add returns the earlier total, so adding the body size gives the new total. For example,
  // with a limit of 1000, 900 bytes already counted and a 200-byte body, the total is 1100 and the
  // response is refused, though its bytes stay counted.
  if (bytes_.fetch_add(fetched->body.size()) + fetched->body.size() > max_bytes_) return refuse();
  // A main document served after an earlier refusal, such as on a later redirect hop, clears the
  // flag, so only the page's last answer counts.
  if (main_document) main_document_failed_.store(false);
  Fulfil(id, *fetched);
}

// Hands the status, the filtered headers and the base64 body to the browser; the result of the
// call is ignored.
void RequestGuard::Fulfil(const std::string& id, const core::HttpResponse& response) {
  core::Json headers = core::Json::array();
  for (const auto& [name, value] : response.headers.All()) {
    if (Listed(kDroppedResponseHeaders, name) || !SafeField(name) || !SafeField(value)) continue;
    headers.push_back({{"name", name}, {"value", value}});
  }
  core::Json params = {{"requestId", id},
                       {"responseCode", response.status_code},
                       {"responseHeaders", std::move(headers)},
                       {"body", Base64Encode(response.body)}};
  const std::string& status = response.status;
  // The phrase is whatever follows the first space, so "404 Not Found" gives "Not Found". It is
  // left out when the status has no space or contains CR, LF or NUL.
  if (auto sp = status.find(' '); sp != std::string::npos && SafeField(status)) {
    params["responsePhrase"] = status.substr(sp + 1);
  }
  (void)client_.Call(ctx_, "Fetch.fulfillRequest", std::move(params), session_);
}

// A refused document gets the fixed refused page with status 502, so the tab shows the same page
// whatever the cause. Any other resource simply fails.
void RequestGuard::Refuse(const std::string& id, bool document) {
  if (document) {
    core::Json headers = core::Json::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}}});
    (void)client_.Call(ctx_, "Fetch.fulfillRequest",
                       {{"requestId", id},
                        {"responseCode", 502},
                        {"responseHeaders", std::move(headers)},
                        {"body", Base64Encode(kRefusedPageHTML)}},
                       session_);
    return;
  }
  (void)client_.Call(ctx_, "Fetch.failRequest", {{"requestId", id}, {"errorReason", "Failed"}}, session_);
}

}  // namespace vantrel::headless
