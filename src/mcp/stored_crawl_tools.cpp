// Tools that read pages, links and issues of one stored crawl.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mcp/tools.h"
#include "parser/keywords.h"
#include "service/crawl_loader.h"

namespace vantrel::mcp {

namespace {

// Used when limit is absent or not positive.
constexpr int64_t kDefaultIssueLimit = 50;
// Cap on inlinks and on outlinks separately in get_url_audit_details.
constexpr int64_t kLinkSampleLimit = 20;
// Cap per stored URL form and on the merged list: with two forms each query asks for up to 100,
// but only the first 100 collected are kept.
constexpr int64_t kURLIssueLimit = 100;
constexpr int64_t kTopPagesLimit = 10;

// Message for a crawl that exists but has no page at the given URL.
core::Error NotFound(const std::string& url, const std::string& crawl_id) {
  return core::Error(fmt::format("URL '{}' not found in crawl '{}'", url, crawl_id));
}

}  // namespace

ToolResult QueryCrawlIssues(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  if (crawl_id.empty()) return core::Fail("crawl_id is required");
  // An unknown crawl is rejected with RequireCrawl's error before any issue query runs.
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  int64_t limit = kDefaultIssueLimit;
  // A limit of 12.7 passes the Number test and becomes 12 through Integer; zero, a negative value
  // or no value keeps 50.
  if (auto n = args.Number("limit"); n && *n > 0) limit = *args.Integer("limit");
  // Absent severity and category arguments arrive as empty strings and min_impact as 0; Offset is
  // fixed at 0, so only the first page is returned while total_issues reports the full count.
  db::IssueFilter filter{.CrawlID = crawl_id,
                         .Severity = args.String("severity"),
                         .Category = args.String("category"),
                         .MinImpact = args.Number("min_impact").value_or(0),
                         .Limit = limit,
                         .Offset = 0};
  auto page = env.store.QueryIssues(env.ctx, filter);
  if (!page) return core::Fail(core::Wrap("query issues", page.error()));
  return EncodeToolResult({{"crawl_id", crawl_id},
                           {"total_issues", page->total},
                           {"count", page->items.size()},
                           {"issues", StoredList(page->items)}});
}

ToolResult GetURLAuditDetails(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  const std::string url = args.String("url");
  if (crawl_id.empty() || url.empty()) return core::Fail("crawl_id and url are required");
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  auto node = env.store.GetNodeByURL(env.ctx, crawl_id, url);
  if (!node) return core::Fail(core::Wrap("get node", node.error()));
  // Two levels: the outer result fails on a store error, while the inner optional is empty when
  // the crawl holds no such URL.
  if (!node->has_value()) return core::Fail(NotFound(url, crawl_id));

  // The secondary reads only add detail: a failure leaves its list out.
  std::vector<db::CrawlEdge> inlinks, outlinks;
  if (auto got = env.store.GetInlinks(env.ctx, crawl_id, url, kLinkSampleLimit)) inlinks = std::move(*got);
  if (auto got = env.store.GetOutlinks(env.ctx, crawl_id, url, kLinkSampleLimit)) outlinks = std::move(*got);
  // The page's own issues, read by its URL (in both forms it may be filed
  // under), not picked out of the crawl's highest-impact few.
  core::Json issues = core::Json::array();
  std::vector<std::string> forms{(*node)->NormalizedURL};
  // A page whose raw and normalized URLs are equal is queried only once, so its issues are not
  // listed twice.
  if ((*node)->URL != (*node)->NormalizedURL) forms.push_back((*node)->URL);
  for (const std::string& form : forms) {
    auto page = env.store.QueryIssues(env.ctx, {.CrawlID = crawl_id, .URL = form, .Limit = kURLIssueLimit});
    if (!page) continue;
    for (const db::AuditIssue& issue : page->items) {
      // Issues under the second form only fill whatever room the first form left below 100.
      if (issues.size() < static_cast<size_t>(kURLIssueLimit)) issues.push_back(db::ToJson(issue));
    }
  }
  return EncodeToolResult({{"node", db::ToJson(**node)},
                           {"issues", std::move(issues)},
                           {"recent_inlinks", StoredList(inlinks)},
                           {"recent_outlinks", StoredList(outlinks)}});
}

ToolResult GetSiteGraphSummary(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  if (crawl_id.empty()) return core::Fail("crawl_id is required");
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  auto summary = env.store.GetSummary(env.ctx, crawl_id);
  if (!summary) return core::Fail(core::Wrap("get summary", summary.error()));
  core::Json stats = nullptr;
  // Issue stats and top pages are extras: a failed read leaves them null, while the summary itself
  // must succeed.
  if (auto got = env.store.GetIssueStats(env.ctx, crawl_id)) stats = db::ToJson(*got);
  core::Json top = nullptr;
  if (auto page = env.store.QueryNodes(env.ctx, {.CrawlID = crawl_id, .Limit = kTopPagesLimit})) {
    top = StoredList(page->items);
  }
  return EncodeToolResult(
      {{"summary", db::ToJson(*summary)}, {"issues", std::move(stats)}, {"top_authoritative_pages", std::move(top)}});
}

ToolResult ListCrawls(const ToolEnv& env, const ToolArguments& args) {
  // On a public service the crawls belong to the strangers who started
  // them: only the operator may list them.
  if (env.public_service && !env.by_operator) return core::Fail(std::string(kListCrawlsNeedsOperator));
  auto crawls = env.store.ListCrawls(env.ctx);
  if (!crawls) return core::Fail(core::Wrap("list crawls", crawls.error()));
  // The whole list is read first and then cut; a limit at or above its size, or not positive,
  // returns every crawl.
  if (auto limit = args.Integer("limit"); limit && *limit > 0 && static_cast<size_t>(*limit) < crawls->size()) {
    crawls->resize(static_cast<size_t>(*limit));
  }
  return EncodeToolResult(StoredList(*crawls));
}

ToolResult GetKeywordAlignment(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  const std::string url = args.String("url");
  if (crawl_id.empty() || url.empty()) return core::Fail("crawl_id and url are required");
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  auto node = env.store.GetNodeByURL(env.ctx, crawl_id, url);
  // A store failure and a missing page both give the same not-found error here.
  if (!node || !node->has_value()) return core::Fail(NotFound(url, crawl_id));
  const db::CrawlNode& n = **node;
  std::vector<std::string> h2s;
  // The stored page has a single H2; an empty one is left out rather than passed as an empty
  // heading.
  if (!n.H2.empty()) h2s.push_back(n.H2);
  // The body text handed to the extractor is the title, H1, H2 and description joined by spaces,
  // so its counts come from these fields alone.
  const std::string body = fmt::format("{} {} {} {}", n.Title, n.H1, n.H2, n.MetaDescription);
  core::Json report = parser::ExtractKeywordAlignment(n.URL, n.Title, n.MetaDescription, n.H1, h2s, body);
  return EncodeToolResult(report);
}

}  // namespace vantrel::mcp
