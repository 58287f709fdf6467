/*
 * Runs single-page audit rules on a crawled node, appending each finding to a FindingList bound to
 * the node's crawl ID and URL. AuditNode checks status first and stops at any 4xx or 5xx, then
 * applies the robots rules. The canonical, title, description, heading, performance and URL-form
 * checks run only for HTML content. Each Check helper adds zero or more findings and may return
 * early once one outcome rules out the rest. DetectCanonicalLoop compares two nodes through a
 * lower-cased, slash-trimmed key.
 */
#include "audit/page_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "audit/findings.h"
#include "audit/text.h"
#include "core/strings.h"
#include "core/url.h"

namespace vantrel::audit {
namespace {

namespace cat = db::IssueCategory;
namespace sev = db::IssueSeverity;

constexpr size_t kTitleMaxChars = 65;
// Compared with the node's stored TitlePixelWidth. Exceeding either this or kTitleMaxChars is
// enough to report a long title.
constexpr int64_t kTitleMaxPixels = 580;
constexpr size_t kTitleMinChars = 10;
constexpr size_t kDescriptionMaxChars = 160;
constexpr int64_t kDescriptionMaxPixels = 960;
constexpr size_t kDescriptionMinChars = 50;
constexpr int64_t kThinContentWords = 200;
constexpr int64_t kSlowResponseMs = 1500;
// 2 MiB, that is 2,097,152 bytes; only sizes strictly above this count as oversized.
constexpr int64_t kOversizedBytes = 2 * 1024 * 1024;
constexpr size_t kURLMaxChars = 115;

// Titles that CMS templates and site builders leave in place.
constexpr std::array<std::string_view, 8> kPlaceholderTitles = {
    "home", "untitled", "welcome", "home page", "homepage", "index", "default", "my website"};

// Matching is exact after lower-casing, so "Home" matches but "Home | Shop" does not.
bool IsPlaceholderTitle(std::string_view trimmed_title) {
  std::string lower = ToLower(trimmed_title);
  return std::find(kPlaceholderTitles.begin(), kPlaceholderTitles.end(), lower) != kPlaceholderTitles.end();
}

// The scheme a URL is written with, in lower case: the letters, digits,
// "+", "-" and "." before its first ":", starting with a letter; empty for
// a relative reference.
std::string WrittenScheme(std::string_view url) {
  const auto colon = url.find(':');
  // Examples: "mailto:x" gives "mailto"; "/a:b" gives "" because it does not start with a letter;
  // "a b:c" gives "" because of the space.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
  }
  return ToLower(url.substr(0, colon));
}

// Whether what follows "http:" names no host: nothing but slashes, user
// information or a port before the path, query or fragment.
bool NamesNoHost(std::string_view rest) {
  while (rest.starts_with('/') || rest.starts_with('\\')) rest.remove_prefix(1);
  // The authority ends at the first slash, backslash, "?" or "#".
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  // Text up to the last "@" is user information and is dropped. For "user@:8080", the host part
  // before ":" is then empty.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority.substr(0, authority.find(':')).empty();
}

void CheckCanonical(const db::CrawlNode& node, FindingList& out) {
  // Reported independently of the checks below, so a page can get both CANONICAL_MULTIPLE and a
  // finding about the canonical's target.
  if (node.CanonicalCount > 1) {
    out.Add(cat::kCanonicals, sev::kCritical, "CANONICAL_MULTIPLE", "Multiple or Conflicting Canonical Tags Detected",
            fmt::format("{} canonical tags or headers specified on page", node.CanonicalCount));
  }
  std::string_view canonical = core::TrimSpace(node.Canonical);
  if (canonical.empty()) {
    out.Add(cat::kCanonicals, sev::kWarning, "CANONICAL_MISSING", "Missing Canonical Tag",
            "Page does not specify a rel=canonical reference");
    return;
  }
  // A canonical that is no web address, or one without a host, points
  // outside the site as surely as another host does: the page is then not
  // indexable for a reason this finding names. The scheme is read as
  // written, since such URLs need not parse.
  const std::string scheme = WrittenScheme(canonical);
  if (!scheme.empty() && scheme != "http" && scheme != "https") {
    out.Add(cat::kCanonicals, sev::kWarning, "CANONICAL_EXTERNAL", "Cross-Domain Canonical Reference",
            fmt::format("Points canonical equity to a non-HTTP URL (scheme \"{}\"): {}", scheme, canonical));
    return;
  }
  auto target = core::ParseURL(canonical);
  if (!scheme.empty() && (target ? target->Hostname().empty() : NamesNoHost(canonical.substr(scheme.size() + 1)))) {
    out.Add(cat::kCanonicals, sev::kWarning, "CANONICAL_EXTERNAL", "Cross-Domain Canonical Reference",
            fmt::format("Points canonical equity to a URL without a host (scheme \"{}\"): {}", scheme, canonical));
    return;
  }
  // Reached by an unparsable relative canonical, or an unparsable http(s) one that does name a
  // host.
  if (!target) return;  // nothing can be said of where it points
  // Otherwise only an absolute (or scheme-relative) canonical names a host;
  // a relative one stays on the page's own host.
  auto self = core::ParseURL(node.URL);
  // A relative canonical parses with an empty hostname and is taken to stay on the page's own
  // host, so it gets no finding.
  if (!self || target->Hostname().empty()) return;
  // Hostnames compare case-insensitively: "Example.com" and "example.com" count as the same host.
  if (!EqualFold(target->Hostname(), self->Hostname())) {
    out.Add(cat::kCanonicals, sev::kWarning, "CANONICAL_EXTERNAL", "Cross-Domain Canonical Reference",
            fmt::format("Points canonical equity to external host: {}", target->Hostname()));
  }
}

void CheckTitle(const db::CrawlNode& node, FindingList& out) {
  if (node.TitleCount > 1) {
    out.Add(cat::kMetadata, sev::kWarning, "TITLE_MULTIPLE", "Multiple <title> Tags Detected on Page",
            fmt::format("{} title elements discovered in document", node.TitleCount));
  }
  std::string_view title = core::TrimSpace(node.Title);
  // Length is measured with CharCount on the trimmed title; the pixel width comes from the stored
  // node.
  size_t length = CharCount(title);
  if (length == 0) {
    out.Add(cat::kMetadata, sev::kCritical, "TITLE_MISSING", "Missing Page Title", "<title> tag is missing or empty");
    return;
  }
  // Either limit triggers the finding: a 40-character title at 600 px is too long. The too-short
  // check runs only when the title is not too long, so lengths 1 to 9 give TITLE_TOO_SHORT.
  if (node.TitlePixelWidth > kTitleMaxPixels || length > kTitleMaxChars) {
    out.Add(cat::kMetadata, sev::kWarning, "TITLE_TOO_LONG", "Page Title Too Long",
            fmt::format("Title is {} characters / {} px wide (recommended <= 65 chars / 580 px)", length,
                        node.TitlePixelWidth));
  } else if (length < kTitleMinChars) {
    out.Add(cat::kMetadata, sev::kInfo, "TITLE_TOO_SHORT", "Page Title Too Short",
            fmt::format("Title is only {} characters (recommended >= 10)", length));
  }

  // A placeholder title skips the single-word check, so "Home" gives only TITLE_PLACEHOLDER.
  bool placeholder = IsPlaceholderTitle(title);
  if (placeholder) {
    out.Add(cat::kMetadata, sev::kWarning, "TITLE_PLACEHOLDER", "Placeholder or Default Title Used",
            fmt::format("Title {} is a generic placeholder", core::Quote(node.Title)));
  }
  // Uses ContainsSpace on the trimmed title, so "Pricing" gets TITLE_SINGLE_WORD while "Our
  // Pricing" does not.
  if (!placeholder && !ContainsSpace(title)) {
    out.Add(cat::kMetadata, sev::kInfo, "TITLE_SINGLE_WORD", "Single-Word Page Title",
            fmt::format("Title {} contains only one word and lacks topical modifier keywords", core::Quote(node.Title)));
  }
  std::string_view h1 = core::TrimSpace(node.H1);
  // The trimmed title and H1 compare case-insensitively; an empty H1 never counts as a match.
  if (!h1.empty() && EqualFold(h1, title)) {
    out.Add(cat::kMetadata, sev::kInfo, "TITLE_H1_DUPLICATE", "Page Title and H1 Heading Are Identical",
            "Exact match between <title> and <h1> misses opportunity to target secondary keyword variants");
  }
}

void CheckDescription(const db::CrawlNode& node, FindingList& out) {
  size_t length = CharCount(core::TrimSpace(node.MetaDescription));
  // At most one description finding is given, checked in order: missing, then too long, then too
  // short. A 30-character description gives DESCRIPTION_TOO_SHORT.
  if (length == 0) {
    out.Add(cat::kMetadata, sev::kWarning, "DESCRIPTION_MISSING", "Missing Meta Description",
            "Meta description is missing or blank");
  } else if (node.DescPixelWidth > kDescriptionMaxPixels || length > kDescriptionMaxChars) {
    out.Add(cat::kMetadata, sev::kInfo, "DESCRIPTION_TOO_LONG", "Meta Description Too Long",
            fmt::format("Description is {} characters / {} px wide (SERP snippet truncates at ~160 chars / 960 px)",
                        length, node.DescPixelWidth));
  } else if (length < kDescriptionMinChars) {
    out.Add(cat::kMetadata, sev::kInfo, "DESCRIPTION_TOO_SHORT", "Meta Description Too Short",
            fmt::format("Description is only {} characters", length));
  }
}

void CheckHeadingsAndContent(const db::CrawlNode& node, FindingList& out) {
  // A missing H1 hides H1_MULTIPLE, even if H1Count is above one.
  if (core::TrimSpace(node.H1).empty()) {
    out.Add(cat::kMetadata, sev::kWarning, "H1_MISSING", "Missing H1 Heading", "No <h1> element discovered on page");
  } else if (node.H1Count > 1) {
    out.Add(cat::kMetadata, sev::kWarning, "H1_MULTIPLE", "Multiple <h1> Headings Detected on Page",
            fmt::format("{} <h1> elements discovered in document", node.H1Count));
  }
  // Thin content applies only to indexable 200 pages with 1 to 199 visible words. A count of zero
  // gives no finding.
  if (node.IsIndexable && node.StatusCode == 200 && node.VisibleWordCount > 0 &&
      node.VisibleWordCount < kThinContentWords) {
    out.Add(cat::kMetadata, sev::kInfo, "CONTENT_THIN",
            fmt::format("Low visible word count ({} words; recommended >= 200)", node.VisibleWordCount),
            "Page contains little body text content and may be evaluated as thin content by search engines");
  }
}

void CheckPerformance(const db::CrawlNode& node, FindingList& out) {
  if (node.ResponseTimeMs > kSlowResponseMs) {
    out.Add(cat::kPerformance, sev::kWarning, "SLOW_RESPONSE", "Slow Server Response Time",
            fmt::format("Response time took {} ms (threshold: 1500 ms)", node.ResponseTimeMs));
  }
  if (node.SizeBytes > kOversizedBytes) {
    // Bytes are shown in MiB with two decimals: 3,145,728 bytes prints "3.00 MB".
    out.Add(cat::kPerformance, sev::kWarning, "OVERSIZED_PAGE", "Oversized HTML Document",
            fmt::format("Document size is {:.2f} MB", static_cast<double>(node.SizeBytes) / 1048576.0));
  }
}

void CheckURLForm(const db::CrawlNode& node, FindingList& out) {
  auto url = core::ParseURL(node.URL);
  if (!url) return;
  std::string path;
  // The path is unescaped first, so "%5F" counts as an underscore and "%41" as uppercase. If
  // unescaping fails, the raw path is checked.
  if (!core::Unescape(url->path, path, false)) path = url->path;
  if (!path.empty() && path != ToLower(path)) {
    out.Add(cat::kIndexability, sev::kInfo, "URL_UPPERCASE", "URL Path Contains Uppercase Characters",
            fmt::format("Path contains uppercase letters: {}", path));
  }
  if (path.find('_') != std::string::npos) {
    out.Add(cat::kIndexability, sev::kInfo, "URL_UNDERSCORES", "URL Path Contains Underscores",
            "Google recommends using hyphens (-) instead of underscores (_) to separate words in URLs");
  }
  // Length covers the whole stored URL, scheme, query and fragment included.
  if (size_t length = CharCount(node.URL); length > kURLMaxChars) {
    out.Add(cat::kIndexability, sev::kInfo, "URL_TOO_LONG", "URL Exceeds 115 Characters",
            fmt::format("URL is {} characters long (shorter URLs are easier to share and crawl)", length));
  }
}

// Lower case without trailing slashes: the form in which canonicals and URLs
// are compared for loops.
std::string LoopKey(std::string_view text) {
  std::string key = ToLower(text);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::vector<db::AuditIssue> AuditNode(const db::CrawlNode& node, const RobotsAuditor* robots) {
  FindingList out(node.CrawlID, node.URL);

  // A 4xx or 5xx status returns here with a single finding. Statuses below 400, 3xx included, go
  // on to the later rules.
  if (node.StatusCode >= 400 && node.StatusCode <= 499) {
    out.Add(cat::kIndexability, sev::kCritical, "STATUS_4XX", fmt::format("Client Error (HTTP {})", node.StatusCode),
            fmt::format("Server returned {} {}", node.StatusCode, node.StatusText));
    return out.Take();
  }
  if (node.StatusCode >= 500) {
    out.Add(cat::kIndexability, sev::kCritical, "STATUS_5XX", fmt::format("Server Error (HTTP {})", node.StatusCode),
            fmt::format("Internal server error: {}", node.StatusText));
    return out.Take();
  }

  // The robots.txt rule runs only when an auditor is given. It adds to, rather than replaces, the
  // directive findings below.
  if (robots != nullptr && !robots->IsAllowed(node.URL)) {
    out.Add(cat::kIndexability, sev::kCritical, "ROBOTS_TXT_BLOCKED", "URL Blocked by robots.txt",
            "URL path matches a Disallow directive in robots.txt");
  }
  std::string directives = ToLower(node.RobotsDirectives);
  // Plain substring match on the lower-cased directives, so "NOINDEX, follow" gives
  // ROBOTS_NOINDEX.
  if (directives.find("noindex") != std::string::npos) {
    out.Add(cat::kIndexability, sev::kWarning, "ROBOTS_NOINDEX", "Page contains 'noindex' directive",
            fmt::format("Directives: {}", node.RobotsDirectives));
  }
  if (directives.find("nofollow") != std::string::npos) {
    out.Add(cat::kLinks, sev::kWarning, "ROBOTS_NOFOLLOW", "Page contains 'nofollow' directive",
            "Internal link equity cannot flow across pages marked nofollow");
  }

  // Non-HTML responses get only the status and robots findings.
  if (ToLower(node.ContentType).find("text/html") == std::string::npos) return out.Take();

  CheckCanonical(node, out);
  CheckTitle(node, out);
  CheckDescription(node, out);
  CheckHeadingsAndContent(node, out);
  CheckPerformance(node, out);
  CheckURLForm(node, out);
  return out.Take();
}

std::optional<db::AuditIssue> DetectCanonicalLoop(const db::CrawlNode* page, const db::CrawlNode* other) {
  if (page == nullptr || other == nullptr) return std::nullopt;
  std::string page_url = LoopKey(page->URL);
  std::string other_url = LoopKey(other->URL);
  // Each canonical must name the other URL and the two keys must differ. A self-canonical page, or
  // two URLs differing only by case or a trailing slash, is not a loop.
  if (LoopKey(page->Canonical) != other_url || LoopKey(other->Canonical) != page_url || page_url == other_url) {
    return std::nullopt;
  }
  FindingList out(page->CrawlID, page->URL);
  out.Add(db::IssueCategory::kCanonicals, db::IssueSeverity::kCritical, "CANONICAL_LOOP", "Canonical Loop Detected",
          fmt::format("Page {} canonicalises to {}, which canonicalises back", page->URL, other->URL));
  // front() is the single finding just added.
  return out.Take().front();
}

}  // namespace vantrel::audit
