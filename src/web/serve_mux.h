// The request router: routes by path only (each handler checks the
// method). A pattern ending in "/" takes that path and everything below
// it, one without takes only that exact path, the longest match wins and
// "/" takes what is left. Paths that are not clean (double slashes, dot
// segments) are redirected to their clean form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/client_limits.h"
#include "web/web_types.h"

namespace vantrel::web {

// How the server runs a route's handler.
enum class RouteKind {
  kQuick,  // on the I/O threads: files, fixed texts, small JSON
  kLong,   // on the bounded job pool: crawls, live checks, tool calls
};

// Runs before a long route's handler, on the I/O thread and before any
// turn is waited for: checks that are quick and may answer at once (a bad
// body, a client over its rate). Returns false when it answered.
using Admission = std::function<bool(const WebRequest&, WebResponse&)>;

// How a long route waits for its turn; both parts may be empty.
struct LongRouteLimits {
  Admission admit;
  // A turn of this gate is held while the handler runs; the request waits
  // for it without holding a pool thread. Must outlive the server.
  AdmissionGate* gate = nullptr;
  // When set, only the requests it returns true for take a turn of `gate`
  // (a route whose requests are not all costly); called once per request.
  std::function<bool(const WebRequest&)> gate_when;
  // The answer when the gate's queue is full (429 with Retry-After).
  std::string busy_message = "The service is busy; try again in a moment";
  int busy_retry_seconds = 30;
};

struct Route {
  std::string pattern;
  Handler handler;
  RouteKind kind = RouteKind::kQuick;
  LongRouteLimits limits;  // long routes only
};

class ServeMux {
 public:
  // Registers a pattern; a second registration of the same pattern
  // replaces the first.
  void Handle(std::string pattern, Handler handler, RouteKind kind = RouteKind::kQuick);
  // Registers a long route with its admission check and gate.
  void HandleLong(std::string pattern, Handler handler, LongRouteLimits limits);

  // The route for a clean path; nullptr when nothing matches (only
  // possible without a "/" route).
  const Route* Match(std::string_view path) const;

  // The gates of the long routes, each once.
  std::vector<AdmissionGate*> Gates() const;

  // Patterns in registration order.
  std::vector<std::string> Patterns() const;

  // Answers a request: a redirect (301) to the clean path when the path is
  // not clean, else the matching route (its admission check, then its
  // handler; the gate is the server's business), else 404 "404 page not
  // found". Runs on the calling thread.
  void Serve(const WebRequest& r, WebResponse& w) const;

 private:
  std::vector<Route> routes_;
};

// The path with dot segments resolved and repeated slashes collapsed,
// always beginning with "/", keeping a trailing slash; ".." never climbs
// above the root.
std::string CleanPath(std::string_view path);

// A Location for a redirect to `path` on this service (and the raw query,
// when not empty): exactly one leading "/", and every byte a header or a
// browser could misread (controls, space, non-ASCII, "\", "%", "?", "#")
// percent-encoded, so nothing from a request can end a header line or
// point the browser at another host.
std::string LocalRedirectTarget(std::string_view path, std::string_view query = "");

// Fills in a permanent redirect (301) to that target with a small HTML
// body that shows it escaped.
void WriteLocalRedirect(WebResponse& w, std::string_view path, std::string_view query = "");

}  // namespace vantrel::web
