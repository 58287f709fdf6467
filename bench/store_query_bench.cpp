// Read calls behind the desktop Pages and Issues tabs on a stored crawl:
// filtered and searched node pages, issue groups, issue counts and
// filtered issue pages, timed warm (one untimed call first) and repeated.
//   store_query_bench DATABASE [RUNS] [--dump]
// DATABASE is a store written by ui_store (crawl "crawl_ui_bench"). Prints
// the median, lowest and highest time per call in ms; with --dump, prints
// a digest of each call's result instead, so two builds can be compared
// for equal answers.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/hash.h"
#include "db/sqlite_store.h"

using namespace vantrel;
using namespace vantrel::db;

namespace {

constexpr const char* kCrawlID = "crawl_ui_bench";
const core::Context bg = core::Context::Background();

// A digest of everything a call returned: IDs, texts and figures.
struct Digest {
  std::string text;
  void Add(std::string_view s) {
    // Each string is reduced to its URLHash, written as 16 hex digits, so long titles and details
    // add a short token each; equal strings always give equal tokens.
    text += fmt::format("{:016x} ", static_cast<uint64_t>(core::URLHash(std::string(s))));
  }
  void Add(int64_t v) { text += fmt::format("{} ", v); }
  // Seventeen significant digits print any double exactly, so a difference in the last bit between
  // two builds shows in the dump.
  void Add(double v) { text += fmt::format("{:.17g} ", v); }
};

// The total comes first, then the item count, so two results whose items match but whose totals
// differ still give different digests.
std::string Of(const PageOf<CrawlNode>& p) {
  Digest d;
  d.Add(p.total);
  d.Add(static_cast<int64_t>(p.items.size()));
  for (const auto& n : p.items) {
    d.Add(n.ID);
    d.Add(n.URL);
    d.Add(n.Title);
    d.Add(n.H1);
    d.Add(n.StatusCode);
    d.Add(n.LinkScore);
    d.Add(n.CreatedAt.FormatRFC3339Nano());
  }
  return d.text;
}

std::string Of(const PageOf<AuditIssue>& p) {
  Digest d;
  d.Add(p.total);
  d.Add(static_cast<int64_t>(p.items.size()));
  for (const auto& i : p.items) {
    d.Add(i.ID);
    d.Add(i.URL);
    d.Add(i.RuleID);
    d.Add(i.Severity);
    d.Add(i.Details);
    d.Add(i.ImpactScore);
  }
  return d.text;
}

std::string Of(const std::vector<IssueGroup>& groups) {
  Digest d;
  for (const auto& g : groups) {
    d.Add(g.RuleID);
    d.Add(g.Category);
    d.Add(g.Severity);
    d.Add(g.Message);
    d.Add(g.Details);
    d.Add(g.Count);
    d.Add(g.MaxImpact);
    d.Add(g.TotalImpact);
    // An absent SampleURLs and an empty one both add nothing here, so the digest does not tell
    // them apart.
    for (const auto& u : g.SampleURLs.value_or(std::vector<std::string>{})) d.Add(u);
  }
  return d.text;
}

std::string Of(const IssueStats& s) {
  return fmt::format("{} {} {} {}", s.CriticalCount, s.WarningCount, s.InfoCount, s.TotalIssues);
}

struct Case {
  std::string name;
  // The result's digest (or "ok" when digest is false); empty on failure.
  std::function<std::string(Store&, bool digest)> run;
};

// On failure the error goes to stderr and the empty string is returned, which main's warm-up call
// treats as the end of the run.
template <typename R>
std::string DigestOr(const core::Result<R>& r, bool digest) {
  if (!r) {
    std::fprintf(stderr, "store_query_bench: %s\n", r.error().Message().c_str());
    return "";
  }
  return digest ? Of(*r) : "ok";
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Each helper fills in the crawl ID and, where Limit was left at 0, a page size of 150. The
  // filter is captured by value, so every case keeps its own copy after the helper returns.
  auto nodes = [&](std::string name, NodeFilter f) {
    f.CrawlID = kCrawlID;
    if (f.Limit == 0) f.Limit = 150;
    cases.push_back({"QueryNodes " + name, [f](Store& s, bool d) { return DigestOr(s.QueryNodes(bg, f), d); }});
  };
  nodes("all", {});
  nodes("status 4xx", {.StatusCode = 4});
  nodes("status 2xx", {.StatusCode = 2});
  nodes("search one page", {.SearchQuery = "/section-7/item-1007/"});
  nodes("search every page", {.SearchQuery = "ITEM"});
  nodes("search no page", {.SearchQuery = "no-such-text"});
  nodes("search 2xx", {.StatusCode = 2, .SearchQuery = "section-3/"});
  nodes("search wildcard", {.SearchQuery = "item-1_0"});
  nodes("all offset 50000", {.Offset = 50000});
  nodes("search offset 2000", {.SearchQuery = "section-3/", .Offset = 2000});

  // Severity and category are passed to the store as given, empty strings included.
  auto groups = [&](std::string name, std::string severity, std::string category) {
    cases.push_back({"GetIssueGroups " + name, [severity, category](Store& s, bool d) {
                       return DigestOr(s.GetIssueGroups(bg, kCrawlID, severity, category), d);
                     }});
  };
  groups("all", "", "");
  groups("critical", "critical", "");
  groups("category schema", "", "schema");
  groups("warning+metadata", "warning", "metadata");

  // The only case with no filter of its own.
  cases.push_back({"GetIssueStats", [](Store& s, bool d) { return DigestOr(s.GetIssueStats(bg, kCrawlID), d); }});

  auto issues = [&](std::string name, IssueFilter f) {
    f.CrawlID = kCrawlID;
    if (f.Limit == 0) f.Limit = 150;
    cases.push_back({"QueryIssues " + name, [f](Store& s, bool d) { return DigestOr(s.QueryIssues(bg, f), d); }});
  };
  issues("all", {});
  issues("critical", {.Severity = "critical"});
  issues("warning", {.Severity = "warning"});
  issues("category schema", {.Category = "schema"});
  issues("critical+schema (none)", {.Severity = "critical", .Category = "schema"});
  issues("rule 250", {.RuleID = "orphan_page", .Limit = 250});
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: store_query_bench DATABASE [RUNS] [--dump]\n");
    return 2;
  }
  int runs = 15;
  bool dump = false;
  // Every argument after DATABASE is either --dump, in any position, or RUNS, and the last RUNS
  // wins. atoi gives 0 for text that is not a number, and max raises that to 1; "db abc --dump"
  // sets runs to 1 and turns dump on.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0) {
      dump = true;
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
  auto opened = SQLiteStore::Open(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "store_query_bench: open %s: %s\n", argv[1], opened.error().Message().c_str());
    return 1;
  }
  // The reference stays valid while opened, which holds the store, lives, that is until main
  // returns.
  Store& store = **opened;
  const std::vector<Case> cases = Cases();
  // Dump mode calls each case once, with neither a warm-up nor timing.
  if (dump) {
    for (const Case& c : cases) std::printf("%s: %s\n", c.name.c_str(), c.run(store, true).c_str());
    return 0;
  }
  std::printf("%-38s %9s %9s %9s   (ms, %d runs, warm)\n", "call", "median", "min", "max", runs);
  for (const Case& c : cases) {
    if (c.run(store, false).empty()) return 1;  // warms the cache; a failure ends the run
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      (void)c.run(store, false);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // After the sort, the median is the element at index size/2. With 15 runs that is index 7, the
    // eighth-fastest call. With an even count such as 4 it is index 2, the upper of the two middle
    // values.
    std::printf("%-38s %9.2f %9.2f %9.2f\n", c.name.c_str(), ms[ms.size() / 2], ms.front(), ms.back());
  }
  return 0;
}
