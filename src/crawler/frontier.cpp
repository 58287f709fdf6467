/*
 * Implements the crawl frontier. Seeds are queued directly at depth 0. A pushed link passes the
 * closed and depth checks, then normalisation, the include and exclude patterns, the budget and
 * the visited set before it reaches one of two queues. Pop hands out the site's own items before
 * external checks and counts each handed-out item as active until MarkDone. That count, together
 * with both queues, decides when Pop reports the end of the crawl. All shared state is guarded by
 * mu_, except that a per-host rate limiter is waited on outside it.
 */
#include "crawler/frontier.h"

#include <re2/re2.h>

#include "core/hash.h"

namespace vantrel::crawler {
namespace {

// Patterns that fail to compile are dropped without logging. If every include pattern fails,
// includeRegex_ ends up empty and no include filter applies.
std::vector<std::unique_ptr<re2::RE2>> compilePatterns(const std::vector<std::string>& patterns) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  std::vector<std::unique_ptr<re2::RE2>> compiled;
  for (const auto& p : patterns) {
    auto re = std::make_unique<re2::RE2>(p, options);
    if (re->ok()) compiled.push_back(std::move(re));  // a bad pattern is skipped
  }
  return compiled;
}

bool anyMatches(const std::vector<std::unique_ptr<re2::RE2>>& patterns, const std::string& url) {
  for (const auto& re : patterns) {
    if (re2::RE2::PartialMatch(url, *re)) return true;
  }
  return false;
}

// The digest is the key of both visited sets, so URLs that normalise to the same string count as
// one.
uint64_t digestOf(std::string_view normalized) { return static_cast<uint64_t>(core::URLHash(normalized)); }

}  // namespace

// Because MaxExternalURLs is 0, budgetSpentLocked uses MaxURLs for external checks too, which
// allows 1000 of them.
FrontierConfig DefaultFrontierConfig() {
  FrontierConfig cfg;
  cfg.MaxURLs = 1000;
  cfg.MaxExternalURLs = 0;  // as many external checks as site URLs
  cfg.MaxDepth = 10;
  cfg.IncludeSubdomains = false;
  cfg.CheckExternalLinks = true;
  cfg.RequestsPerSecond = 15;
  cfg.Burst = 10;
  cfg.NormalizerConfig.StripFragments = true;
  cfg.NormalizerConfig.StripTrackingParams = true;
  cfg.NormalizerConfig.SortQueryParams = true;
  cfg.NormalizerConfig.TrailingSlashMode = TrailingSlashKeep;
  return cfg;
}

Frontier::Frontier(core::URL base, FrontierConfig cfg)
    : baseURL_(std::move(base)),
      cfg_(std::move(cfg)),
      includeRegex_(compilePatterns(cfg_.IncludePatterns)),
      excludeRegex_(compilePatterns(cfg_.ExcludePatterns)) {}

Frontier::~Frontier() = default;

core::Result<std::unique_ptr<Frontier>> NewFrontierWithList(const std::vector<std::string>& seeds,
                                                            FrontierConfig cfg) {
  if (seeds.empty()) return core::Fail("url is empty");
  // The first seed is normalised with no base to resolve against. Its parsed form becomes the base
  // for internal checks and for resolving links.
  auto normalized = NormalizeURL(seeds.front(), nullptr, cfg.NormalizerConfig);
  if (!normalized) return core::Fail(std::move(normalized.error()));
  auto base = core::ParseURL(*normalized);
  if (!base) return core::Fail(std::move(base.error()));

  std::unique_ptr<Frontier> f(new Frontier(std::move(*base), std::move(cfg)));
  // Every seed, the first included, goes through addSeed. Seeds that fail to normalise or repeat
  // an earlier one are dropped silently.
  for (const auto& seed : seeds) f->addSeed(seed);
  return f;
}

core::Result<std::unique_ptr<Frontier>> NewFrontier(std::string_view seed, FrontierConfig cfg) {
  return NewFrontierWithList({std::string(seed)}, std::move(cfg));
}

void Frontier::addSeed(std::string_view seed) {
  std::lock_guard lock(mu_);
  // Seeds bypass patterns, depth and budget but still count in siteEnqueued_. With MaxURLs 1 and
  // two seeds, both are queued and no link is admitted afterwards.
  auto normalized = NormalizeURL(seed, &baseURL_, cfg_.NormalizerConfig);
  if (!normalized) return;
  if (!visited_.Insert(digestOf(*normalized))) return;
  auto item = std::make_shared<CrawlItem>();
  item->URL = seed;
  item->IsInternal = IsInternalURL(*normalized, &baseURL_, cfg_.IncludeSubdomains);
  item->NormalizedURL = std::move(*normalized);
  item->Depth = 0;
  item->FetchOnly = false;
  queue_.push_back(std::move(item));
  ++enqueuedCount_;
  ++siteEnqueued_;
}

