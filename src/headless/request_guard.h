// Serves every request of a guarded tab itself: the tab's requests are
// paused through the DevTools Fetch domain before they leave the browser,
// fetched with the caller's HTTP client (whose public-address guard checks
// every address it connects to) and handed back to the browser as the
// response, or refused. A redirect goes back as the 3xx with its Location,
// so the browser asks for the next hop through the same path. A refused or
// failed document is answered with one fixed page and a refused or failed
// subresource with one plain failure, whatever went wrong, so that nothing
// of the browser's or the network's own error texts reaches the page.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "headless/devtools_client.h"

namespace vantrel::headless {

// The body of the page that stands in for a document that was refused or
// could not be loaded.
inline constexpr const char* kRefusedPageHTML =
    "<!doctype html><html><head><title></title></head><body><p>This page could not be loaded.</p></body></html>";

// Whether url is an http or https URL: the only ones a guarded tab fetches.
bool IsWebURL(std::string_view url);

class RequestGuard {
 public:
  // Turns interception on for session (whose main frame is main_frame, the
  // tab's target id) and serves its requests until Stop. Every fetch runs
  // under ctx; at most max_requests are fetched, and none once the bodies
  // served reach max_bytes; later ones are refused. client and http must
  // outlive the guard.
  static core::Result<std::unique_ptr<RequestGuard>> Start(const core::Context& ctx, DevToolsClient& client,
                                                           std::string session, std::string main_frame,
                                                           core::HttpClient& http, int max_requests,
                                                           size_t max_bytes);

  // Stops (see Stop).
  ~RequestGuard();
  RequestGuard(const RequestGuard&) = delete;
  RequestGuard& operator=(const RequestGuard&) = delete;

  // No more events are taken; requests still paused stay unanswered (the
  // tab is about to close). Waits for the fetches in flight, which end with
  // ctx. Idempotent.
  void Stop();

  // True when the last document the main frame asked for was refused or
  // could not be fetched: the tab shows the fixed page, not the site.
  bool MainDocumentFailed() const { return main_document_failed_.load(); }

  // Requests the tab asked for so far (served or refused).
  int Requests() const { return requests_.load(); }

 private:
  struct Queue;

  RequestGuard(const core::Context& ctx, DevToolsClient& client, std::string session, std::string main_frame,
               core::HttpClient& http, int max_requests, size_t max_bytes);
  void Work();
  void Serve(const core::Json& paused);
  void Fulfil(const std::string& id, const core::HttpResponse& response);
  void Refuse(const std::string& id, bool document);

  core::Context ctx_;        // the caller's, cancelled by Stop
  core::CancelFunc cancel_;
  DevToolsClient& client_;
  const std::string session_;
  const std::string main_frame_;
  core::HttpClient& http_;
  const int max_requests_;
  const size_t max_bytes_;
  std::atomic<size_t> bytes_{0};
  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> workers_;
  std::once_flag stop_once_;
  std::atomic<int> requests_{0};
  std::atomic<bool> main_document_failed_{false};
};

}  // namespace vantrel::headless
