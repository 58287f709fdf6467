// Redirect chains of a crawl with every hop: each chain from a URL no other
// redirect points at (or, for a loop with no way in, from its smallest URL)
// to the first URL that does not redirect, with the status the crawl saw at
// every hop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

struct RedirectHop {
  std::string URL;
  int64_t StatusCode = 0;  // 0 when the crawl has no page for the URL
  bool Crawled = false;
};

struct RedirectChain {
  std::vector<RedirectHop> Hops;  // start to end, both included
  int Redirects = 0;              // hops that redirected (Hops.size() - 1)
  bool IsLoop = false;            // the chain came back to a URL it had visited
  bool Truncated = false;         // stopped after the step limit without an end
};

struct RedirectChainSummary {
  std::vector<RedirectChain> Chains;  // most redirects first, then by start URL
  int64_t Loops = 0;
  int64_t MultiHop = 0;  // chains of two or more redirects
  int MaxRedirects = 0;
};

// A chain stops after this many redirects.
inline constexpr int kMaxChainSteps = 30;

// Reads the edges whose Rel is exactly "redirect" (a later edge from the
// same source replaces an earlier one); a node's status is looked up by its
// URL or its normalised URL. Every redirecting URL is on exactly one chain
// unless it is the inside of a loop that another chain already entered; the
// rest of a chain cut at the step limit is a chain of its own.
RedirectChainSummary BuildRedirectChains(const std::vector<db::CrawlNode>& nodes,
                                         const std::vector<db::CrawlEdge>& edges);

// Keys: hops [{url, status_code, crawled}], redirects, is_loop, truncated.
core::Json ToJson(const RedirectChain& c);

}  // namespace vantrel::analysis
