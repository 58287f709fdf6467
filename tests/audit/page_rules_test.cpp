/*
 * Tests the per-page audit rules. AuditNode checks a crawl node's status, robots, canonical,
 * title, description, headings, content, speed, size and URL form. AuditPageEnrichment adds
 * language, meta refresh, image alt, anchor and security-header findings. DetectCanonicalLoop
 * judges two pages that name each other as canonical. Catalogue tests change one field of GoodPage
 * and compare the ordered rule IDs, and text tests compare every field of each finding through
 * ExpectFindings.
 */
#include "audit/page_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audit/robots_auditor.h"

namespace vantrel::audit {
namespace {

// A healthy page that no rule objects to; cases change one thing.
db::CrawlNode GoodPage() {
  // Each field sits inside the rules' bounds, as the healthy_page case shows. The canonical
  // matches the URL, the counts are one, 500 words clears the 200-word thin threshold, 120 ms is
  // under 1500 ms, and 20000 bytes is under 2 MiB.
  db::CrawlNode n;
  n.CrawlID = "crawl_1";
  n.URL = "https://a.test/good-page";
  n.StatusCode = 200;
  n.StatusText = "200 OK";
  n.ContentType = "text/html; charset=utf-8";
  n.Title = "A Good Descriptive Page Title";
  n.TitleCount = 1;
  n.TitlePixelWidth = 300;
  n.MetaDescription = "A description of this page that is long enough to be shown well.";
  n.MetaDescCount = 1;
  n.DescPixelWidth = 400;
  n.H1 = "Everything about good pages";
  n.H1Count = 1;
  n.Canonical = "https://a.test/good-page";
  n.CanonicalCount = 1;
  n.VisibleWordCount = 500;
  n.IsIndexable = true;
  n.ResponseTimeMs = 120;
  n.SizeBytes = 20'000;
  return n;
}

// Keeps only the rule IDs, in finding order, so comparisons check order as well as presence.
std::vector<std::string> RuleIDs(const std::vector<db::AuditIssue>& issues) {
  std::vector<std::string> ids;
  for (const auto& i : issues) ids.push_back(i.RuleID);
  return ids;
}

// Builds exact-length strings for boundary cases: "abcd " 12 times plus "abcde" is 65 characters.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Built once as a function-local static and shared by all tests, so the returned pointer stays
// valid. Its rules disallow /blocked for every user agent.
const RobotsAuditor& BlockingRobots() {
  static const RobotsAuditor robots = *NewRobotsAuditor("User-agent: *\nDisallow: /blocked\n", "Vantrel/1.0");
  return robots;
}

struct NodeCase {
  const char* name;
  std::function<void(db::CrawlNode&)> change;
  std::vector<std::string> rules;
  // Defaults to the blocking robots auditor. False passes null, so no robots.txt rule can fire.
  bool with_robots = true;
};

// Lets gtest print a failing parameter by its case name.
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class AuditNodeTest : public testing::TestWithParam<NodeCase> {};

TEST_P(AuditNodeTest, FindsExactlyTheseRules) {
  db::CrawlNode node = GoodPage();
  GetParam().change(node);
  // The expected list is compared whole, so both which rules fire and their order are checked.
  auto issues = AuditNode(node, GetParam().with_robots ? &BlockingRobots() : nullptr);
  EXPECT_EQ(RuleIDs(issues), GetParam().rules);
}

// Rows read as name, change, expected rule IDs, and optionally false for no robots auditor. Status
// 499 still counts as 4XX, and 399 runs the normal rules. Noindex matches in any case, with
// nofollow after it, and an upper-case content type still counts as HTML. Canonical hosts are
// compared ignoring case and port. Relative forms such as /good-page and ./a:b stay on the site,
// and an unparsable one gives nothing. File, FTP, host-less and scheme-only forms count as
// external.
const NodeCase kNodeCases[] = {
    {"healthy_page", [](auto&) {}, {}},
    // A failing status is the one finding, whatever else is wrong.
    {"status_404_alone",
     [](auto& n) {
       // On a 200 page, the blocked path, the noindex directive, the empty title and the
       // uppercase, underscored path would each fire a rule; the 4xx status hides them all.
       n.StatusCode = 404;
       n.Title = "";
       n.URL = "https://a.test/blocked/Bad_Path";
       n.RobotsDirectives = "noindex";
     },
     {"STATUS_4XX"}},
    {"status_499", [](auto& n) { n.StatusCode = 499; }, {"STATUS_4XX"}},
    {"status_503_alone", [](auto& n) { n.StatusCode = 503; n.H1 = ""; }, {"STATUS_5XX"}},
    {"status_500", [](auto& n) { n.StatusCode = 500; }, {"STATUS_5XX"}},
    {"status_399_is_audited", [](auto& n) { n.StatusCode = 399; }, {}},
    // Robots.
    {"robots_blocked", [](auto& n) { n.URL = "https://a.test/blocked/page"; }, {"ROBOTS_TXT_BLOCKED"}},
    {"robots_blocked_without_auditor", [](auto& n) { n.URL = "https://a.test/blocked/page"; }, {}, false},
    {"noindex_any_case", [](auto& n) { n.RobotsDirectives = "NoIndex"; }, {"ROBOTS_NOINDEX"}},
    {"noindex_and_nofollow", [](auto& n) { n.RobotsDirectives = "noindex, nofollow"; },
     {"ROBOTS_NOINDEX", "ROBOTS_NOFOLLOW"}},
    {"non_html_gets_robots_rules_only",
     [](auto& n) {
       // A PDF gets only robots rules, so its missing title, 9000 ms response and uppercase,
       // underscored path raise nothing.
       n.ContentType = "application/pdf";
       n.URL = "https://a.test/blocked/File_Name.pdf";
       n.RobotsDirectives = "none, noindex, nofollow";
       n.Title = "";
       n.ResponseTimeMs = 9000;
     },
     {"ROBOTS_TXT_BLOCKED", "ROBOTS_NOINDEX", "ROBOTS_NOFOLLOW"}},
    {"content_type_case_ignored", [](auto& n) { n.ContentType = "TEXT/HTML"; n.Title = ""; }, {"TITLE_MISSING"}},
    // Canonical.
    {"canonical_multiple", [](auto& n) { n.CanonicalCount = 2; }, {"CANONICAL_MULTIPLE"}},
    {"canonical_blank", [](auto& n) { n.Canonical = "   "; n.CanonicalCount = 0; }, {"CANONICAL_MISSING"}},
    {"canonical_relative", [](auto& n) { n.Canonical = "/good-page"; }, {}},
    {"canonical_same_host_other_case", [](auto& n) { n.Canonical = "HTTPS://A.TEST/good-page"; }, {}},
    {"canonical_other_host_with_port", [](auto& n) { n.Canonical = "https://other.test:8443/x"; },
     {"CANONICAL_EXTERNAL"}},
    {"canonical_same_host_other_port", [](auto& n) { n.Canonical = "https://a.test:8443/good-page"; }, {}},
    {"canonical_scheme_relative", [](auto& n) { n.Canonical = "//other.test/x"; }, {"CANONICAL_EXTERNAL"}},
    {"canonical_unparsable", [](auto& n) { n.Canonical = "http://[bad/"; }, {}},
    // No web address, or no host: outside the site.
    {"canonical_file_url", [](auto& n) { n.Canonical = "file:///usr/share/doc/python3.11/html/index.html"; },
     {"CANONICAL_EXTERNAL"}},
    {"canonical_other_scheme_upper_case", [](auto& n) { n.Canonical = "FTP://a.test/good-page"; }, {"CANONICAL_EXTERNAL"}},
    {"canonical_http_without_host", [](auto& n) { n.Canonical = "http://:8080/good-page"; }, {"CANONICAL_EXTERNAL"}},
    {"canonical_scheme_only", [](auto& n) { n.Canonical = "https:"; }, {"CANONICAL_EXTERNAL"}},
    {"canonical_colon_in_relative_path", [](auto& n) { n.Canonical = "./a:b"; }, {}},
    // Title length boundaries (characters of the trimmed title, and pixels).
    {"title_65_chars_580px", [](auto& n) { n.Title = Repeat("abcd ", 12) + "abcde"; n.TitlePixelWidth = 580; }, {}},
    {"title_66_chars", [](auto& n) { n.Title = Repeat("abcd ", 12) + "abcdef"; n.TitlePixelWidth = 100; }, {"TITLE_TOO_LONG"}},
    {"title_65_chars_padded", [](auto& n) { n.Title = "  " + Repeat("abcd ", 12) + "abcde  "; }, {}},
    {"title_65_non_ascii_chars", [](auto& n) { n.Title = Repeat("\xC3\xA9", 60) + " page"; }, {}},
    {"title_40_chars_581px", [](auto& n) { n.Title = Repeat("wide ", 8); n.TitlePixelWidth = 581; },
     {"TITLE_TOO_LONG"}},
    {"title_10_chars", [](auto& n) { n.Title = "Tiny pages"; }, {}},
    {"title_9_chars", [](auto& n) { n.Title = "Tiny page"; }, {"TITLE_TOO_SHORT"}},
    {"title_placeholder_any_case", [](auto& n) { n.Title = "HOME"; }, {"TITLE_TOO_SHORT", "TITLE_PLACEHOLDER"}},
    {"title_placeholder_two_words", [](auto& n) { n.Title = " Home Page "; },
     {"TITLE_TOO_SHORT", "TITLE_PLACEHOLDER"}},
    {"title_long_placeholder", [](auto& n) { n.Title = "My Website"; }, {"TITLE_PLACEHOLDER"}},
    {"title_single_word", [](auto& n) { n.Title = "Gadgets"; }, {"TITLE_TOO_SHORT", "TITLE_SINGLE_WORD"}},
    {"title_single_long_word", [](auto& n) { n.Title = "Supercalifragilistic"; }, {"TITLE_SINGLE_WORD"}},
    {"title_no_break_space_splits_words", [](auto& n) { n.Title = "Gadgets\xC2\xA0" "Catalogue"; }, {}},
    {"title_missing_skips_word_checks", [](auto& n) { n.Title = " \t "; n.H1 = " "; },
     {"TITLE_MISSING", "H1_MISSING"}},
    {"title_equals_h1_ignoring_case", [](auto& n) { n.H1 = "  a good DESCRIPTIVE page title "; },
     {"TITLE_H1_DUPLICATE"}},
    {"title_multiple", [](auto& n) { n.TitleCount = 3; }, {"TITLE_MULTIPLE"}},
    // Description boundaries.
    {"description_160_chars_960px", [](auto& n) { n.MetaDescription = Repeat("abcd ", 32); n.DescPixelWidth = 960; },
     {}},
    {"description_161_chars", [](auto& n) { n.MetaDescription = Repeat("abcd ", 32) + "x"; },
     {"DESCRIPTION_TOO_LONG"}},
    {"description_961px", [](auto& n) { n.DescPixelWidth = 961; }, {"DESCRIPTION_TOO_LONG"}},
    {"description_50_chars", [](auto& n) { n.MetaDescription = Repeat("abcde ", 8) + "xy"; }, {}},
    {"description_49_chars", [](auto& n) { n.MetaDescription = Repeat("abcde ", 8) + "x"; },
     {"DESCRIPTION_TOO_SHORT"}},
    {"description_blank", [](auto& n) { n.MetaDescription = "  "; }, {"DESCRIPTION_MISSING"}},
    // Headings and content.
    {"h1_blank_with_count", [](auto& n) { n.H1 = " "; n.H1Count = 2; }, {"H1_MISSING"}},
    {"h1_multiple", [](auto& n) { n.H1Count = 2; }, {"H1_MULTIPLE"}},
    {"words_199", [](auto& n) { n.VisibleWordCount = 199; }, {"CONTENT_THIN"}},
    {"words_200", [](auto& n) { n.VisibleWordCount = 200; }, {}},
    {"words_0", [](auto& n) { n.VisibleWordCount = 0; }, {}},
    {"thin_but_not_indexable", [](auto& n) { n.VisibleWordCount = 50; n.IsIndexable = false; }, {}},
    {"thin_but_status_203", [](auto& n) { n.VisibleWordCount = 50; n.StatusCode = 203; }, {}},
    // Speed and size.
    {"response_1500ms", [](auto& n) { n.ResponseTimeMs = 1500; }, {}},
    {"response_1501ms", [](auto& n) { n.ResponseTimeMs = 1501; }, {"SLOW_RESPONSE"}},
    {"size_2MiB", [](auto& n) { n.SizeBytes = 2097152; }, {}},
    {"size_2MiB_plus_one", [](auto& n) { n.SizeBytes = 2097153; }, {"OVERSIZED_PAGE"}},
    // URL form.
    {"url_115_chars", [](auto& n) { n.URL = "https://a.test/" + Repeat("p", 100); n.Canonical = n.URL; }, {}},
    {"url_116_chars", [](auto& n) { n.URL = "https://a.test/" + Repeat("p", 101); n.Canonical = n.URL; },
     {"URL_TOO_LONG"}},
    {"url_uppercase_path", [](auto& n) { n.URL = "https://a.test/Good-Page"; }, {"URL_UPPERCASE"}},
    {"url_uppercase_host_only", [](auto& n) { n.URL = "https://A.TEST/good-page"; }, {}},
    {"url_uppercase_in_query_only", [](auto& n) { n.URL = "https://a.test/good-page?Q=A"; }, {}},
    {"url_underscore", [](auto& n) { n.URL = "https://a.test/good_page"; }, {"URL_UNDERSCORES"}},
    {"url_underscore_in_query_only", [](auto& n) { n.URL = "https://a.test/good-page?a_b=1"; }, {}},
    {"url_unparsable", [](auto& n) { n.URL = "http://[bad/Path_X"; n.Canonical = ""; }, {"CANONICAL_MISSING"}},
};

// Rows above also pin these bounds. Titles count characters of the trimmed text, so 60 two-byte
// characters plus " page" make 65 and pass, while 66 characters or 581 px fail. Descriptions fail
// above 160 characters or 960 px and below 50. 1501 ms, 2 MiB plus one byte and a 116-character
// URL are the first values flagged. Uppercase and underscores count only in the path. Thin content
// needs 1 to 199 words, and neither noindex nor status 203 gets it.
INSTANTIATE_TEST_SUITE_P(Catalogue, AuditNodeTest, testing::ValuesIn(kNodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Expected {
  const char* rule;
  const char* category;
  const char* severity;
  std::string message;
  std::string details;
};

// The count is asserted first, printing the IDs found, so the loop never reads past the result;
// the ASSERT leaves only this helper. Every finding must carry the node's crawl ID and URL, impact
// 0, and the same non-zero CreatedAt as the first finding.
void ExpectFindings(const std::vector<db::AuditIssue>& got, const db::CrawlNode& node,
                    const std::vector<Expected>& want) {
  ASSERT_EQ(RuleIDs(got).size(), want.size()) << testing::PrintToString(RuleIDs(got));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].rule);
    EXPECT_EQ(got[i].RuleID, want[i].rule);
    EXPECT_EQ(got[i].Category, want[i].category);
    EXPECT_EQ(got[i].Severity, want[i].severity);
    EXPECT_EQ(got[i].Message, want[i].message);
    EXPECT_EQ(got[i].Details, want[i].details);
    EXPECT_EQ(got[i].CrawlID, node.CrawlID);
    EXPECT_EQ(got[i].URL, node.URL);
    EXPECT_EQ(got[i].ImpactScore, 0);
    EXPECT_EQ(got[i].CreatedAt, got[0].CreatedAt);
    EXPECT_FALSE(got[i].CreatedAt.IsZero());
  }
}

TEST(AuditNodeTextTest, StatusFindings) {
  db::CrawlNode node = GoodPage();
  node.StatusCode = 404;
  node.StatusText = "Not Found";
  // The 4xx details join the code and the status text. The 5xx details below print the status text
  // as given, which there already holds the code.
  ExpectFindings(AuditNode(node, nullptr), node,
                 {{"STATUS_4XX", "indexability", "critical", "Client Error (HTTP 404)", "Server returned 404 Not Found"}});
  node.StatusCode = 503;
  node.StatusText = "503 Service Unavailable";
  ExpectFindings(AuditNode(node, nullptr), node,
                 {{"STATUS_5XX", "indexability", "critical", "Server Error (HTTP 503)",
                   "Internal server error: 503 Service Unavailable"}});
}

TEST(AuditNodeTextTest, EverythingWrongAtOnce) {
  db::CrawlNode node = GoodPage();
  // As written, with its percent escapes, the URL is 118 characters (38 before the 80 x's), yet
  // the uppercase details show the decoded path.
  node.URL = "https://a.test/blocked/Caf%C3%A9_Menu/" + Repeat("x", 80);
  node.RobotsDirectives = "NoIndex,NoFollow";
  node.CanonicalCount = 2;
  node.Canonical = "https://Other.Test:8080/x";
  node.TitleCount = 2;
  node.Title = " Home ";
  node.H1 = "HOME";
  node.H1Count = 3;
  node.MetaDescription = "Short text.";
  node.VisibleWordCount = 150;
  node.ResponseTimeMs = 2345;
  // 3.5 MiB, reported as 3.50 MB: the size is divided by 1048576 and shown with two decimals.
  node.SizeBytes = 3 * 1048576 + 524288;
  // Findings follow a fixed order: robots, canonical, title, description, H1, content, speed,
  // size, then URL form. The external host is reported lower-cased without its port, and the
  // placeholder details quote the untrimmed title. "HOME" duplicates " Home " once case and spaces
  // are ignored.
  ExpectFindings(
      AuditNode(node, &BlockingRobots()), node,
      {
          {"ROBOTS_TXT_BLOCKED", "indexability", "critical", "URL Blocked by robots.txt",
           "URL path matches a Disallow directive in robots.txt"},
          {"ROBOTS_NOINDEX", "indexability", "warning", "Page contains 'noindex' directive",
           "Directives: NoIndex,NoFollow"},
          {"ROBOTS_NOFOLLOW", "links", "warning", "Page contains 'nofollow' directive",
           "Internal link equity cannot flow across pages marked nofollow"},
          {"CANONICAL_MULTIPLE", "canonicals", "critical", "Multiple or Conflicting Canonical Tags Detected",
           "2 canonical tags or headers specified on page"},
          {"CANONICAL_EXTERNAL", "canonicals", "warning", "Cross-Domain Canonical Reference",
           "Points canonical equity to external host: other.test"},
          {"TITLE_MULTIPLE", "metadata", "warning", "Multiple <title> Tags Detected on Page",
           "2 title elements discovered in document"},
          {"TITLE_TOO_SHORT", "metadata", "info", "Page Title Too Short",
           "Title is only 4 characters (recommended >= 10)"},
          {"TITLE_PLACEHOLDER", "metadata", "warning", "Placeholder or Default Title Used",
           "Title \" Home \" is a generic placeholder"},
          {"TITLE_H1_DUPLICATE", "metadata", "info", "Page Title and H1 Heading Are Identical",
           "Exact match between <title> and <h1> misses opportunity to target secondary keyword variants"},
          {"DESCRIPTION_TOO_SHORT", "metadata", "info", "Meta Description Too Short",
           "Description is only 11 characters"},
          {"H1_MULTIPLE", "metadata", "warning", "Multiple <h1> Headings Detected on Page",
           "3 <h1> elements discovered in document"},
          {"CONTENT_THIN", "metadata", "info", "Low visible word count (150 words; recommended >= 200)",
           "Page contains little body text content and may be evaluated as thin content by search engines"},
          {"SLOW_RESPONSE", "performance", "warning", "Slow Server Response Time",
           "Response time took 2345 ms (threshold: 1500 ms)"},
          {"OVERSIZED_PAGE", "performance", "warning", "Oversized HTML Document", "Document size is 3.50 MB"},
          {"URL_UPPERCASE", "indexability", "info", "URL Path Contains Uppercase Characters",
           "Path contains uppercase letters: /blocked/Caf\xC3\xA9_Menu/" + Repeat("x", 80)},
          {"URL_UNDERSCORES", "indexability", "info", "URL Path Contains Underscores",
           "Google recommends using hyphens (-) instead of underscores (_) to separate words in URLs"},
          {"URL_TOO_LONG", "indexability", "info", "URL Exceeds 115 Characters",
           "URL is 118 characters long (shorter URLs are easier to share and crawl)"},
      });
}

TEST(AuditNodeTextTest, MissingAndOverlongTexts) {
  db::CrawlNode node = GoodPage();
  node.Title = "";
  node.MetaDescription = Repeat("\xC3\xA9t\xC3\xA9 ", 50);  // 200 characters, 300 bytes
  node.DescPixelWidth = 1200;
  node.H1 = "";
  node.Canonical = "";
  // The description's trailing space is trimmed before counting, so the details say 199
  // characters. Canonical missing comes before title missing, in the same fixed order.
  ExpectFindings(AuditNode(node, nullptr), node,
                 {
                     {"CANONICAL_MISSING", "canonicals", "warning", "Missing Canonical Tag",
                      "Page does not specify a rel=canonical reference"},
                     {"TITLE_MISSING", "metadata", "critical", "Missing Page Title", "<title> tag is missing or empty"},
                     {"DESCRIPTION_TOO_LONG", "metadata", "info", "Meta Description Too Long",
                      "Description is 199 characters / 1200 px wide (SERP snippet truncates at ~160 chars / 960 px)"},
                     {"H1_MISSING", "metadata", "warning", "Missing H1 Heading", "No <h1> element discovered on page"},
                 });

  node = GoodPage();
  // The quote does not split words, and the details escape both the quote and the control byte
  // instead of printing them raw.
  node.Title = "Widgets\"Pro\x01";
  node.MetaDescription = "";
  ExpectFindings(AuditNode(node, nullptr), node,
                 {
                     {"TITLE_SINGLE_WORD", "metadata", "info", "Single-Word Page Title",
                      "Title \"Widgets\\\"Pro\\x01\" contains only one word and lacks topical modifier keywords"},
                     {"DESCRIPTION_MISSING", "metadata", "warning", "Missing Meta Description",
                      "Meta description is missing or blank"},
                 });

  node = GoodPage();
  // Seven copies make 77 characters; trimming the trailing space leaves the 76 in the details.
  node.Title = Repeat("Long title ", 7);
  node.TitlePixelWidth = 640;
  ExpectFindings(AuditNode(node, nullptr), node,
                 {{"TITLE_TOO_LONG", "metadata", "warning", "Page Title Too Long",
                   "Title is 76 characters / 640 px wide (recommended <= 65 chars / 580 px)"}});
}

// A canonical outside the web names its scheme and the URL as written.
TEST(AuditNodeTextTest, CanonicalOutsideTheWeb) {
  // Surrounding spaces are trimmed and the scheme is named in lower case, while the URL itself is
  // printed as written. A URL with no host gets its own wording.
  const std::pair<std::string, std::string> cases[] = {
      {" file:///usr/share/doc/python3.11/html/library/os.html ",
       "Points canonical equity to a non-HTTP URL (scheme \"file\"): "
       "file:///usr/share/doc/python3.11/html/library/os.html"},
      {"HTTPS:///", "Points canonical equity to a URL without a host (scheme \"https\"): HTTPS:///"},
  };
  for (const auto& [canonical, details] : cases) {
    db::CrawlNode node = GoodPage();
    node.Canonical = canonical;
    ExpectFindings(AuditNode(node, nullptr), node,
                   {{"CANONICAL_EXTERNAL", "canonicals", "warning", "Cross-Domain Canonical Reference", details}});
  }
}

// Inputs for AuditPageEnrichment: the page's lang, whether a meta refresh exists, the counts of
// images missing alt, of overlong alt texts and of generic anchors, the response headers, and
// whether those headers are passed at all or null is passed.
struct EnrichmentCase {
  const char* name;
  const char* url;
  const char* content_type;
  const char* lang;
  bool refresh;
  int alt_missing;
  int alt_too_long;
  int generic;
  std::vector<std::pair<const char*, const char*>> headers;
  bool with_headers;
  std::vector<std::string> rules;
};

void PrintTo(const EnrichmentCase& c, std::ostream* os) { *os << c.name; }

class AuditEnrichmentTest : public testing::TestWithParam<EnrichmentCase> {};

TEST_P(AuditEnrichmentTest, FindsExactlyTheseRules) {
  const EnrichmentCase& c = GetParam();
  db::CrawlNode node = GoodPage();
  node.URL = c.url;
  node.ContentType = c.content_type;
  core::HttpHeaders headers;
  for (const auto& [k, v] : c.headers) headers.Add(k, v);
  auto issues = AuditPageEnrichment(node, c.lang, c.refresh, 7, c.alt_missing, c.alt_too_long, c.generic,
                                    c.with_headers ? &headers : nullptr);
  EXPECT_EQ(RuleIDs(issues), c.rules);
}

using Headers = std::vector<std::pair<const char*, const char*>>;
// Header names here mix lower and upper case, so the lookup must ignore case for the clean page to
// pass.
const Headers kSecureHeaders = {{"strict-transport-security", "max-age=63072000"},
                                {"X-CONTENT-TYPE-OPTIONS", "nosniff"}};

// A plain http page and a null header set never get security findings, while an upper-case HTTPS
// scheme does. A blank lang is flagged for text/html in any case, but not for an xhtml content
// type. An empty first Strict-Transport-Security value counts as missing even though a later one
// is set.
const EnrichmentCase kEnrichmentCases[] = {
    {"clean_https_page", "https://a.test/", "text/html", "en", false, 0, 0, 0, kSecureHeaders, true, {}},
    {"blank_lang", "https://a.test/", "text/html", "  ", false, 0, 0, 0, kSecureHeaders, true,
     {"HTML_LANG_MISSING"}},
    {"blank_lang_not_html", "https://a.test/", "application/xhtml+xml", "", false, 0, 0, 0, kSecureHeaders, true, {}},
    {"all_page_signals", "http://a.test/", "TEXT/HTML", "", true, 2, 1, 3, {}, true,
     {"HTML_LANG_MISSING", "META_REFRESH", "IMAGE_ALT_MISSING", "IMAGE_ALT_TOO_LONG", "ANCHOR_GENERIC"}},
    {"http_never_security", "http://a.test/", "text/html", "en", false, 0, 0, 0, {}, true, {}},
    {"https_without_headers_given", "https://a.test/", "text/html", "en", false, 0, 0, 0, {}, false, {}},
    {"https_scheme_case_ignored", "HTTPS://a.test/", "text/html", "en", false, 0, 0, 0, {}, true,
     {"SECURITY_HSTS_MISSING", "SECURITY_XCONTENT_MISSING"}},
    {"empty_first_value_counts_as_missing", "https://a.test/", "text/html", "en", false, 0, 0, 0,
     {{"Strict-Transport-Security", ""}, {"Strict-Transport-Security", "max-age=1"},
      {"X-Content-Type-Options", "nosniff"}},
     true, {"SECURITY_HSTS_MISSING"}},
};

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Catalogue, AuditEnrichmentTest, testing::ValuesIn(kEnrichmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AuditEnrichmentTextTest, Texts) {
  db::CrawlNode node = GoodPage();
  core::HttpHeaders none;
  // The counts passed in appear in the details, and an empty header set on this HTTPS page gives
  // both security findings.
  ExpectFindings(
      AuditPageEnrichment(node, "", true, 9, 4, 2, 5, &none), node,
      {
          {"HTML_LANG_MISSING", "metadata", "warning", "Missing <html> lang Attribute",
           "<html> element lacks a lang attribute (WCAG accessibility defect)"},
          {"META_REFRESH", "indexability", "warning", "Client-Side Meta Refresh Redirect Detected",
           "Page utilizes <meta http-equiv=\"refresh\"> instead of server-side HTTP 301 redirects"},
          {"IMAGE_ALT_MISSING", "metadata", "warning", "Images Missing Alt Text Attribute",
           "4 images on page have no alt description"},
          {"IMAGE_ALT_TOO_LONG", "metadata", "info", "Image Alt Text Exceeds 100 Characters",
           "2 images have descriptive text exceeding 100 characters"},
          {"ANCHOR_GENERIC", "links", "info", "Generic Non-Descriptive Anchor Text Detected",
           "5 internal links use generic anchor phrases ('click here', 'read more')"},
          {"SECURITY_HSTS_MISSING", "indexability", "info", "Missing Strict-Transport-Security (HSTS) Header",
           "HTTPS connection does not declare HSTS header to enforce encrypted transport"},
          {"SECURITY_XCONTENT_MISSING", "indexability", "info", "Missing X-Content-Type-Options Header",
           "Response lacks 'nosniff' directive to prevent MIME-type confusion attacks"},
      });
}

TEST(AuditEnrichmentTextTest, ReadsExtractedPage) {
  db::CrawlNode node = GoodPage();
  parser::ExtractedPageData page;
  page.HTMLLang = "en";
  page.ImageAltTooLong = 1;
  page.GenericAnchors = 2;
  // This overload takes lang and counts from extracted page data. A null header pointer leaves out
  // the security checks, and the fields left unset add nothing.
  EXPECT_EQ(RuleIDs(AuditPageEnrichment(node, page, nullptr)),
            (std::vector<std::string>{"IMAGE_ALT_TOO_LONG", "ANCHOR_GENERIC"}));
}

// Loop pages carry only a crawl ID, a URL and a canonical; every other field stays default.
db::CrawlNode Page(const char* url, const char* canonical) {
  db::CrawlNode n;
  n.CrawlID = "crawl_7";
  n.URL = url;
  n.Canonical = canonical;
  return n;
}

TEST(DetectCanonicalLoopTest, Cases) {
  struct Case {
    const char* name;
    db::CrawlNode page, other;
    bool loop;
  };
  // URLs are compared ignoring case and trailing slashes, even a doubled one. That makes the
  // second case a loop and treats the fourth as one page, not a loop. A self canonical, a one-way
  // pointer and an empty canonical give nothing.
  const Case cases[] = {
      {"pointing_at_each_other", Page("https://a.test/a", "https://a.test/b"),
       Page("https://a.test/b", "https://a.test/a"), true},
      {"slash_and_case_differences", Page("https://a.test/a/", "HTTPS://A.TEST/B"),
       Page("https://a.test/b", "https://a.test/a//"), true},
      {"self_canonical", Page("https://a.test/a", "https://a.test/a"), Page("https://a.test/a", "https://a.test/a"),
       false},
      {"same_url_differing_slash", Page("https://a.test/a", "https://a.test/a/"),
       Page("https://a.test/a/", "https://a.test/a"), false},
      {"one_way_only", Page("https://a.test/a", "https://a.test/b"), Page("https://a.test/b", "https://a.test/b"),
       false},
      {"other_has_no_canonical", Page("https://a.test/a", "https://a.test/b"), Page("https://a.test/b", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto issue = DetectCanonicalLoop(&c.page, &c.other);
    ASSERT_EQ(issue.has_value(), c.loop);
    if (!issue) continue;
    EXPECT_EQ(issue->RuleID, "CANONICAL_LOOP");
    EXPECT_EQ(issue->Category, "canonicals");
    EXPECT_EQ(issue->Severity, "critical");
    EXPECT_EQ(issue->Message, "Canonical Loop Detected");
    // The details use both pages' URLs as stored on the nodes.
    EXPECT_EQ(issue->Details,
              "Page " + c.page.URL + " canonicalises to " + c.other.URL + ", which canonicalises back");
    EXPECT_EQ(issue->URL, c.page.URL);
    EXPECT_EQ(issue->CrawlID, "crawl_7");
  }
  db::CrawlNode page = Page("https://a.test/a", "https://a.test/b");
  // A null pointer on either side yields no issue.
  EXPECT_FALSE(DetectCanonicalLoop(&page, nullptr));
  EXPECT_FALSE(DetectCanonicalLoop(nullptr, &page));
}

}  // namespace
}  // namespace vantrel::audit
