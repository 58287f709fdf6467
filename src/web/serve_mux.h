// The request router: routes by path only (each handler checks the
// method). A pattern ending in "/" takes that path and everything below
// it, one without takes only that exact path, the longest match wins and
// "/" takes what is left. Paths that are not clean (double slashes, dot
// segments) are redirected to their clean form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/web_types.h"

namespace vantrel::web {

// How the server runs a route's handler.
enum class RouteKind {
  kQuick,  // on the I/O threads: files, fixed texts, small JSON
  kLong,   // on the bounded job pool: crawls, live checks, tool calls
};

struct Route {
  std::string pattern;
  Handler handler;
  RouteKind kind = RouteKind::kQuick;
};

class ServeMux {
 public:
  // Registers a pattern; a second registration of the same pattern
  // replaces the first.
  void Handle(std::string pattern, Handler handler, RouteKind kind = RouteKind::kQuick);

  // The route for a clean path; nullptr when nothing matches (only
  // possible without a "/" route).
  const Route* Match(std::string_view path) const;

  // Patterns in registration order.
  std::vector<std::string> Patterns() const;

  // Answers a request: a redirect (301) to the clean path when the path is
  // not clean, else the matching handler, else 404 "404 page not found".
  // The handler runs on the calling thread.
  void Serve(const WebRequest& r, WebResponse& w) const;

 private:
  std::vector<Route> routes_;
};

// The path with dot segments resolved and repeated slashes collapsed,
// always beginning with "/", keeping a trailing slash; ".." never climbs
// above the root.
std::string CleanPath(std::string_view path);

}  // namespace vantrel::web
