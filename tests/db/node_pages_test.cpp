// The URL table's reads: sorted, filtered node pages, the filters' choices
// and paged link lists, against a real database file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <variant>

#include "db/site_scope.h"
#include "db/sqlite_store.h"
#include "support/fixture_server.h"

using namespace vantrel;
using namespace vantrel::db;
using core::Context;
using vantrel::testing::TempDir;

namespace {

// One background context serves every call in this file, and nothing here cancels it, so any
// failed read is a store error and never a cancellation.
const Context bg = Context::Background();

// Forty nodes whose columns repeat values (so ties must fall back to row
// order), texts differing in letter case, two start pages on the site's
// host and external checks on two other hosts.
std::vector<CrawlNode> Fixture() {
  std::vector<CrawlNode> nodes;
  const char* titles[] = {"alpha", "Beta", "beta", "Gamma", "", "ALPHA"};
  const char* types[] = {"text/html; charset=utf-8", "text/html", "application/pdf", "image/png"};
  const char* reasons[] = {"noindex", "canonicalised", "blocked by robots.txt"};
  const int64_t statuses[] = {200, 200, 301, 404, 200, 500, 302};
  for (int i = 0; i < 40; ++i) {
    CrawlNode n;
    n.CrawlID = "c";
    // External rows are i = 4, 13, 22 and 31. The odd ones get other.example and the even ones
    // cdn.test:8080, so each of the two foreign hosts holds two nodes.
    const bool external = i % 9 == 4;
    const std::string host = external ? (i % 2 ? "https://other.example" : "http://cdn.test:8080") : "https://www.site.test";
    // Paths use "/Docs/" unless i is a multiple of 3. The mixed-case segment lets the "/docs/"
    // search check that URL matching ignores ASCII case.
    n.URL = n.NormalizedURL = host + (i % 3 ? "/Docs/p" : "/blog/p") + std::to_string(i);
    // Node 0 becomes the bare site root, one of the two start pages on the site's host.
    if (i == 0) n.URL = n.NormalizedURL = "https://www.site.test/";
    // Depth 0 goes only to nodes 0 and 1, the start pages. The rest cycle through 1..4; for
    // example, i = 6 gets 1 + 2 = 3.
    n.Depth = i == 0 || i == 1 ? 0 : 1 + i % 4;
    n.StatusCode = statuses[i % 7];
    n.Title = titles[i % 6];
    n.MetaDescription = i % 5 ? "d" + std::to_string(i % 4) : "";
    n.H1 = titles[(i + 2) % 6];
    n.Canonical = i % 2 ? n.URL : "";
    // Types cycle by i % 4, giving ten rows of the charset form and ten of bare "text/html". The
    // facet test counts these together as 20.
    n.ContentType = types[i % 4];
    // Only five scores occur; for example, i = 3 gives 21 % 5 = 1, so 12.5. The many ties make the
    // fallback to row order matter.
    n.LinkScore = (i * 7) % 5 * 12.5;
    n.InlinksCount = i % 6;
    n.OutlinksCount = (i * 3) % 4;
    n.IsIndexable = i % 3 != 0;
    // Only multiples of 3 are non-indexable here, and their reason cycles with i / 3: i = 0 gets
    // noindex, i = 3 canonicalised and i = 6 blocked by robots.txt.
    n.IndexabilityReason = n.IsIndexable ? "" : reasons[i % 3 == 0 ? (i / 3) % 3 : 0];
    // External checks: answered ones carry their reason, the unanswered one
    // (i = 31) goes by its host; an unanswered URL of the site (i = 35)
    // stays the site's own.
    if (external) {
      // This also hits i = 13 and 31, which were indexable, so every external row ends up
      // non-indexable with the external-check reason.
      n.IsIndexable = false;
      n.IndexabilityReason = kExternalCheckReason;
    }
    if (i == 31 || i == 35) n.StatusCode = 0;
    n.SizeBytes = 1000 * (i % 5);
    n.ResponseTimeMs = 10 * (i % 8);
    n.VisibleWordCount = 50 * (i % 3);
    nodes.push_back(n);
  }
  return nodes;
}

using Value = std::variant<int64_t, double, std::string>;

// Gives the key each sort column is expected to order by. Text columns are lowercased byte by byte
// in ASCII, and numeric columns come back as int64_t or double. Within one column every row yields
// the same alternative, so comparing two Values never crosses types.
Value ColumnOf(const CrawlNode& n, const std::string& c) {
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  if (c == "url") return lower(n.URL);
  if (c == "title") return lower(n.Title);
  if (c == "meta_description") return lower(n.MetaDescription);
  if (c == "h1") return lower(n.H1);
  if (c == "canonical") return lower(n.Canonical);
  if (c == "content_type") return lower(n.ContentType);
  if (c == "indexability_reason") return lower(n.IndexabilityReason);
  if (c == "status_code") return n.StatusCode;
  if (c == "link_score") return n.LinkScore;
  if (c == "inlinks_count") return n.InlinksCount;
  if (c == "outlinks_count") return n.OutlinksCount;
  // The flag becomes 0 or 1, so an ascending sort puts non-indexable rows first.
  if (c == "is_indexable") return int64_t{n.IsIndexable};
  if (c == "depth") return n.Depth;
  if (c == "size_bytes") return n.SizeBytes;
  if (c == "response_time_ms") return n.ResponseTimeMs;
  if (c == "visible_word_count") return n.VisibleWordCount;
  if (c == "id") return n.ID;
  // An unlisted column fails the test but still returns a key, so the sort that called it can
  // finish.
  ADD_FAILURE() << "no column " << c;
  return int64_t{0};
}

// Every ID of the query, read page by page.
std::vector<int64_t> AllPages(Store& store, NodeFilter f, int64_t page_size, int64_t* total = nullptr) {
  // The filter is taken by value, so setting Limit and Offset here never touches the caller's
  // copy. Offsets step by page_size from 0 until a page comes back empty or fails.
  std::vector<int64_t> ids;
  f.Limit = page_size;
  for (f.Offset = 0;; f.Offset += page_size) {
    auto page = store.QueryNodes(bg, f);
    EXPECT_TRUE(page) << (page ? "" : page.error().Message());
    // A failed page ends the walk just as an empty one does, so an error cannot loop forever. The
    // total keeps the last non-empty page's count, or the caller's value if the first page is
    // already empty.
    if (!page || page->items.empty()) break;
    if (total) *total = page->total;
    for (const auto& n : page->items) ids.push_back(n.ID);
  }
  return ids;
}

// Each test opens a new database file in its own temporary directory and loads the forty fixture
// nodes, so no two tests share rows.
class NodePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::move(*SQLiteStore::Open(dir_.Path() + "/v.db"));
    ASSERT_TRUE(store_->SaveNodesBatch(bg, Fixture()));
    // Reading the nodes back gives them their store IDs, which the expected orders are built from.
    // The fixture records carry none.
    nodes_ = *store_->GetAllNodes(bg, "c");
    ASSERT_EQ(nodes_.size(), 40u);
  }
  // Builds the expected ID list in two steps. First it keeps the matching rows, then it
  // stable-sorts them by the column's key, so rows with equal keys stay in the order GetAllNodes
  // returned them.
  std::vector<int64_t> Expected(const std::function<bool(const CrawlNode&)>& keep, const std::string& column,
                                bool descending) {
    std::vector<CrawlNode> rows;
    std::copy_if(nodes_.begin(), nodes_.end(), std::back_inserter(rows), keep);
    std::stable_sort(rows.begin(), rows.end(), [&](const CrawlNode& a, const CrawlNode& b) {
      Value va = ColumnOf(a, column), vb = ColumnOf(b, column);
      // Descending swaps the operands instead of reversing the result, so ties still keep their
      // original order rather than flipping.
      return descending ? vb < va : va < vb;
    });
    std::vector<int64_t> ids;
    for (const auto& n : rows) ids.push_back(n.ID);
    return ids;
  }
  TempDir dir_;
  std::unique_ptr<SQLiteStore> store_;
  std::vector<CrawlNode> nodes_;
};

