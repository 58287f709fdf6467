// Writes a stored crawl of many pages for measuring the desktop front end
// on a large crawl: pages in twenty sections with a realistic mix of
// statuses, internal links between them, and audit issues of a dozen rules.
//   ui_store DATABASE [PAGES]      (default 100,000 pages)
// Prints the crawl ID and the row counts.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/sqlite_store.h"

using namespace vantrel;
using namespace vantrel::db;

namespace {

// Every node, edge and issue row is written under this crawl ID.
constexpr const char* kCrawlID = "crawl_ui_bench";
constexpr const char* kHost = "https://www.bench-shop.test";
constexpr int kSections = 20;
// Flushes happen when this many nodes are buffered. The edge and issue buffers are flushed at the
// same time, whatever their size.
constexpr size_t kBatch = 5000;

// The URL depends only on the index, so edges can name pages before they are written. Page 45 maps
// to /section-5/item-45/, and page 20 falls into section-0.
std::string PageURL(int64_t i) {
  if (i == 0) return std::string(kHost) + "/";
  return fmt::format("{}/section-{}/item-{}/", kHost, i % kSections, i);
}

// The first item of page i's section (or the page itself in crawls too
// small to have one).
int64_t SectionHub(int64_t i, int64_t pages) {
  // For sections 1 to 19, the hub is the page with that number. Section 0 uses page 20, because
  // page 0 is the home page. For example, page 45 gets hub 5 and page 40 gets hub 20.
  const int64_t hub = i % kSections == 0 ? kSections : i % kSections;
  // If the hub index is not below the page count, the page itself is returned and no hub edge is
  // written. With 10 pages, page 0's hub of 20 gives 0.
  return hub < pages ? hub : i;
}

int Status(int64_t i) {
  // The value of i % 100 decides the status: 0 to 84 give 200, 85 to 92 give 301, 93 to 97 give
  // 404, and 98 and 99 give 500. For example, page 197 has r = 97 and gets 404, while the home
  // page is always 200.
  const int r = static_cast<int>(i % 100);
  if (i == 0 || r < 85) return 200;
  if (r < 93) return 301;
  if (r < 98) return 404;
  return 500;
}

CrawlNode MakeNode(int64_t i) {
  CrawlNode n;
  n.CrawlID = kCrawlID;
  n.URL = PageURL(i);
  n.NormalizedURL = n.URL;
  n.StatusCode = Status(i);
  n.StatusText = n.StatusCode == 200 ? "200 OK" : n.StatusCode == 301 ? "301 Moved Permanently"
                 : n.StatusCode == 404 ? "404 Not Found" : "500 Internal Server Error";
  n.ContentType = "text/html; charset=utf-8";
  // Only 200 pages get titles, headings, a word count, a size and the indexable flag. All other
  // pages get a reason instead.
  if (n.StatusCode == 200) {
    n.Title = fmt::format("Item {} in section {} | Bench Shop - quality goods", i, i % kSections);
    n.TitleCount = 1;
    n.MetaDescription = fmt::format("Buy item {} at a fair price with free delivery and easy returns.", i);
    n.MetaDescCount = 1;
    n.H1 = fmt::format("Item {}", i);
    n.H1Count = 1;
    n.H2 = "Details";
    n.H2Count = 2;
    n.VisibleWordCount = 150 + i % 700;
    n.IsIndexable = true;
    n.SizeBytes = 20000 + i % 30000;
  } else {
    n.IndexabilityReason = "non-200 status";
  }
  // The home page has depth 0, and other pages have depths 1 to 6.
  n.Depth = i == 0 ? 0 : 1 + i % 6;
  n.ResponseTimeMs = 20 + i % 400;
  // Page 3 scores 111 % 1000 / 10 = 11.1, and other pages fall between 0.0 and 99.9.
  n.LinkScore = i == 0 ? 100.0 : static_cast<double>((i * 37) % 1000) / 10.0;
  // These counts come from i alone and are not counted from the edges written in main.
  n.InlinksCount = i == 0 ? 1000 : i % 9;
  n.OutlinksCount = 5;
  // The hash is the index in 64 zero-padded hex digits, so it is distinct for every page.
  n.ContentHash = fmt::format("{:064x}", i);
  n.SimHash = i * 7919;
  return n;
}

struct IssueRule {
  const char* rule;
  const char* category;
  const char* severity;
  const char* message;
  int every;  // one page in `every` has the issue
};

// The first two rules are matched by status code in main, and the rest by every.
constexpr IssueRule kRules[] = {
    {"status_4xx", IssueCategory::kIndexability, IssueSeverity::kCritical, "Client Error (HTTP 404)", 20},
    {"status_5xx", IssueCategory::kIndexability, IssueSeverity::kCritical, "Server Error (HTTP 500)", 50},
    {"title_too_long", IssueCategory::kMetadata, IssueSeverity::kWarning, "Page Title Too Long", 3},
    {"description_too_short", IssueCategory::kMetadata, IssueSeverity::kWarning, "Meta Description Too Short", 4},
    {"duplicate_title", IssueCategory::kMetadata, IssueSeverity::kWarning, "Duplicate Title", 11},
    {"canonical_missing", IssueCategory::kCanonicals, IssueSeverity::kWarning, "Missing Canonical Tag", 2},
    {"internal_link_to_3xx", IssueCategory::kLinks, IssueSeverity::kInfo, "Internal link to redirected target", 12},
    {"orphan_page", IssueCategory::kLinks, IssueSeverity::kWarning, "Orphan page", 97},
    {"schema_validation_error", IssueCategory::kSchema, IssueSeverity::kWarning, "Schema.org Product Missing Property", 13},
    {"slow_response", IssueCategory::kPerformance, IssueSeverity::kWarning, "Slow server response", 17},
    {"content_thin", IssueCategory::kMetadata, IssueSeverity::kInfo, "Low visible word count", 7},
    {"image_alt_missing", IssueCategory::kMetadata, IssueSeverity::kWarning, "Images Missing Alt Text", 5},
};

// Saves a buffer through the given Store member function. An empty buffer returns true without a
// call. The buffer is cleared whether or not the save succeeds, and a failure is printed and
// reported as false.
template <typename Row>
bool Flush(std::vector<Row>& rows, core::Status (Store::*save)(const core::Context&, const std::vector<Row>&),
           Store& store) {
  if (rows.empty()) return true;
  auto st = (store.*save)(core::Context::Background(), rows);
  rows.clear();
  if (!st) {
    std::fprintf(stderr, "ui_store: %s\n", st.error().Message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ui_store DATABASE [PAGES]\n");
    return 2;
  }
  // atoll returns 0 for non-numeric text, so the positivity check below rejects it.
  const int64_t pages = argc > 2 ? std::atoll(argv[2]) : 100000;
  if (pages <= 0) {
    std::fprintf(stderr, "ui_store: PAGES must be a positive number\n");
    return 2;
  }
  auto opened = SQLiteStore::Open(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "ui_store: open %s: %s\n", argv[1], opened.error().Message().c_str());
    return 1;
  }
  Store& store = **opened;
  // The timer starts after opening, so the reported time covers generation, writes and close.
  const auto start = std::chrono::steady_clock::now();

  int64_t edges = 0, issues = 0;
  std::vector<CrawlNode> node_rows;
  std::vector<CrawlEdge> edge_rows;
  std::vector<AuditIssue> issue_rows;
  for (int64_t i = 0; i < pages; ++i) {
    node_rows.push_back(MakeNode(i));
    for (int k = 1; k <= 5; ++k) {
      CrawlEdge e;
      e.CrawlID = kCrawlID;
      e.SourceURL = PageURL(i);
      // Each page gets five edges to targets spread by multiplying by 31 and stepping by 7919.
      // With 100000 pages, page 2's first target is 62 + 7919 = 7981. With a single page, every
      // edge points back to the home page.
      e.TargetURL = PageURL((i * 31 + k * 7919) % pages);
      e.AnchorText = fmt::format("Item {}", (i * 31 + k * 7919) % pages);
      // Positions run from 1 to 5, and the hub edge below takes 6.
      e.Position = k;
      e.IsInternal = true;
      edge_rows.push_back(std::move(e));
      ++edges;
    }
    // Every page links to its section's first item, so a section hub has
    // one inlink from each page of its section.
    if (const int64_t hub = SectionHub(i, pages); hub != i) {
      edge_rows.push_back(CrawlEdge{.CrawlID = kCrawlID, .SourceURL = PageURL(i), .TargetURL = PageURL(hub),
                                    .AnchorText = "Section", .Position = 6, .IsInternal = true});
      ++edges;
    }
    for (const IssueRule& r : kRules) {
      // The status rules test Status(i), so these issues agree with the stored codes. The other
      // rules fire when i is a multiple of every, which means page 0 gets all ten of them.
      const bool by_status = std::string_view(r.rule) == "status_4xx" ? Status(i) == 404
                             : std::string_view(r.rule) == "status_5xx" ? Status(i) == 500
                                                                        : i % r.every == 0;
      if (!by_status) continue;
      AuditIssue is;
      is.CrawlID = kCrawlID;
      is.URL = PageURL(i);
      is.Category = r.category;
      is.Severity = r.severity;
      is.RuleID = r.rule;
      is.Message = r.message;
      is.Details = fmt::format("Found on item {}", i);
      // The impact score ranges from 0.0 to 9.9.
      is.ImpactScore = static_cast<double>(i % 100) / 10.0;
      issue_rows.push_back(std::move(is));
      ++issues;
    }
    // Saving nodes, then edges, then issues keeps each batch to the same pages. The || chain stops
    // at the first failure.
    if (node_rows.size() >= kBatch) {
      if (!Flush(node_rows, &Store::SaveNodesBatch, store) || !Flush(edge_rows, &Store::SaveEdgesBatch, store) ||
          !Flush(issue_rows, &Store::SaveIssuesBatch, store)) {
        return 1;
      }
    }
  }
  // Saves the remainder of the last partial batch. Empty buffers succeed without a call.
  if (!Flush(node_rows, &Store::SaveNodesBatch, store) || !Flush(edge_rows, &Store::SaveEdgesBatch, store) ||
      !Flush(issue_rows, &Store::SaveIssuesBatch, store)) {
    return 1;
  }
  // A failed close also counts as a failed run.
  if (auto st = store.Close(); !st) {
    std::fprintf(stderr, "ui_store: close: %s\n", st.error().Message().c_str());
    return 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Prints the edges and issues actually generated, which depend on the page count.
  std::printf("%s pages=%lld edges=%lld issues=%lld written_in=%.1fs\n", kCrawlID, static_cast<long long>(pages),
              static_cast<long long>(edges), static_cast<long long>(issues), secs);
  return 0;
}
