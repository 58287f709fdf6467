/*
 * Tests for the crawl frontier, driven only through its public calls: building it from seeds, Push
 * with its refusal order and item fields, the separate site and external budgets, include and
 * exclude patterns, blocking Pop, Close, context ends, per-host rate limits and moving the base
 * URL. Each test builds its frontier with openConfig and mustFrontier and compares errors as text
 * through errorOf. The Pop tests rely on a call order: each Pop that returns an item counts one
 * busy worker and MarkDone releases it. Pop returns a null item once the queue is empty and either
 * no worker is busy or the frontier is closed.
 */
#include "crawler/frontier.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace vantrel::crawler {
namespace {

using std::chrono::milliseconds;

// A frontier without rate limiting, budget or depth limit unless a test sets them.
FrontierConfig openConfig() {
  FrontierConfig cfg = DefaultFrontierConfig();
  // Zero in these fields means no limit; the "no budget at all" case below relies on this to queue
  // all five site URLs.
  cfg.MaxURLs = 0;
  cfg.MaxDepth = 0;
  cfg.RequestsPerSecond = 0;
  return cfg;
}

// The failure message is only built when the check fails, so error() is read only when there is no
// value. Returning nullptr rather than aborting lets each caller stop with its own ASSERT_TRUE(f).
std::unique_ptr<Frontier> mustFrontier(const std::vector<std::string>& seeds, FrontierConfig cfg) {
  auto f = NewFrontierWithList(seeds, std::move(cfg));
  EXPECT_TRUE(f.has_value()) << f.error().Message();
  return f ? std::move(*f) : nullptr;
}

// A success that carries a null item, which is a link filtered by pattern, also yields "(no
// error)", so tables can only tell refusals apart.
std::string errorOf(const core::Result<std::shared_ptr<CrawlItem>>& r) {
  return r.has_value() ? "(no error)" : r.error().Message();
}

TEST(NewFrontier, SeedsAndBase) {
  // An empty seed list fails before any URL is parsed; a single seed with a scheme other than http
  // or https fails in the normaliser.
  EXPECT_EQ(NewFrontierWithList({}, openConfig()).error().Message(), "url is empty");
  EXPECT_EQ(NewFrontier("ftp://example.com/", openConfig()).error().Message(),
            "unsupported URL scheme (only http and https supported)");

  // Bad and repeated seeds are skipped; seeds ignore patterns and budget.
  FrontierConfig cfg = openConfig();
  cfg.MaxURLs = 1;
  cfg.ExcludePatterns = {"other"};
  // The first and third seeds normalise to the same URL, so the third is dropped and ftp is
  // skipped. That leaves two queued seeds even though MaxURLs is 1 and "other" is excluded.
  auto f = mustFrontier({"HTTPS://Example.com/#top", "ftp://x/", "https://example.com/", "https://other.org/"}, cfg);
  ASSERT_TRUE(f);
  // The base comes from the first valid seed in its normalised form.
  EXPECT_EQ(f->BaseURL().String(), "https://example.com/");
  auto stats = f->Stats();
  EXPECT_EQ(stats.QueueLength, 2u);
  EXPECT_EQ(stats.EnqueuedCount, 2);

  auto ctx = core::Context::Background();
  auto first = f->Pop(ctx);
  ASSERT_TRUE(first.has_value() && *first);
  // URL keeps the raw seed text, while NormalizedURL lowercases the scheme and host and drops the
  // fragment.
  EXPECT_EQ((*first)->URL, "HTTPS://Example.com/#top");
  EXPECT_EQ((*first)->NormalizedURL, "https://example.com/");
  EXPECT_EQ((*first)->Depth, 0);
  EXPECT_TRUE((*first)->IsInternal);
  EXPECT_FALSE((*first)->FetchOnly);
  auto second = f->Pop(ctx);
  ASSERT_TRUE(second.has_value() && *second);
  EXPECT_EQ((*second)->NormalizedURL, "https://other.org/");
  EXPECT_FALSE((*second)->IsInternal);
  EXPECT_FALSE((*second)->FetchOnly);  // seeds are always followed
}

TEST(FrontierPush, RefusalsInOrder) {
  struct Case {
    const char* name;
    int max_urls, max_depth;
    bool close;
    const char* url;
    int depth;
    const char* want;
  };
  // Each case sets up two possible refusals and expects the earlier one. Read together, the order
  // is closed, then depth, then URL validity, then the site budget, then duplicates. A child of
  // depth 2 becomes depth 3, which exceeds MaxDepth 2. The seed alone spends a budget of 1.
  const Case cases[] = {
      {"closed before all else", 1, 1, true, "/new", 5, "url frontier is closed"},
      {"depth before budget", 1, 2, false, "/new", 2, "maximum crawl depth reached"},
      {"budget before duplicates", 1, 0, false, "https://example.com/", 0, "maximum crawl URL limit reached"},
      {"budget spent by the seed", 1, 0, false, "/new", 0, "maximum crawl URL limit reached"},
      {"bad URLs before budget", 1, 0, false, "ftp://x/", 0, "unsupported URL scheme (only http and https supported)"},
      {"external checks have a budget of their own", 1, 0, false, "https://other.org/", 0, "(no error)"},
      {"normaliser error", 0, 0, false, "mailto:a@b.c", 0, "unsupported URL scheme (only http and https supported)"},
      {"duplicate of the seed", 0, 0, false, "/?utm_source=x#y", 0, "url already visited or queued"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrontierConfig cfg = openConfig();
    cfg.MaxURLs = c.max_urls;
    cfg.MaxDepth = c.max_depth;
    auto f = mustFrontier({"https://example.com/"}, cfg);
    ASSERT_TRUE(f);
    if (c.close) f->Close();
    // The seed page is the source, so relative URLs resolve on example.com.
    EXPECT_EQ(errorOf(f->Push(c.url, "https://example.com/", "a", c.depth)), c.want);
  }
}

TEST(FrontierPush, BuildsItemsAndQueues) {
  FrontierConfig cfg = openConfig();
  cfg.MaxDepth = 3;
  auto f = mustFrontier({"https://example.com/"}, cfg);
  ASSERT_TRUE(f);

  // Relative links resolve against their source page.
  auto item = f->Push("c?b=1&a=2", "https://example.com/a/b", "Anchor", 2);
  ASSERT_TRUE(item.has_value() && *item) << errorOf(item);
  EXPECT_EQ((*item)->URL, "c?b=1&a=2");
  EXPECT_EQ((*item)->NormalizedURL, "https://example.com/a/c?a=2&b=1");
  EXPECT_EQ((*item)->Depth, 3);
  EXPECT_EQ((*item)->SourceURL, "https://example.com/a/b");
  EXPECT_EQ((*item)->AnchorText, "Anchor");
  EXPECT_TRUE((*item)->IsInternal);
  EXPECT_FALSE((*item)->FetchOnly);

  // A source without host falls back to the base; depth -1 gives depth 0.
  auto fallback = f->Push("x", "not a url", "", -1);
  ASSERT_TRUE(fallback.has_value() && *fallback) << errorOf(fallback);
  EXPECT_EQ((*fallback)->NormalizedURL, "https://example.com/x");
  EXPECT_EQ((*fallback)->Depth, 0);

  // Internal is judged against the base, not the source.
  auto offsite = f->Push("page", "https://other.org/dir/", "", 0);
  ASSERT_TRUE(offsite.has_value() && *offsite) << errorOf(offsite);
  EXPECT_EQ((*offsite)->NormalizedURL, "https://other.org/dir/page");
  EXPECT_FALSE((*offsite)->IsInternal);
  EXPECT_TRUE((*offsite)->FetchOnly);

  auto stats = f->Stats();
  // The seed plus three accepted pushes gives four.
  EXPECT_EQ(stats.QueueLength, 4u);
  EXPECT_EQ(stats.EnqueuedCount, 4);
}

// The site's URLs and the external checks are counted apart: externals
// never spend the site's budget, wait behind every queued site page, and
// the URLs each budget turned away are counted once.
TEST(FrontierPush, SiteAndExternalBudgets) {
  struct Case {
    const char* name;
    int max_urls, max_external;
    int want_site_queued, want_external_queued;
  };
  // Offered: 4 external links, then 4 site links, seed included in the site's count.
  const Case cases[] = {
      {"external default: as many as the site", 3, 0, 3, 3},
      {"an external budget of its own", 3, 1, 3, 1},
      {"no external budget", 3, -1, 3, 4},
      {"no budget at all", 0, 0, 5, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrontierConfig cfg = openConfig();
    cfg.MaxURLs = c.max_urls;
    cfg.MaxExternalURLs = c.max_external;
    auto f = mustFrontier({"https://example.com/"}, cfg);
    ASSERT_TRUE(f);
    // External links are pushed first, yet the partition check below expects them to come out
    // last.
    for (int i = 0; i < 4; ++i) (void)f->Push(fmt::format("https://other{}.org/", i), "https://example.com/", "", 0);
    for (int round = 0; round < 2; ++round) {  // the second round repeats every URL: nothing counted twice
      for (int i = 0; i < 4; ++i) (void)f->Push(fmt::format("/p{}", i), "https://example.com/", "", 0);
    }
    const auto stats = f->Stats();
    EXPECT_EQ(stats.EnqueuedCount, c.want_site_queued + c.want_external_queued);
    EXPECT_EQ(stats.SiteURLsLeftOut, 5 - c.want_site_queued);
    EXPECT_EQ(stats.ExternalURLsLeftOut, 4 - c.want_external_queued);

    // Every site page comes out before the first external check.
    auto ctx = core::Context::Background();
    std::vector<bool> internal;
    while (internal.size() < static_cast<size_t>(stats.EnqueuedCount)) {
      auto item = f->Pop(ctx);
      ASSERT_TRUE(item.has_value() && *item);
      internal.push_back((*item)->IsInternal);
    }
    // The predicate is true for site pages, so every true must come before every false.
    EXPECT_TRUE(std::is_partitioned(internal.begin(), internal.end(), [](bool b) { return b; }));
    EXPECT_EQ(std::count(internal.begin(), internal.end(), true), c.want_site_queued);
  }

  // A spent budget names itself; an external refused for its budget is
  // not recorded as visited, so it is refused the same way again.
  FrontierConfig cfg = openConfig();
  cfg.MaxURLs = 1;
  cfg.MaxExternalURLs = 1;
  auto f = mustFrontier({"https://example.com/"}, cfg);
  ASSERT_TRUE(f);
  // The seed has already used the only site slot.
  EXPECT_EQ(errorOf(f->Push("/a", "https://example.com/", "", 0)), "maximum crawl URL limit reached");
  EXPECT_EQ(errorOf(f->Push("https://one.org/", "https://example.com/", "", 0)), "(no error)");
  // two.org is refused for the budget and not recorded, so the repeat gets the budget message
  // again rather than the duplicate message.
  EXPECT_EQ(errorOf(f->Push("https://two.org/", "https://example.com/", "", 0)), "maximum external link checks reached");
  EXPECT_EQ(errorOf(f->Push("https://two.org/", "https://example.com/", "", 0)), "maximum external link checks reached");
  // The budget check comes before the duplicate check, so even the accepted one.org now gets the
  // budget message. It is not counted as left out, because it was accepted once.
  EXPECT_EQ(errorOf(f->Push("https://one.org/", "https://example.com/", "", 0)), "maximum external link checks reached");
  EXPECT_EQ(f->Stats().ExternalURLsLeftOut, 1);  // one.org was accepted before the budget ran out
}

TEST(FrontierPush, ExternalWithoutCheckingIsRecordedNotQueued) {
  FrontierConfig cfg = openConfig();
  // When external links are not checked, the item is still built and marked as seen, but it is
  // kept out of the queue and out of EnqueuedCount.
  cfg.CheckExternalLinks = false;
  auto f = mustFrontier({"https://example.com/"}, cfg);
  ASSERT_TRUE(f);
  auto ext = f->Push("https://other.org/", "https://example.com/", "", 0);
  ASSERT_TRUE(ext.has_value() && *ext);
  EXPECT_TRUE((*ext)->FetchOnly);
  EXPECT_EQ(f->Stats().QueueLength, 1u);
  EXPECT_EQ(f->Stats().EnqueuedCount, 1);
  // The unqueued external was still recorded, so a second push of it is a duplicate.
  EXPECT_EQ(errorOf(f->Push("https://other.org/", "https://example.com/", "", 0)), "url already visited or queued");
}

TEST(FrontierPush, Patterns) {
  struct Case {
    std::vector<std::string> include, exclude;
    const char* url;
    bool queued;
  };
  // Patterns are regular expressions. A link filtered out returns success with a null item, not an
  // error. Patterns that fail to compile are dropped; if no include pattern is left, includes do
  // not restrict anything.
  const Case cases[] = {
      {{}, {"\\.pdf$"}, "/files/a.pdf", false},
      {{}, {"\\.pdf$"}, "/files/a.html", true},
      {{"/blog/"}, {}, "/about", false},
      {{"/blog/"}, {}, "/blog/post", true},
      {{"/blog/"}, {"draft"}, "/blog/draft-1", false},
      {{"(", "/blog/"}, {"["}, "/blog/post", true},  // bad patterns are skipped
      {{"("}, {}, "/anything", true},                 // no usable include pattern: no restriction
      {{"utm_source"}, {}, "/x?utm_source=a", false},  // matched against the normalised URL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FrontierConfig cfg = openConfig();
    cfg.IncludePatterns = c.include;
    cfg.ExcludePatterns = c.exclude;
    auto f = mustFrontier({"https://example.com/"}, cfg);
    ASSERT_TRUE(f);
    auto r = f->Push(c.url, "https://example.com/", "", 0);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(*r != nullptr, c.queued);
    // The seed always accounts for one.
    EXPECT_EQ(f->Stats().EnqueuedCount, c.queued ? 2 : 1);
  }
}

TEST(FrontierPop, EndOfWork) {
  auto f = mustFrontier({"https://example.com/"}, openConfig());
  ASSERT_TRUE(f);
  auto ctx = core::Context::Background();
  auto seed = f->Pop(ctx);
  ASSERT_TRUE(seed.has_value() && *seed);
  // Taking the seed counts one busy worker.
  EXPECT_EQ(f->Stats().ActiveWorkers, 1);

  // One worker is busy: Pop waits until it pushes...
  auto waiting = std::async(std::launch::async, [&] { return f->Pop(ctx); });
  // A 50 ms timeout shows that Pop is blocked: the queue is empty but a worker could still push.
  EXPECT_EQ(waiting.wait_for(milliseconds(50)), std::future_status::timeout);
  ASSERT_TRUE(f->Push("/found", "https://example.com/", "", 0).has_value());
  // The waiting Pop takes the new item, so two workers are now busy.
  auto found = waiting.get();
  ASSERT_TRUE(found.has_value() && *found);
  EXPECT_EQ((*found)->NormalizedURL, "https://example.com/found");

  // ...or until the last busy worker finishes, which ends the crawl.
  f->MarkDone();
  auto waiting2 = std::async(std::launch::async, [&] { return f->Pop(ctx); });
  EXPECT_EQ(waiting2.wait_for(milliseconds(50)), std::future_status::timeout);
  // The last busy worker finishes, which releases the waiting Pop with a null item, meaning the
  // crawl is over.
  f->MarkDone();
  auto end = waiting2.get();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, nullptr);

  auto stats = f->Stats();
  EXPECT_EQ(stats.ActiveWorkers, 0);
  // Two items were taken and both marked done.
  EXPECT_EQ(stats.VisitedCount, 2);
  // With nothing queued and nobody busy, Pop returns at once.
  auto again = f->Pop(ctx);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, nullptr);
}

TEST(FrontierPop, CloseDrainsTheQueueAndWakesWaiters) {
  auto f = mustFrontier({"https://example.com/", "https://example.com/2"}, openConfig());
  ASSERT_TRUE(f);
  auto ctx = core::Context::Background();
  ASSERT_TRUE(f->Pop(ctx).value());
  f->Close();
  // Once closed, Push refuses before looking at the URL.
  EXPECT_EQ(errorOf(f->Push("/late", "", "", 0)), "url frontier is closed");
  auto queued = f->Pop(ctx);
  ASSERT_TRUE(queued.has_value() && *queued);
  EXPECT_EQ((*queued)->NormalizedURL, "https://example.com/2");
  // Closed and empty: no item although workers are still busy.
  auto none = f->Pop(ctx);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, nullptr);

