// The developer action report.
#include "export/dev_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/markdown.h"
#include "core/strings.h"
#include "export/llm_fix_pack.h"
#include "export/remediation.h"
#include "parser/page_data.h"

namespace vantrel::exports {

namespace {

using core::MarkdownCode;
using core::MarkdownInline;

// Every table cell in this report uses the same code formatting through Code.
constexpr core::MarkdownPlace kCell = core::MarkdownPlace::kTableCell;

// Wraps text as inline code in the form core::MarkdownCode gives for a table cell.
std::string Code(std::string_view text) { return MarkdownCode(text, kCell); }

void Line(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

// columns must equal the header's column count. With 3, the alignment row is "| :--- | :--- | :---
// |".
void TableHead(std::string& out, std::string_view header, int columns) {
  Line(out, header);
  out += '|';
  for (int i = 0; i < columns; ++i) out += " :--- |";
  out += '\n';
}

// The gate line reads BuildGatePassed directly and prints PASSED or FAILED.
void Scorecard(std::string& out, const analysis::SiteScorecard& card) {
  Line(out, fmt::format("**Overall Architecture Score:** `{:.1f} / 100` — **Grade {}** | **CI Gate:** {}",
                        card.OverallScore, MarkdownInline(card.OverallGrade),
                        card.BuildGatePassed ? "**PASSED**" : "**FAILED** (Deployment Blocked)"));
  out += '\n';
  Line(out, "### Health Scorecard by Technical Dimension");
  out += '\n';
  TableHead(out, "| Dimension | Weight | Score | Grade | Status | Points Lost | Potential Gain |", 7);
  for (const analysis::DimensionScore& d : card.Dimensions) {
    // Points lost and the potential gain are derived per dimension. A weight of 0.2 with a score
    // of 65 loses 35 and shows "+7.0 pts".
    const double lost = 100 - d.Score;
    Line(out, fmt::format("| **{}** | `{:.0f}%` | `{:.1f}` | **{}** | {} | `-{:.1f}` | `+{:.1f} pts` |",
                          MarkdownInline(d.Name), d.Weight * 100, d.Score, MarkdownInline(d.Grade), Code(d.Status),
                          lost, d.Weight * lost));
  }
  out += '\n';
}

// Rows of the first kDevReportPageRows pages, then one overflow row.
void PageRows(std::string& out, const std::vector<const db::CrawlNode*>& pages,
              const std::function<std::string(const db::CrawlNode&)>& row, std::string_view overflow) {
  // Rows stop at kDevReportPageRows. The overflow pattern then receives the count of remaining
  // pages.
  for (size_t i = 0; i < pages.size() && i < kDevReportPageRows; ++i) Line(out, row(*pages[i]));
  if (pages.size() > kDevReportPageRows) {
    // overflow is a runtime format string and must hold exactly one {} placeholder for that count.
    Line(out, fmt::format(fmt::runtime(overflow), pages.size() - kDevReportPageRows));
  }
}

void ServerAndRouting(std::string& out, const std::vector<db::CrawlNode>& nodes,
                      const std::vector<db::CrawlEdge>& edges) {
  Line(out, "## Part 1: Server, Routing & Redirect Config Fixes (Backend / DevOps)");
  out += '\n';
  std::vector<const db::CrawlNode*> server_errors;
  std::vector<const db::CrawlNode*> missing_routes;
  for (const db::CrawlNode& n : nodes) {
    // The 5xx test comes first, so a 503 lands only among server errors. The 4xx branch then holds
    // 400 to 499.
    if (n.StatusCode >= 500) {
      server_errors.push_back(&n);
    } else if (n.StatusCode >= 400) {
      missing_routes.push_back(&n);
    }
  }
  if (!server_errors.empty()) {
    Line(out, fmt::format("### Server 5xx Errors ({} pages)", server_errors.size()));
    Line(out, "These URLs trigger internal server exceptions when fetched by crawlers:");
    out += '\n';
    TableHead(out, "| Status | URL | Response Time |", 3);
    PageRows(
        out, server_errors,
        [](const db::CrawlNode& n) {
          return fmt::format("| `{}` | {} | `{}ms` |", n.StatusCode, Code(n.NormalizedURL), n.ResponseTimeMs);
        },
        "| ... | *and {} more* | ... |");
    out += '\n';
  }
  if (!missing_routes.empty()) {
    Line(out, fmt::format("### Missing Routes / 4xx Broken Endpoints ({} pages)", missing_routes.size()));
    out += '\n';
    TableHead(out, "| Status | Broken Route | Depth |", 3);
    PageRows(
        out, missing_routes,
        [](const db::CrawlNode& n) {
          return fmt::format("| `{}` | {} | `{}` |", n.StatusCode, Code(n.NormalizedURL), n.Depth);
        },
        "| ... | *and {} more* | ... |");
    out += '\n';
  }

  // Only redirects with more than one hop count as chains and trigger the section. The generated
  // module is built from all flattened redirects.
  const std::vector<FlattenedRedirect> redirects = FlattenRedirectChains(edges);
  const auto chains = std::count_if(redirects.begin(), redirects.end(),
                                    [](const FlattenedRedirect& r) { return r.HopCount > 1; });
  if (chains > 0) {
    Line(out, fmt::format("### Multi-Hop Redirect Chains Flattened ({} chains)", chains));
    Line(out, "Update your server router to redirect origin paths directly to final 200 OK destinations:");
    out += '\n';
    const std::string module = GenerateNextJSRedirects(redirects);
    // The fence is sized to the module's own backtick runs. A newline is forced before the closing
    // fence so it sits on its own line.
    const std::string fence = core::MarkdownFence(module);
    Line(out, fence + "javascript");
    out += module;
    if (!module.ends_with('\n')) out += '\n';
    Line(out, fence);
    out += '\n';
  }
}

// Broken internal links grouped by the component that carries them: the
// page region, the anchor text and the broken target.
struct LinkGroupKey {
  // All three views point into the crawl's nodes and edges or into string literals. They are valid
  // only while SharedComponents runs.
  std::string_view container;
  std::string_view anchor;
  std::string_view target;
  bool operator==(const LinkGroupKey&) const = default;
};
struct LinkGroupKeyHash {
  // Mixes all three fields, so keys that compare equal always hash equal.
  size_t operator()(const LinkGroupKey& k) const {
    const std::hash<std::string_view> h;
    return h(k.target) ^ (h(k.anchor) * 0x9E3779B97F4A7C15ull) ^ (h(k.container) << 1);
  }
};
struct LinkGroup {
  LinkGroupKey key;
  int64_t count = 0;
  // The source URL of the first link that created the group.
  std::string_view sample;  // source of the group's first link
};

void SharedComponents(std::string& out, const std::vector<db::CrawlNode>& nodes,
                      const std::vector<db::CrawlEdge>& edges) {
  Line(out, "## Part 2: Shared UI Component & Navigation Link Fixes (Frontend)");
  out += '\n';
  // Only the broken pages, by URL (a later node of the same URL decides):
  // a crawl has few of them, so the table stays in cache while every link
  // is looked up.
  std::unordered_set<std::string_view> broken;
  // Each node either adds its URL to the set or, when it is not broken, removes it. The result is
  // that the last node seen for a URL decides.
  for (const db::CrawlNode& n : nodes) {
    if (n.StatusCode > 399) {
      broken.insert(n.NormalizedURL);
    } else if (!broken.empty()) {
      broken.erase(n.NormalizedURL);
    }
  }

  std::vector<LinkGroup> groups;
  std::unordered_map<LinkGroupKey, size_t, LinkGroupKeyHash> index;
  for (const db::CrawlEdge& e : edges) {
    // External links and links to pages that are not broken are skipped. An empty set skips every
    // edge without a lookup.
    if (!e.IsInternal || broken.empty() || !broken.contains(e.TargetURL)) continue;
    std::string_view anchor = core::TrimSpace(e.AnchorText);
    // Whitespace-only anchors also get the placeholder, so they group together.
    if (anchor.empty()) anchor = "[Empty Anchor]";
    const LinkGroupKey key{parser::SemanticLinkPositionName(static_cast<parser::SemanticLinkPosition>(e.Position)),
                           anchor, e.TargetURL};
    // try_emplace keeps the first index for a key. Repeated links only raise that group's count,
    // and only a new key appends a group with its sample.
    const auto [at, created] = index.try_emplace(key, groups.size());
    if (created) groups.push_back(LinkGroup{key, 0, e.SourceURL});
    ++groups[at->second].count;
  }
  if (groups.empty()) {
    Line(out, "No broken internal links found in shared navigation or page components.");
    out += '\n';
    return;
  }
  // Equal counts keep the order their first link was seen in.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const LinkGroup& a, const LinkGroup& b) { return a.count > b.count; });
  Line(out, "Broken links grouped by UI component. Fixing a link in a shared `<nav>` or `<footer>` resolves all "
            "occurrences sitewide:");
  out += '\n';
  TableHead(out, "| DOM Container | Anchor Text | Broken href | Sitewide Occurrences | Sample Source Page |", 5);
  // Lists at most kDevReportLinkGroupRows groups, then one row with the remaining count.
  for (size_t i = 0; i < groups.size() && i < kDevReportLinkGroupRows; ++i) {
    const LinkGroup& g = groups[i];
    Line(out, fmt::format("| `<{}>` | {} | {} | `{} pages` | {} |", g.key.container, Code(g.key.anchor),
                          Code(g.key.target), g.count, Code(g.sample)));
  }
  if (groups.size() > kDevReportLinkGroupRows) {
    Line(out, fmt::format("| ... | ... | ... | *and {} more* | ... |", groups.size() - kDevReportLinkGroupRows));
  }
  out += '\n';
}

// One rule's issues under one route prefix.
struct RuleGroup {
  std::string_view rule;
  int64_t count = 0;
  const db::AuditIssue* first = nullptr;
};
struct PrefixGroup {
  std::vector<RuleGroup> rules;  // in the order each rule was first seen
  std::unordered_map<std::string_view, size_t> index;
};

void Templates(std::string& out, const std::vector<db::AuditIssue>& issues) {
  Line(out, "## Part 3: Route Template & `<head>` Metadata Fixes");
  out += '\n';
  std::map<std::string, PrefixGroup> prefixes;  // ascending byte order
  for (const db::AuditIssue& issue : issues) {
    // Only metadata and canonical issues are grouped; every other category is ignored here.
    if (issue.Category != db::IssueCategory::kMetadata && issue.Category != db::IssueCategory::kCanonicals) continue;
    // Issues are bucketed by the prefix extractPrefix derives from their URL, so pages of one
    // route share a row per rule.
    PrefixGroup& p = prefixes[extractPrefix(issue.URL)];
    // A rule keeps its first issue as the sample message, and later issues of that rule only raise
    // its count.
    const auto [at, created] = p.index.try_emplace(issue.RuleID, p.rules.size());
    if (created) p.rules.push_back(RuleGroup{issue.RuleID, 0, &issue});
    ++p.rules[at->second].count;
  }
  if (prefixes.empty()) {
    Line(out, "All page templates conform to title, meta description, and heading specifications.");
    out += '\n';
    return;
  }
  Line(out, "Defects grouped by template route directory (`/blog/*`, `/docs/*`, `/products/*`):");
  out += '\n';
  TableHead(out, "| Route Template | Rule ID | Affected Pages | Sample Issue | Target Specification |", 5);
  // Rows follow prefix order first, then first-seen rule order within each prefix.
  for (const auto& [prefix, group] : prefixes) {
    for (const RuleGroup& r : group.rules) {
      Line(out, fmt::format("| {} | {} | `{}` | {} | {} |", Code(prefix), Code(r.rule), r.count,
                            MarkdownInline(r.first->Message), MarkdownInline(metadataSpec(r.rule))));
    }
  }
  out += '\n';
}

void Rendering(std::string& out, const std::vector<db::CrawlNode>& nodes) {
  Line(out, "## Part 4: SSR / JavaScript Hydration & AI Search (GEO) Fixes");
  out += '\n';
  std::vector<const db::CrawlNode*> shells;
  for (const db::CrawlNode& n : nodes) {
    // Only pages answering exactly 200 and marked indexable are checked, with fewer than
    // kEmptyShellWords visible words.
    if (n.StatusCode == 200 && n.IsIndexable && n.VisibleWordCount < kEmptyShellWords) shells.push_back(&n);
  }
  if (shells.empty()) {
    Line(out, "All indexable pages contain adequate server-rendered static HTML content for AI search "
              "extractability.");
    out += '\n';
    return;
  }
  Line(out, fmt::format("### Client-Side SPAs / Empty Shells ({} pages)", shells.size()));
  Line(out, "These indexable pages contain `< 50` visible words in static HTML. Non-JS AI crawlers (GPTBot, "
            "ClaudeBot, PerplexityBot) perceive them as empty:");
  out += '\n';
  TableHead(out, "| URL | Static Word Count | Recommended Fix |", 3);
  PageRows(
      out, shells,
      [](const db::CrawlNode& n) {
        return fmt::format("| {} | `{} words` | Enable SSR / SSG in Next.js / Nuxt / SvelteKit |",
                           Code(n.NormalizedURL), n.VisibleWordCount);
      },
      "| ... | ... | *and {} more* |");
  out += '\n';
}

}  // namespace

// Builds the report in fixed order. The scorecard section is optional, and the four numbered parts
// are always printed with their headings, each either a table or an all-clear line.
std::string GenerateDeveloperActionReport(const analysis::SiteScorecard* scorecard,
                                          const std::vector<db::CrawlNode>& nodes,
                                          const std::vector<db::CrawlEdge>& edges,
                                          const std::vector<db::AuditIssue>& issues) {
  std::string out;
  Line(out, "# Vantrel Developer Action Report");
  out += '\n';
  // A null scorecard drops the score and gate line and the dimension table, but not the four parts
  // that follow.
  if (scorecard) Scorecard(out, *scorecard);
  ServerAndRouting(out, nodes, edges);
  SharedComponents(out, nodes, edges);
  Templates(out, issues);
  Rendering(out, nodes);
  Line(out, "---");
  Line(out, "*Report generated by Vantrel — High-Performance Site Crawler & Architecture Studio*");
  return out;
}

}  // namespace vantrel::exports
