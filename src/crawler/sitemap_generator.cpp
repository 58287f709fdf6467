/*
 * Turns a crawl's stored nodes into sitemap XML. Only nodes that answered 200, are indexable and
 * are their own canonical are kept. Each gets a priority, the entries are sorted, and one url
 * element is written per entry.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "audit/url_key.h"
#include "core/strings.h"
#include "crawler/sitemap.h"

namespace vantrel::crawler {
namespace {

struct sitemapEntry {
  std::string loc;
  double priority = 0;
};

// The home page leads; others follow their link score (0-100) scaled to
// 0.1-1.0; pages without a score sit in the middle.
double Priority(const db::CrawlNode& n) {
  if (n.Depth == 0) return 1.0;
  // Scores are divided by 100 and clamped, so 73 gives 0.73, 5 gives 0.1 and 250 gives 1.0.
  if (n.LinkScore > 0) return std::clamp(n.LinkScore / 100, 0.1, 1.0);
  return 0.5;
}

bool SelfCanonical(const db::CrawlNode& n) {
  // A node with no canonical counts as its own; otherwise both URLs are compared by their match
  // keys, not as raw strings.
  return n.Canonical.empty() || audit::URLMatchKey(n.Canonical) == audit::URLMatchKey(n.URL);
}

}  // namespace

core::Result<std::string> GenerateCleanSitemapXML(const core::Context& ctx, db::Store* store,
                                                  const std::string& crawl_id) {
  if (store == nullptr) return core::Fail("store not initialized");
  auto nodes = store->GetAllNodes(ctx, crawl_id);
  if (!nodes) return core::Fail(core::Wrap("get nodes", nodes.error()));

  std::vector<sitemapEntry> entries;
  for (const db::CrawlNode& n : *nodes) {
    if (n.StatusCode == 200 && n.IsIndexable && SelfCanonical(n)) entries.push_back({n.URL, Priority(n)});
  }
  std::sort(entries.begin(), entries.end(), [](const sitemapEntry& a, const sitemapEntry& b) {
    // Highest priority comes first and ties go by URL ascending. The sort uses the unrounded
    // value, so 0.73 precedes 0.68 though both print as 0.7.
    return a.priority != b.priority ? a.priority > b.priority : a.loc < b.loc;
  });

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const sitemapEntry& e : entries) {
    xml += "  <url>\n";
    xml += "    <loc>" + core::HTMLEscape(e.loc) + "</loc>\n";
    xml += fmt::format("    <priority>{:.1f}</priority>\n", e.priority);
    xml += "  </url>\n";
  }
  xml += "</urlset>\n";
  return xml;
}

}  // namespace vantrel::crawler