const core::URL& Frontier::resolutionBase(std::string_view sourceURL) {
  if (sourceURL.empty()) return baseURL_;
  // Links arrive page by page, so consecutive calls for the same source parse it only once.
  if (sourceURL != lastSource_) {
    lastSource_.assign(sourceURL);
    auto parsed = core::ParseURL(sourceURL);
    // A source that fails to parse or has no host falls back to baseURL_. The returned reference
    // is valid only while mu_ is held.
    lastSourceUsable_ = parsed.has_value() && !parsed->host.empty();
    if (lastSourceUsable_) lastSourceURL_ = std::move(*parsed);
  }
  return lastSourceUsable_ ? lastSourceURL_ : baseURL_;
}

core::Result<std::shared_ptr<CrawlItem>> Frontier::Push(std::string_view rawURL, std::string_view sourceURL,
                                                        std::string_view anchorText, int sourceDepth) {
  std::lock_guard lock(mu_);
  return pushLocked(rawURL, sourceURL, anchorText, sourceDepth);
}

void Frontier::PushNormalizedLinks(std::vector<NormalizedLink>&& links, std::string_view sourceURL,
                                   int sourceDepth) {
  std::lock_guard lock(mu_);
  for (auto& link : links) {
    // Under the lock, with a fixed sourceDepth, this gives the same answer for every link in the
    // call.
    if (!admitLocked(sourceDepth)) continue;
    (void)enqueueLocked({}, std::move(link.URL), link.IsInternal, sourceURL, link.AnchorText, sourceDepth);
  }
}

core::Status Frontier::admitLocked(int sourceDepth) const {
  if (isClosed_) return core::Fail("url frontier is closed");
  // With MaxDepth 10, a page at depth 9 can still queue links at depth 10, but links from a
  // depth-10 page are refused.
  if (cfg_.MaxDepth > 0 && sourceDepth >= cfg_.MaxDepth) return core::Fail("maximum crawl depth reached");
  return {};
}

bool Frontier::budgetSpentLocked(bool internal) const {
  if (internal) return cfg_.MaxURLs > 0 && siteEnqueued_ >= cfg_.MaxURLs;
  // Example: MaxURLs 500 and MaxExternalURLs 0 give external checks a budget of 500.
  // MaxExternalURLs -1 gives no limit.
  const int budget = cfg_.MaxExternalURLs == 0 ? cfg_.MaxURLs : cfg_.MaxExternalURLs;
  return budget > 0 && externalEnqueued_ >= budget;
}

void Frontier::revisitLocked(uint64_t digest, std::string_view sourceURL, std::string_view anchorText,
                             int sourceDepth) {
  // Only items still waiting in a queue are updated. Example: an item queued at depth 3 and then
  // found on a depth-1 page becomes depth 2, with that page as its source.
  if (auto it = waiting_.find(digest); it != waiting_.end() && it->second->Depth > sourceDepth + 1) {
    it->second->Depth = sourceDepth + 1;
    it->second->SourceURL = sourceURL;
    it->second->AnchorText = anchorText;
  }
}

core::Result<std::shared_ptr<CrawlItem>> Frontier::pushLocked(std::string_view rawURL, std::string_view sourceURL,
                                                              std::string_view anchorText, int sourceDepth) {
  if (auto st = admitLocked(sourceDepth); !st) return core::Fail(std::move(st.error()));
  core::URL parsed;
  auto normalized = NormalizeURL(rawURL, &resolutionBase(sourceURL), cfg_.NormalizerConfig, &parsed);
  if (!normalized) return core::Fail(std::move(normalized.error()));
  // Internal means internal relative to the crawl's base URL, not the page the link was found on.
  const bool internal = IsInternalURL(parsed, &baseURL_, cfg_.IncludeSubdomains);
  return enqueueLocked(rawURL, std::move(*normalized), internal, sourceURL, anchorText, sourceDepth);
}

