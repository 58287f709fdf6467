// The crawl's work queue: scope rules (depth, URL budget, include and exclude
// patterns, internal versus external), the set of URLs ever accepted, a
// first-in first-out queue of items, the count of items being worked on
// (which decides when the crawl is over) and one rate limiter per host.
// All methods are safe to call from many workers at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/rate_limiter.h"
#include "core/url.h"
#include "crawler/normalizer.h"
#include "crawler/visited_set.h"

namespace re2 {
class RE2;
}

namespace vantrel::crawler {

struct FrontierConfig {
  int MaxURLs = 0;    // budget of the site's own queued URLs (seeds included); 0 or less: none
  // Budget of external link checks, kept apart so that they never take a
  // site page's place: 0 is the same number as MaxURLs, below 0 none.
  int MaxExternalURLs = 0;
  int MaxDepth = 0;   // deepest link depth that may be queued; 0 or less: no limit
  bool IncludeSubdomains = false;   // sub-domains of the base host are internal
  bool CheckExternalLinks = false;  // external URLs are queued too (fetched, never followed)
  std::vector<std::string> IncludePatterns;  // when any, a URL must match one (unanchored)
  std::vector<std::string> ExcludePatterns;  // a URL matching any is dropped
  double RequestsPerSecond = 0;  // per host; 0 or less: no rate limit
  int Burst = 0;                 // per host; below 1 counts as 1
  crawler::NormalizerConfig NormalizerConfig;
};

// 1000 site URLs and as many external checks, depth 10, external links checked, 15 requests/s with bursts of
// 10 per host; fragments and tracking parameters stripped, query sorted,
// trailing slashes kept.
FrontierConfig DefaultFrontierConfig();

// One queued URL. Created by the frontier only and shared with the worker
// that pops it.
struct CrawlItem {
  std::string URL;            // as pushed (possibly relative)
  std::string NormalizedURL;  // the key of everything downstream
  int Depth = 0;              // the seed is 0; a link on a page of depth d gets d+1
  std::string SourceURL;      // normalised URL of the page it was found on; empty for seeds
  std::string AnchorText;
  bool IsInternal = false;
  bool FetchOnly = false;  // not internal: fetched for its status, never parsed or followed
};

struct FrontierStats {
  size_t QueueLength = 0;  // site and external items waiting
  int ActiveWorkers = 0;
  int EnqueuedCount = 0;  // site and external items ever queued
  int VisitedCount = 0;
  // Distinct URLs found after their budget was spent and never queued: the
  // site's own, and external links left unchecked.
  int64_t SiteURLsLeftOut = 0;
  int64_t ExternalURLsLeftOut = 0;
};

class Frontier {
 public:
  ~Frontier();
  Frontier(const Frontier&) = delete;
  Frontier& operator=(const Frontier&) = delete;

  // Offers a link found on the page sourceURL (of depth sourceDepth; -1 makes
  // the link a depth-0 URL). Returns the item, also when it was recorded but
  // not queued (an external link without CheckExternalLinks). A null item
  // without error means an include or exclude pattern refused the URL. Errors
  // in this order: "url frontier is closed", "maximum crawl depth reached",
  // the normaliser's errors, "maximum crawl URL limit reached" (a site URL
  // once the site's budget is spent) or "maximum external link checks
  // reached" (an external one once theirs is), "url already visited or
  // queued". The budgets come after the normaliser because which one
  // applies depends on where the URL points.
  core::Result<std::shared_ptr<CrawlItem>> Push(std::string_view rawURL, std::string_view sourceURL,
                                                 std::string_view anchorText, int sourceDepth);

  // A link already normalised (against the page it was found on) and
  // classified by the caller, so the frontier's lock is not held for that
  // work.
  struct NormalizedLink {
    std::string URL;
    std::string AnchorText;
    bool IsInternal = false;
  };
  // Offers all links of one page at once, in order, ignoring refusals, with
  // the rules of Push minus the normalisation. No other page's links can
  // slip in between, so the depth a URL gets does not depend on how fast
  // other workers are. The queued item's URL is the normalised form.
  void PushNormalizedLinks(std::vector<NormalizedLink>&& links, std::string_view sourceURL, int sourceDepth);

  // Hands out the next item, the site's own before external checks, waiting
  // while both queues are empty but items are still being worked on. A null item without error means the crawl has run
  // out of work (or the frontier is closed and drained); the context's error
  // comes back when it ends during the wait.
  core::Result<std::shared_ptr<CrawlItem>> Pop(const core::Context& ctx);