TEST_F(NodePagesTest, EverySortColumnBothWaysTiesInRowOrder) {
  for (const char* column : kNodeSortColumns) {
    for (bool desc : {false, true}) {
      SCOPED_TRACE(std::string(column) + (desc ? " desc" : " asc"));
      int64_t total = 0;
      // A page size of 7 leaves a last page of 5 out of 40, and pages end inside tie groups. An
      // order that shifts between pages therefore shows up.
      auto got = AllPages(*store_, {.CrawlID = "c", .SortBy = column, .Descending = desc}, 7, &total);
      EXPECT_EQ(total, 40);
      EXPECT_EQ(got, Expected([](const CrawlNode&) { return true; }, column, desc));
    }
  }
}

TEST_F(NodePagesTest, FiltersCombineWithSearchStatusAndOrder) {
  auto internal = [](const CrawlNode& n) { return n.URL.find("site.test") != std::string::npos; };
  // Checks that SiteScope and the plain "site.test" host test agree on every stored node, so the
  // cases below can use the simpler test as the expected side.
  ASSERT_EQ(std::count_if(nodes_.begin(), nodes_.end(), [&](const CrawlNode& n) { return SiteScope(nodes_).Contains(n) != internal(n); }), 0);
  // Keeps the media type before any ';'; for example, "text/html; charset=utf-8" becomes
  // "text/html".
  auto media = [](const CrawlNode& n) { return n.ContentType.substr(0, n.ContentType.find(';')); };
  struct Case {
    const char* name;
    NodeFilter f;
    std::function<bool(const CrawlNode&)> keep;
  } cases[] = {
      {"external", {.IsInternal = false}, [&](const CrawlNode& n) { return !internal(n); }},
      {"internal html", {.IsInternal = true, .ContentType = "TEXT/HTML"},
       [&](const CrawlNode& n) { return internal(n) && media(n) == "text/html"; }},
      {"non-indexable noindex", {.IsIndexable = false, .IndexabilityReason = "noindex"},
       [](const CrawlNode& n) { return !n.IsIndexable && n.IndexabilityReason == "noindex"; }},
      {"2xx internal non-indexable", {.StatusCode = 200, .IsIndexable = false, .IsInternal = true},
       [&](const CrawlNode& n) { return n.StatusCode / 100 == 2 && !n.IsIndexable && internal(n); }},
      {"search docs pdf", {.SearchQuery = "/docs/", .ContentType = "application/pdf"},
       [&](const CrawlNode& n) { return n.URL.find("/Docs/") != std::string::npos && media(n) == "application/pdf"; }},
      {"nothing", {.StatusCode = 302, .ContentType = "image/gif"}, [](const CrawlNode&) { return false; }},
  };
  // Every case reads in descending title order, four rows per page, so filtering, sorting and
  // paging all meet.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.f.CrawlID = "c";
    c.f.SortBy = "title";
    c.f.Descending = true;
    int64_t total = -1;
    auto got = AllPages(*store_, c.f, 4, &total);
    auto want = Expected(c.keep, "title", true);
    EXPECT_EQ(got, want);
    // The count is checked only when something should match. AllPages stops at the first empty
    // page without reading its total, which then stays -1.
    if (!want.empty()) EXPECT_EQ(total, static_cast<int64_t>(want.size()));
  }
}

