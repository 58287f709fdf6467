// Writes management slides for the end-to-end browser tests: two small
// hand-built crawls of one site (a baseline and a verification crawl after
// a fix cycle) run through the scorecard and the feedback loop, then
// rendered in both forms.
//   vantrel_slide_sample DIR
// writes DIR/slide.html and DIR/slide.md (a typical fix cycle) and
// DIR/hostile.html and DIR/hostile.md (the same with crawled texts that
// try to run script, open links and break out of markup, and a gate that
// failed).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/feedback_loop.h"
#include "analysis/scorecard.h"
#include "export/management_slide.h"

namespace {

using vantrel::db::AuditIssue;
using vantrel::db::CrawlEdge;
using vantrel::db::CrawlNode;

// Every URL is this origin followed by a path, so each section and target given below starts with
// "/".
const std::string kSite = "https://shop.example";

// These are the parallel node, edge and issue lists that the scorecard and the feedback loop take
// together.
struct Crawl {
  std::vector<CrawlNode> nodes;
  std::vector<CrawlEdge> edges;
  std::vector<AuditIssue> issues;
};

// Adds count indexable 200 pages with 400 words each. LinkScore rises as 10+i, so 16 products
// score from 10 to 25.
void AddPages(Crawl& c, const std::string& section, int count) {
  for (int i = 0; i < count; ++i) {
    CrawlNode n;
    n.URL = kSite + section + std::to_string(i);
    n.NormalizedURL = n.URL;
    n.StatusCode = 200;
    n.IsIndexable = true;
    n.VisibleWordCount = 400;
    n.LinkScore = 10 + i;
    c.nodes.push_back(std::move(n));
  }
}

// URLs repeat the AddPages pattern, so an issue lands on an existing page only while count is
// within that section's size. Critical issues get an ImpactScore of 80; every other severity gets
// 40.
void AddIssues(Crawl& c, const std::string& section, int count, const std::string& rule, const std::string& severity,
               const std::string& category, const std::string& message) {
  for (int i = 0; i < count; ++i) {
    AuditIssue issue;
    issue.URL = kSite + section + std::to_string(i);
    issue.RuleID = rule;
    issue.Severity = severity;
    issue.Category = category;
    issue.Message = message;
    issue.ImpactScore = severity == "critical" ? 80 : 40;
    c.issues.push_back(std::move(issue));
  }
}

// The 404 node sets only its URLs and status; every other field keeps its default. A copy is
// pushed, and the local gone supplies the target of each link. Links come from blog posts 0 to
// count-1.
void AddBrokenLinks(Crawl& c, const std::string& target, int64_t position, const std::string& anchor, int count) {
  CrawlNode gone;
  gone.URL = kSite + target;
  gone.NormalizedURL = gone.URL;
  gone.StatusCode = 404;
  c.nodes.push_back(gone);
  for (int i = 0; i < count; ++i) {
    CrawlEdge e;
    e.SourceURL = kSite + "/blog/post-" + std::to_string(i);
    e.TargetURL = gone.URL;
    e.AnchorText = anchor;
    e.Position = position;
    e.IsInternal = true;
    c.edges.push_back(std::move(e));
  }
}

// Builds 48 healthy pages, 24 blog, 16 product and 8 docs, shared as the base of both crawls.
Crawl Site() {
  Crawl c;
  AddPages(c, "/blog/post-", 24);
  AddPages(c, "/products/item-", 16);
  AddPages(c, "/docs/page-", 8);
  return c;
}

// The defaults describe a typical fix cycle. main overrides every field for the hostile sample.
struct Texts {
  std::string domain = "shop.example";
  std::string crawl_suffix;
  std::string title_message = "Title tag shorter than 30 characters";
  std::string desc_message = "Meta description missing";
  std::string anchor = "Old catalogue";
  std::string canonical_message = "Canonical link missing";
  // When set, two critical HTTP_5XX issues appear only in the verification crawl.
  bool gate_fails = false;
};

// Returns an empty string on success or a message naming the failed path; any earlier file at that
// path is truncated.
std::string Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out ? "" : "cannot write " + path;
}

