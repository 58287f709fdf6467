// A whole test site on 127.0.0.1 for end-to-end crawls: linked HTML pages
// with the signals audits look at, redirects of every kind (chains, loops,
// relative and absolute targets), 4xx and 5xx answers, non-HTML files,
// X-Robots-Tag and Link headers, robots.txt, slow answers, connection
// resets, a body over 10 MiB, gzip and a path behind basic auth.
#pragma once

#include <string>
#include <vector>

#include "support/fixture_server.h"

namespace vantrel::testing {

class TestSite {
 public:
  TestSite();

  FixtureServer& Server() { return server_; }
  std::string URL(const std::string& path) const { return server_.URL(path); }
  std::string Seed() const { return server_.URL("/"); }

  // The credentials of the protected path /private/.
  static constexpr const char* kUser = "editor";
  static constexpr const char* kPassword = "pa55word";

  // Paths the crawl of the seed reaches (default configuration, no
  // credentials), each answered as described in test_site.cpp.
  static const std::vector<std::string>& ReachablePaths();

 private:
  FixtureServer server_;
};

}  // namespace vantrel::testing