TEST_F(NodePagesTest, PagingPastTheEndAndUnknownColumns) {
  // Offset 40 is exactly past the last row, so there are no items, yet the total still counts all
  // 40.
  auto past = store_->QueryNodes(bg, {.CrawlID = "c", .Limit = 10, .Offset = 40, .SortBy = "depth"});
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->items.empty());
  EXPECT_EQ(past->total, 40);
  auto last = store_->QueryNodes(bg, {.CrawlID = "c", .Limit = 10, .Offset = 35, .SortBy = "depth"});
  EXPECT_EQ(last->items.size(), 5u);
  // The order is never SQL from outside: a column not in the list fails.
  auto bad = store_->QueryNodes(bg, {.CrawlID = "c", .SortBy = "title; DROP TABLE crawl_nodes"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "unknown sort column: title; DROP TABLE crawl_nodes");
  EXPECT_EQ(store_->QueryNodes(bg, {.CrawlID = "c"})->total, 40);
}

TEST_F(NodePagesTest, FacetsCountTheFiltersChoices) {
  auto facets = store_->GetNodeFacets(bg, "c");
  ASSERT_TRUE(facets);
  // The store's own answer and the generic one over every node agree.
  auto generic = store_->Store::GetNodeFacets(bg, "c");
  ASSERT_TRUE(generic);
  EXPECT_EQ(ToJson(*facets), ToJson(*generic));
  EXPECT_EQ(facets->Internal + facets->External, 40);
  EXPECT_EQ(facets->External, 4);  // i = 4, 13, 22, 31
  int64_t html = 0;
  for (const auto& v : facets->ContentTypes) if (v.Value == "text/html") html = v.Count;
  EXPECT_EQ(html, 20);
  int64_t non_indexable = 0;
  for (const auto& v : facets->IndexabilityReasons) non_indexable += v.Count;
  EXPECT_EQ(non_indexable, std::count_if(nodes_.begin(), nodes_.end(), [](const CrawlNode& n) { return !n.IsIndexable; }));
  // The external filter and the facet agree on the same four rows.
  EXPECT_EQ(store_->QueryNodes(bg, {.CrawlID = "c", .IsInternal = false})->total, facets->External);
}

TEST_F(NodePagesTest, LinkPagesCoverEveryLinkInOrder) {
  std::vector<CrawlEdge> edges;
  // 130 inlinks to the root are written with sources s129 down to s0, so write order is the
  // reverse of any ascending order.
  for (int i = 0; i < 130; ++i) {
    edges.push_back(CrawlEdge{.CrawlID = "c", .SourceURL = "https://www.site.test/s" + std::to_string(129 - i),
                              .TargetURL = "https://www.site.test/", .AnchorText = "a", .IsInternal = true});
  }
  edges.push_back(CrawlEdge{.CrawlID = "c", .SourceURL = "https://www.site.test/", .TargetURL = "https://www.site.test/x"});
  ASSERT_TRUE(store_->SaveEdgesBatch(bg, edges));
  std::vector<std::string> sources;
  for (int64_t offset = 0;; offset += 50) {
    // true asks for links into the URL. The total stays 130 on every page, including the empty one
    // at offset 150 that ends the loop.
    auto page = store_->GetLinkPage(bg, "c", "https://www.site.test/", true, 50, offset);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 130);
    if (page->items.empty()) break;
    for (const auto& e : page->items) sources.push_back(e.SourceURL);
  }
  ASSERT_EQ(sources.size(), 130u);
  // Sources come back in byte order across all pages, so "s10" comes before "s2". The set then
  // rules out any row shown on two pages.
  EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
  EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), 130u);
  // false asks for links out of the root, which is only the one to /x.
  auto out = store_->GetLinkPage(bg, "c", "https://www.site.test/", false, 50, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->total, 1);
}

}  // namespace