std::string Slides(const std::string& dir, const std::string& name, const Texts& t) {
  Crawl baseline = Site();
  AddIssues(baseline, "/blog/post-", 20, "TITLE_TOO_SHORT", "warning", "metadata", t.title_message);
  AddIssues(baseline, "/products/item-", 15, "META_DESC_MISSING", "warning", "metadata", t.desc_message);
  AddIssues(baseline, "/docs/page-", 8, "H1_MISSING", "warning", "metadata", "Page has no <h1> heading");
  AddIssues(baseline, "/products/item-", 4, "HTTP_5XX", "critical", "indexability", "Server error 503 on product");
  AddIssues(baseline, "/products/item-", 6, "SCHEMA_INVALID", "warning", "schema", "Product JSON-LD lacks offers");
  AddIssues(baseline, "/docs/page-", 3, "SLOW_RESPONSE", "info", "performance", "Response slower than 1.5 s");
  // This is the only broken-link target: 18 blog posts link to it with the anchor taken from t.
  AddBrokenLinks(baseline, "/catalogue-2019", 2, t.anchor, 18);

  // Compared with the baseline, the verification crawl loses the title, H1 and 5xx issues and the
  // broken links. It keeps 5 of the 15 missing descriptions and gains 9 canonical issues.
  Crawl current = Site();
  AddIssues(current, "/products/item-", 5, "META_DESC_MISSING", "warning", "metadata", t.desc_message);
  AddIssues(current, "/products/item-", 6, "SCHEMA_INVALID", "warning", "schema", "Product JSON-LD lacks offers");
  AddIssues(current, "/docs/page-", 3, "SLOW_RESPONSE", "info", "performance", "Response slower than 1.5 s");
  AddIssues(current, "/blog/post-", 9, "CANONICAL_MISSING", "warning", "canonicals", t.canonical_message);
  // These issues reuse title_message, so the hostile title text also reaches the failed gate.
  if (t.gate_fails) AddIssues(current, "/docs/page-", 2, "HTTP_5XX", "critical", "indexability", t.title_message);

  // Both crawl IDs share the suffix, so the hostile sample also places the attribute-breaking text
  // in the IDs.
  const auto baseline_card =
      vantrel::analysis::ComputeSiteScorecard("crawl_1765000000" + t.crawl_suffix, baseline.nodes, baseline.edges,
                                              baseline.issues);
  const auto current_card = vantrel::analysis::ComputeSiteScorecard("crawl_1766000000" + t.crawl_suffix,
                                                                    current.nodes, current.edges, current.issues);
  const auto report = vantrel::analysis::EvaluateFeedbackLoop(t.domain, &baseline_card, &current_card, baseline.nodes,
                                                              current.nodes, baseline.edges, current.edges,
                                                              baseline.issues, current.issues);
  std::string err = Write(dir + "/" + name + ".html", vantrel::exports::GenerateManagementSlideHTML(&report));
  // The Markdown is written only after the HTML succeeded, and the first error is returned.
  if (err.empty()) err = Write(dir + "/" + name + ".md", vantrel::exports::GenerateManagementSlideMarkdown(&report));
  return err;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrel_slide_sample DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // These three texts cover a script element, a Markdown link to a javascript: URL, and a quote
  // break followed by an image error handler.
  const std::string script = "<script>alert(1)</script>";
  const std::string link = "[docs](javascript:alert(1))";
  const std::string attr = "\"'><img src=x onerror=alert(1)>";
  Texts hostile;
  hostile.domain = script;
  hostile.crawl_suffix = attr;
  hostile.title_message = "Title " + script;
  hostile.desc_message = "Description " + link + " " + attr;
  hostile.anchor = "](javascript:alert(1))";
  hostile.canonical_message = "<a href='javascript:alert(1)'>Canonical</a>";
  hostile.gate_fails = true;
  // "slide" is written before "hostile". The first error stops the program, so the hostile files
  // are never written after an earlier failure.
  for (const auto& [name, texts] : {std::pair<std::string, Texts>{"slide", Texts{}}, {"hostile", hostile}}) {
    if (const std::string err = Slides(dir, name, texts); !err.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
  }
  return 0;
}