  auto g = mustFrontier({"https://example.com/"}, openConfig());
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->Pop(ctx).value());
  auto waiting = std::async(std::launch::async, [&] { return g->Pop(ctx); });
  EXPECT_EQ(waiting.wait_for(milliseconds(50)), std::future_status::timeout);
  // Close wakes a Pop that is already blocked, not only later calls.
  g->Close();
  auto woken = waiting.get();
  ASSERT_TRUE(woken.has_value());
  EXPECT_EQ(*woken, nullptr);
}

TEST(FrontierPop, ContextEndsTheWait) {
  auto f = mustFrontier({"https://example.com/"}, openConfig());
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Pop(core::Context::Background()).value());

  auto [cancellable, cancel] = core::WithCancel(core::Context::Background());
  // The init-capture copies the structured binding, because lambdas cannot capture one directly
  // before C++20.
  auto waiting = std::async(std::launch::async, [&, ctx = cancellable] { return f->Pop(ctx); });
  EXPECT_EQ(waiting.wait_for(milliseconds(50)), std::future_status::timeout);
  cancel();
  auto cancelled = waiting.get();
  ASSERT_FALSE(cancelled.has_value());
  // Cancellation ends the wait with an error rather than a null item, so callers can tell it apart
  // from the end of the crawl.
  EXPECT_TRUE(core::IsCanceled(cancelled.error()));

  auto [timed, stop] = core::WithTimeout(core::Context::Background(), milliseconds(30));
  auto expired = f->Pop(timed);
  ASSERT_FALSE(expired.has_value());
  // The queue is empty and the worker is still busy, so only the 30 ms deadline ends this Pop.
  EXPECT_TRUE(core::IsDeadlineExceeded(expired.error()));
  stop();
}

