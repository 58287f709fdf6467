/*
 * Tests the CI command's argument parsing and its Markdown report. ParseCIArguments takes the
 * argument list and a stream for messages, and returns an empty result on failure after writing
 * the usage text to that stream. The report tests fill a CIReportInput around a scorecard computed
 * from no data and search FormatCIReport's text for exact fragments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ci_command.h"
#include "export/ci_report.h"

namespace vantrel::cli {
namespace {
using exports::CIReportInput;
using exports::FormatCIReport;
using exports::LLMsTxtPresence;

// An argument starting with http or www is taken as the URL wherever it stands and is preferred
// over an earlier plain word; a plain word is used only when nothing URL-like appears. max_urls
// defaults to 1000, and options accept one or two dashes and the name=value form.
TEST(CIArgumentsTest, URLIsPickedWhereverItStands) {
  struct Case {
    std::vector<std::string> args;
    std::string url;
    int64_t max_urls;
    bool fail_on_critical;
  } cases[] = {
      {{"--max-urls", "50", "https://a.test"}, "https://a.test", 50, false},
      {{"https://a.test", "--max-urls", "50"}, "https://a.test", 50, false},
      {{"--max-urls=50", "https://a.test", "--fail-on-critical"}, "https://a.test", 50, true},
      {{"www.a.test", "-max-urls", "7"}, "www.a.test", 7, false},
      // Too short or not http/www: only the first positional argument.
      {{"--fail-on-critical", "a.test"}, "a.test", 1000, true},
      {{"--fail-on-critical", "a.test", "https://b.test"}, "https://b.test", 1000, true},
      {{"--max-urls", "3", "http"}, "http", 3, false},
      // Only the first URL-like argument is picked; later ones stop the options.
      {{"http://a.test", "http://b.test", "--max-urls", "9"}, "http://a.test", 1000, false},
  };
  for (const auto& c : cases) {
    auto parsed = ParseCIArguments(c.args, stderr);
    ASSERT_TRUE(parsed) << c.args.front();
    EXPECT_EQ(parsed->url, c.url);
    EXPECT_EQ(parsed->max_urls, c.max_urls) << c.url;
    EXPECT_EQ(parsed->fail_on_critical, c.fail_on_critical) << c.url;
  }
}

// A missing URL or a non-numeric option value fails. For the two short lists the whole output must
// equal the usage text plus a newline, while the third is only required to print something.
TEST(CIArgumentsTest, ErrorsPrintUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--max-urls", "5"}, {"--workers", "x", "https://a.test"}}) {
    std::FILE* err = std::tmpfile();
    EXPECT_FALSE(ParseCIArguments(args, err));
    std::rewind(err);
    char buf[4096] = {};
    // Reading at most one byte less than the buffer keeps a zero at the end, so std::string(buf)
    // stops at what was written.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, err);
    std::fclose(err);
    EXPECT_GT(n, 0u);
    if (args.size() < 3) {
      EXPECT_EQ(std::string(buf), std::string(kCIUsage) + "\n");
    }
  }
}

// Builds a quick win whose rule, message and affected-URL count follow i, each worth 2.5 points,
// so report lines can be told apart by number.
analysis::ScoreDeduction Win(int i) {
  return {"RULE_" + std::to_string(i), "Message " + std::to_string(i), i, 10.0 - i / 2.0, 2.5, "Fix it."};
}

TEST(CIReportTest, QuickWinsAreCappedAndOmittedWhenNone) {
  CIReportInput in;
  in.url = "https://a.test/";
  in.crawl_id = "crawl_1";
  in.scorecard = analysis::ComputeSiteScorecard("crawl_1", {}, {}, {});
  for (int i = 0; i < 12; ++i) in.scorecard.QuickestWins.push_back(Win(i));
  std::string text = FormatCIReport(in);
  // Twelve wins go in but only the first eight are listed: item 8 is RULE_7 with 7 URLs, and no
  // item 9 appears.
  EXPECT_NE(text.find("8. **`+2.5 pts` — `RULE_7` (Message 7):** 7 URLs affected. *Fix: Fix it.*\n\n"),
            std::string::npos);
  EXPECT_EQ(text.find("9. **"), std::string::npos);
  EXPECT_EQ(text.find("/llms.txt"), std::string::npos);

  in.scorecard.QuickestWins.clear();
  in.llms_txt = LLMsTxtPresence{true, 4};
  text = FormatCIReport(in);
  // With no wins, the numbered section 3 is left out; an empty scorecard grades every category
  // 100.0 and A+.
  EXPECT_EQ(text.find("### 3."), std::string::npos);
  EXPECT_NE(text.find("- **`/llms.txt` Present:** `true` (Links: `4`)\n"), std::string::npos);
  EXPECT_NE(text.find("| **Indexability & Crawl Health** | `25%` | `100.0` | **A+** | All checks passing |\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("| **AI Search (GEO) & Bot Extractability** | `10%` | `100.0` | **A+** | All checks "
                             "passing |\n\n"));
}

// A crawl cut short by a budget says so before any figure; external checks
// are counted on a line of their own, only when there were any.
TEST(CIReportTest, BudgetNoteAndExternalChecks) {
  CIReportInput in;
  in.url = "https://a.test/";
  in.crawl_id = "crawl_1";
  in.scorecard = analysis::ComputeSiteScorecard("crawl_1", {}, {}, {});
  std::string text = FormatCIReport(in);
  EXPECT_EQ(text.find("Partial crawl"), std::string::npos);
  EXPECT_EQ(text.find("External Link Checks"), std::string::npos);

  in.summary.BudgetNote = "The crawl stopped at its budget of 4 site URLs: 2 more site URLs were found and not crawled.";
  in.summary.ExternalChecks = 7;
  text = FormatCIReport(in);
  // The note sits in a quoted "Partial crawl" line between the duration line and section 1.
  EXPECT_NE(text.find("| **Duration:** `0.0s`\n\n> **Partial crawl:** The crawl stopped at its budget of 4 site "
                      "URLs: 2 more site URLs were found and not crawled.\n\n### 1. Crawl & HTTP Status Summary\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("- **External Link Checks:** `7` (made apart: the figures above count the site's own URLs "
                      "only)\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vantrel::cli