core::Result<std::shared_ptr<CrawlItem>> Frontier::enqueueLocked(std::string_view rawURL, std::string normalized,
                                                                 bool internal, std::string_view sourceURL,
                                                                 std::string_view anchorText, int sourceDepth) {
  if (anyMatches(excludeRegex_, normalized)) return nullptr;
  if (!includeRegex_.empty() && !anyMatches(includeRegex_, normalized)) return nullptr;

  const uint64_t digest = digestOf(normalized);
  // An external link with CheckExternalLinks off is still recorded as visited and returned, but it
  // is never queued and uses no budget.
  const bool queued = internal || cfg_.CheckExternalLinks;
  if (queued && budgetSpentLocked(internal)) {
    // Not recorded as visited: the URL was never accepted. Counted once as
    // left out, unless it had been accepted before the budget ran out.
    if (visited_.Contains(digest)) {
      revisitLocked(digest, sourceURL, anchorText, sourceDepth);
    } else if (leftOut_.Insert(digest)) {
      ++(internal ? siteLeftOut_ : externalLeftOut_);
    }
    return core::Fail(internal ? "maximum crawl URL limit reached" : "maximum external link checks reached");
  }
  // Recorded also when the URL will not be queued. Checking and adding in
  // one step is safe: nothing between the two can fail.
  if (!visited_.Insert(digest)) {
    revisitLocked(digest, sourceURL, anchorText, sourceDepth);
    return core::Fail("url already visited or queued");
  }

  auto item = std::make_shared<CrawlItem>();
  item->NormalizedURL = std::move(normalized);
  // PushNormalizedLinks passes an empty rawURL, so those items carry the normalised form.
  item->URL = rawURL.empty() ? item->NormalizedURL : std::string(rawURL);
  item->Depth = sourceDepth + 1;
  item->SourceURL = sourceURL;
  item->AnchorText = anchorText;
  item->IsInternal = internal;
  item->FetchOnly = !internal;

  if (queued) {
    // The raw pointer stays valid because the queue holds the shared_ptr until Pop removes the
    // item, and Pop erases this entry at the same time.
    waiting_.emplace(digest, item.get());
    (internal ? queue_ : externalQueue_).push_back(item);
    ++enqueuedCount_;
    ++(internal ? siteEnqueued_ : externalEnqueued_);
    cond_.notify_one();
  }
  return item;
}

core::Result<std::shared_ptr<CrawlItem>> Frontier::Pop(const core::Context& ctx) {
  std::unique_lock lock(mu_);
  auto anything = [this] { return !queue_.empty() || !externalQueue_.empty(); };
  for (;;) {
    if (anything()) {
      // External checks wait behind every site page that is queued.
      auto& from = queue_.empty() ? externalQueue_ : queue_;
      auto item = std::move(from.front());
      from.pop_front();
      // Once a worker has taken the item, a later revisit can no longer change its depth.
      waiting_.erase(digestOf(item->NormalizedURL));
      // Every item returned here must be followed by one MarkDone. Otherwise activeWorkers_ never
      // drops to 0 and the other workers wait forever.
      ++activeWorkers_;
      return item;
    }
    // Nothing queued and nobody working on an item that could add more: the
    // crawl is over.
    if (isClosed_ || activeWorkers_ == 0) return nullptr;
    auto waited = ctx.Wait(lock, cond_, [&] { return anything() || isClosed_ || activeWorkers_ == 0; });
    if (!waited) return core::Fail(std::move(waited.error()));
  }
}

void Frontier::MarkDone() {
  std::lock_guard lock(mu_);
  // notify_all rather than notify_one, because every waiter must re-check whether the crawl is
  // over.
  --activeWorkers_;
  ++visitedCount_;
  cond_.notify_all();
}

void Frontier::Close() {
  std::lock_guard lock(mu_);
  isClosed_ = true;
  cond_.notify_all();
}

core::Status Frontier::WaitRateLimit(const core::Context& ctx, std::string_view url) const {
  if (cfg_.RequestsPerSecond <= 0) return core::Ok();
  auto parsed = core::ParseURL(url);
  if (!parsed) return core::Ok();
  core::RateLimiter* limiter = nullptr;
  {
    std::lock_guard lock(mu_);
    // Limiters are keyed by hostname and created on first use, so ports and schemes on the same
    // host share one bucket.
    auto& slot = limiters_[std::string(parsed->Hostname())];
    if (!slot) slot = std::make_unique<core::RateLimiter>(cfg_.RequestsPerSecond, cfg_.Burst);
    limiter = slot.get();
  }
  // Limiters are never removed, so the pointer stays valid without the lock.
  return limiter->Wait(ctx);
}

FrontierStats Frontier::Stats() const {
  std::lock_guard lock(mu_);
  // QueueLength counts both queues, and each left-out count is reported separately.
  return FrontierStats{queue_.size() + externalQueue_.size(), activeWorkers_, enqueuedCount_, visitedCount_,
                       siteLeftOut_, externalLeftOut_};
}

core::URL Frontier::BaseURL() const {
  std::lock_guard lock(mu_);
  return baseURL_;
}

void Frontier::SetBaseURL(std::string_view url) {
  auto parsed = core::ParseURL(url);
  // The URL is parsed before the lock is taken; an invalid URL or one without a host leaves the
  // base unchanged.
  if (!parsed || parsed->host.empty()) return;
  std::lock_guard lock(mu_);
  baseURL_ = std::move(*parsed);
}

}  // namespace vantrel::crawler