TEST(FrontierRateLimit, PerHostBuckets) {
  FrontierConfig cfg = openConfig();
  // At 0.001 requests per second one token takes 1000 s to refill, far beyond the 30 s context
  // below, so a second request to the same host can only hit the deadline.
  cfg.RequestsPerSecond = 0.001;
  cfg.Burst = 0;  // counts as 1
  auto f = mustFrontier({"https://example.com/"}, cfg);
  ASSERT_TRUE(f);
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::seconds(30));
  EXPECT_TRUE(f->WaitRateLimit(ctx, "https://example.com/a").has_value());
  // The host's bucket is empty (the port does not make another host)...
  auto st = f->WaitRateLimit(ctx, "https://example.com:8443/b");
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(core::IsDeadlineExceeded(st.error()));
  // ...other hosts have their own, and unparsable URLs are not held up.
  EXPECT_TRUE(f->WaitRateLimit(ctx, "https://other.org/").has_value());
  // The space makes the URL unparsable; it is let through without consuming any bucket.
  EXPECT_TRUE(f->WaitRateLimit(ctx, "http://exa mple.com/").has_value());
  cancel();

  auto unlimited = mustFrontier({"https://example.com/"}, openConfig());
  ASSERT_TRUE(unlimited);
  // ctx was already cancelled above, yet every call succeeds: with no rate set, WaitRateLimit
  // returns without waiting on the context.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(unlimited->WaitRateLimit(ctx, "https://example.com/").has_value());
}

TEST(FrontierBaseURL, SetBaseURLChangesScope) {
  auto f = mustFrontier({"https://example.com/"}, openConfig());
  ASSERT_TRUE(f);
  // Neither a relative URL nor an unparsable one replaces the base; both are ignored.
  f->SetBaseURL("/relative");
  f->SetBaseURL("http://exa mple.com/");
  EXPECT_EQ(f->BaseURL().String(), "https://example.com/");

  f->SetBaseURL("https://www.example.net/home");
  EXPECT_EQ(f->BaseURL().String(), "https://www.example.net/home");
  // With an empty source the link resolves against the new base, whose host now decides what is
  // internal.
  auto item = f->Push("/about", "", "", -1);
  ASSERT_TRUE(item.has_value() && *item) << errorOf(item);
  EXPECT_EQ((*item)->NormalizedURL, "https://www.example.net/about");
  EXPECT_TRUE((*item)->IsInternal);
  auto old = f->Push("https://example.com/old", "", "", -1);
  ASSERT_TRUE(old.has_value() && *old);
  // The old seed host is now treated as external.
  EXPECT_FALSE((*old)->IsInternal);
}

}  // namespace
}  // namespace vantrel::crawler
