// Writes deliverables for the end-to-end browser tests from small
// hand-built crawls of one site: management slides (a baseline and a
// verification crawl after a fix cycle, run through the scorecard and the
// feedback loop) in both forms, and the developer action report of the
// baseline crawl.
//   vantrel_export_samples DIR
// writes DIR/slide.html, DIR/slide.md and DIR/dev-report.md (a typical fix
// cycle) and DIR/hostile.html, DIR/hostile.md and DIR/dev-report-hostile.md
// (the same with crawled texts that try to run script, open links and break
// out of markup, and a gate that failed).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/feedback_loop.h"
#include "analysis/scorecard.h"
#include "export/dev_report.h"
#include "export/management_slide.h"

namespace {

using vantrel::db::AuditIssue;
using vantrel::db::CrawlEdge;
using vantrel::db::CrawlNode;

// Every URL is this origin followed by a path. It has no trailing slash, so each path given below
// starts with "/".
const std::string kSite = "https://shop.example";

// These are the three parallel inputs that the scorecard, the feedback loop and the developer
// report all take.
struct Crawl {
  std::vector<CrawlNode> nodes;
  std::vector<CrawlEdge> edges;
  std::vector<AuditIssue> issues;
};

// Adds count healthy, indexable pages named section followed by 0 to count-1. LinkScore is 10+i,
// so the 24 blog posts score from 10 to 33.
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

// Puts one issue on each of the first count pages of section. The URLs are built the same way as
// in AddPages, so they match existing nodes as long as count stays within the section's size.
// Critical issues get an ImpactScore of 80; every other severity gets 40.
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

// Only a 200 status is marked indexable and given words. The response time is 90 plus (node count
// × 7) mod 300: with 96 nodes already present, 672 mod 300 = 72, giving 162 ms.
CrawlNode& AddPage(Crawl& c, const std::string& path, int64_t status) {
  CrawlNode n;
  n.URL = kSite + path;
  n.NormalizedURL = n.URL;
  n.StatusCode = status;
  n.IsIndexable = status == 200;
  n.VisibleWordCount = status == 200 ? 400 : 0;
  n.ResponseTimeMs = 90 + static_cast<int64_t>(c.nodes.size()) * 7 % 300;
  n.Depth = 2;
  c.nodes.push_back(std::move(n));
  // The returned reference points into the vector. Any later push_back to nodes can invalidate it,
  // so callers use it at once.
  return c.nodes.back();
}

// Adds a 301 node for from and a redirect edge to to; no node is created for the target.
// "/old-shop" then "/shop" forms a two-hop chain to "/products/item-0", because "/shop" is itself
// a 301 node.
void AddRedirect(Crawl& c, const std::string& from, const std::string& to) {
  AddPage(c, from, 301);
  CrawlEdge e;
  e.SourceURL = kSite + from;
  e.TargetURL = kSite + to;
  e.Rel = "redirect";
  e.AnchorText = "HTTP 301 Redirect";
  e.IsInternal = true;
  c.edges.push_back(std::move(e));
}

// Adds a 404 node and count internal links to it, from blog posts 0 to count-1. The reference to
// that node stays valid because the loop only appends edges, never nodes.
void AddBrokenLinks(Crawl& c, const std::string& target, int64_t position, const std::string& anchor, int count) {
  const CrawlNode& gone = AddPage(c, target, 404);
  for (int i = 0; i < count; ++i) {
    CrawlEdge e;
    e.SourceURL = kSite + "/blog/post-" + std::to_string(i);
    e.TargetURL = gone.NormalizedURL;
    e.AnchorText = anchor;
    e.Position = position;
    e.IsInternal = true;
    c.edges.push_back(std::move(e));
  }
}

// Builds 48 healthy pages: 24 blog posts, 16 products and 8 docs. Both crawls start from this same
// set.
Crawl Site() {
  Crawl c;
  AddPages(c, "/blog/post-", 24);
  AddPages(c, "/products/item-", 16);
  AddPages(c, "/docs/page-", 8);
  return c;
}

// The defaults give the typical fix cycle. The hostile sample in main overrides each field.
struct Texts {
  std::string domain = "shop.example";
  std::string crawl_suffix;
  std::string title_message = "Title tag shorter than 30 characters";
  std::string desc_message = "Meta description missing";
  std::string anchor = "Old catalogue";
  std::string canonical_message = "Canonical link missing";
  std::string broken_path = "/catalogue-2019";
  // When set, the verification crawl gains two new critical HTTP_5XX issues.
  bool gate_fails = false;
};

// Returns an empty string on success, or a message naming the path that could not be written.
std::string Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out ? "" : "cannot write " + path;
}