  // The caller has finished the item it got from Pop.
  void MarkDone();

  // Blocks until url's host may be fetched again (per-host token bucket).
  // Returns at once when rate limiting is off or url does not parse; fails
  // early when the context ends or its deadline would pass first.
  core::Status WaitRateLimit(const core::Context& ctx, std::string_view url) const;

  // No more pushes are accepted; already queued items are still handed out.
  void Close();

  FrontierStats Stats() const;
  core::URL BaseURL() const;
  // Replaces the base URL; ignored when url does not parse or has no host.
  void SetBaseURL(std::string_view url);

 private:
  Frontier(core::URL base, FrontierConfig cfg);
  // The base against which a link found on sourceURL is resolved. Caller
  // holds mu_.
  const core::URL& resolutionBase(std::string_view sourceURL);
  core::Result<std::shared_ptr<CrawlItem>> pushLocked(std::string_view rawURL, std::string_view sourceURL,
                                                      std::string_view anchorText, int sourceDepth);
  // The closed and depth checks every push starts with. Caller holds mu_.
  core::Status admitLocked(int sourceDepth) const;
  // Patterns, the budgets, the visited set and the queue, for a normalised
  // URL (the item's URL is rawURL, or the normalised form when rawURL is
  // empty). Caller holds mu_.
  core::Result<std::shared_ptr<CrawlItem>> enqueueLocked(std::string_view rawURL, std::string normalized, bool internal,
                                                         std::string_view sourceURL, std::string_view anchorText,
                                                         int sourceDepth);
  // A URL already accepted, found again from sourceDepth: while it waits in
  // a queue it keeps the smaller depth, whatever order the workers finished
  // their pages in. Caller holds mu_.
  void revisitLocked(uint64_t digest, std::string_view sourceURL, std::string_view anchorText, int sourceDepth);
  // Whether the budget of the site's own URLs (internal) or of external
  // checks is spent. Caller holds mu_.
  bool budgetSpentLocked(bool internal) const;
  // Records and queues a seed (construction only).
  void addSeed(std::string_view seed);
  friend core::Result<std::unique_ptr<Frontier>> NewFrontierWithList(const std::vector<std::string>& seeds,
                                                                     FrontierConfig cfg);

  mutable std::mutex mu_;
  std::condition_variable cond_;
  core::URL baseURL_;
  FrontierConfig cfg_;
  VisitedSet visited_;
  // URLs refused because their budget was spent, so each is counted once.
  VisitedSet leftOut_;
  // The site's own items, and behind them the external checks.
  std::deque<std::shared_ptr<CrawlItem>> queue_;
  std::deque<std::shared_ptr<CrawlItem>> externalQueue_;
  // Queued items that no worker has taken yet, by digest (a URL found
  // again from a shallower page lowers its depth here).
  std::unordered_map<uint64_t, CrawlItem*> waiting_;
  mutable std::unordered_map<std::string, std::unique_ptr<core::RateLimiter>> limiters_;
  std::vector<std::unique_ptr<re2::RE2>> includeRegex_;
  std::vector<std::unique_ptr<re2::RE2>> excludeRegex_;
  int activeWorkers_ = 0;
  int enqueuedCount_ = 0;   // both kinds, seeds included
  int siteEnqueued_ = 0;    // the site's own, seeds included
  int externalEnqueued_ = 0;
  int64_t siteLeftOut_ = 0;
  int64_t externalLeftOut_ = 0;
  int visitedCount_ = 0;
  bool isClosed_ = false;

  // Links arrive page by page, so the last parsed source URL is kept.
  std::string lastSource_;
  core::URL lastSourceURL_;
  bool lastSourceUsable_ = false;
};

// Builds a frontier from seeds: the first seed, normalised, is the base URL
// (its failure fails the construction); every seed that normalises and is
// new is queued at depth 0 as one of the site's own URLs, regardless of
// patterns, depth and budget.
// Error "url is empty" when there are no seeds.
core::Result<std::unique_ptr<Frontier>> NewFrontierWithList(const std::vector<std::string>& seeds,
                                                            FrontierConfig cfg);
core::Result<std::unique_ptr<Frontier>> NewFrontier(std::string_view seed, FrontierConfig cfg);

}  // namespace vantrel::crawler