std::string Samples(const std::string& dir, const std::string& name, const std::string& dev_report_name,
                    const Texts& t) {
  Crawl baseline = Site();
  AddIssues(baseline, "/blog/post-", 20, "TITLE_TOO_SHORT", "warning", "metadata", t.title_message);
  AddIssues(baseline, "/products/item-", 15, "META_DESC_MISSING", "warning", "metadata", t.desc_message);
  AddIssues(baseline, "/docs/page-", 8, "H1_MISSING", "warning", "metadata", "Page has no <h1> heading");
  AddIssues(baseline, "/products/item-", 4, "HTTP_5XX", "critical", "indexability", "Server error 503 on product");
  AddIssues(baseline, "/products/item-", 6, "SCHEMA_INVALID", "warning", "schema", "Product JSON-LD lacks offers");
  AddIssues(baseline, "/docs/page-", 3, "SLOW_RESPONSE", "info", "performance", "Response slower than 1.5 s");
  // broken_path becomes part of a node URL and of every link target, so hostile text reaches URLs
  // as well as messages.
  AddBrokenLinks(baseline, t.broken_path, 2, t.anchor, 18);
  AddBrokenLinks(baseline, "/help/returns", 5, "Returns policy", 24);
  // These two links have an empty anchor text.
  AddBrokenLinks(baseline, "/blog/post-99", 3, "", 2);
  AddPage(baseline, "/api/search", 500);
  AddPage(baseline, "/checkout/start", 503);
  // Two thin pages, with 12 words and 0 words, even though both return a 200 status.
  AddPage(baseline, "/app/dashboard", 200).VisibleWordCount = 12;
  AddPage(baseline, "/app/settings", 200).VisibleWordCount = 0;
  AddRedirect(baseline, "/old-shop", "/shop");
  AddRedirect(baseline, "/shop", "/products/item-0");
  AddRedirect(baseline, "/sale", "/products/item-1");

  // The verification crawl drops the title, H1 and 5xx issues and every broken link and redirect.
  // Missing descriptions fall from 15 to 5, and 9 canonical issues appear that the baseline did
  // not have.
  Crawl current = Site();
  AddIssues(current, "/products/item-", 5, "META_DESC_MISSING", "warning", "metadata", t.desc_message);
  AddIssues(current, "/products/item-", 6, "SCHEMA_INVALID", "warning", "schema", "Product JSON-LD lacks offers");
  AddIssues(current, "/docs/page-", 3, "SLOW_RESPONSE", "info", "performance", "Response slower than 1.5 s");
  AddIssues(current, "/blog/post-", 9, "CANONICAL_MISSING", "warning", "canonicals", t.canonical_message);
  // The message of these critical issues is title_message, so in the hostile sample that text also
  // reaches the failed gate.
  if (t.gate_fails) AddIssues(current, "/docs/page-", 2, "HTTP_5XX", "critical", "indexability", t.title_message);

  // The suffix is appended to both crawl IDs, so the hostile sample puts markup-breaking text into
  // the IDs as well.
  const auto baseline_card =
      vantrel::analysis::ComputeSiteScorecard("crawl_1765000000" + t.crawl_suffix, baseline.nodes, baseline.edges,
                                              baseline.issues);
  const auto current_card = vantrel::analysis::ComputeSiteScorecard("crawl_1766000000" + t.crawl_suffix,
                                                                    current.nodes, current.edges, current.issues);
  const auto report = vantrel::analysis::EvaluateFeedbackLoop(t.domain, &baseline_card, &current_card, baseline.nodes,
                                                              current.nodes, baseline.edges, current.edges,
                                                              baseline.issues, current.issues);
  std::string err = Write(dir + "/" + name + ".html", vantrel::exports::GenerateManagementSlideHTML(&report));
  if (err.empty()) err = Write(dir + "/" + name + ".md", vantrel::exports::GenerateManagementSlideMarkdown(&report));
  if (err.empty()) {
    // The developer report is built from the baseline crawl alone. Like the other files, it is
    // written only if every earlier write succeeded.
    err = Write(dir + "/" + dev_report_name + ".md",
                vantrel::exports::GenerateDeveloperActionReport(&baseline_card, baseline.nodes, baseline.edges,
                                                                baseline.issues));
  }
  return err;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrel_export_samples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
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
  hostile.broken_path = "/x|y`<script>alert(1)</script>";
  hostile.gate_fails = true;
  struct Sample {
    std::string slide;
    std::string dev_report;
    Texts texts;
  };
  // The typical sample is written first. The first error stops the program, so a failure there
  // leaves the hostile files unwritten.
  for (const Sample& s : {Sample{"slide", "dev-report", Texts{}}, Sample{"hostile", "dev-report-hostile", hostile}}) {
    if (const std::string err = Samples(dir, s.slide, s.dev_report, s.texts); !err.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
  }
  return 0;
}
