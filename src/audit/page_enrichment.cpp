// The page-level findings that come from extractor values and response
// headers rather than from the stored node.
#include <fmt/format.h>

#include "audit/findings.h"
#include "audit/page_rules.h"
#include "audit/text.h"
#include "core/strings.h"

namespace vantrel::audit {
namespace {

namespace cat = db::IssueCategory;
namespace sev = db::IssueSeverity;

// A header counts as missing when the value Get returns is empty after trimming, so a blank value
// is reported the same way as an absent one.
bool HeaderMissing(const core::HttpHeaders& headers, std::string_view name) {
  return core::TrimSpace(headers.Get(name)).empty();
}

}  // namespace

// Each rule adds at most one finding, in the order written. Counts of zero or below add nothing,
// and a positive count is quoted as given in the finding's detail.
std::vector<db::AuditIssue> AuditPageEnrichment(const db::CrawlNode& node, std::string_view html_lang,
                                                bool has_meta_refresh, int /*image_count*/, int images_without_alt,
                                                int alt_texts_too_long, int generic_anchors,
                                                const core::HttpHeaders* headers) {
  FindingList out(node.CrawlID, node.URL);
  // The language rule applies only when Content-Type contains "text/html" in any case. A PDF or
  // image response without a lang attribute gives no finding.
  if (core::TrimSpace(html_lang).empty() && ToLower(node.ContentType).find("text/html") != std::string::npos) {
    out.Add(cat::kMetadata, sev::kWarning, "HTML_LANG_MISSING", "Missing <html> lang Attribute",
            "<html> element lacks a lang attribute (WCAG accessibility defect)");
  }
  if (has_meta_refresh) {
    out.Add(cat::kIndexability, sev::kWarning, "META_REFRESH", "Client-Side Meta Refresh Redirect Detected",
            "Page utilizes <meta http-equiv=\"refresh\"> instead of server-side HTTP 301 redirects");
  }
  if (images_without_alt > 0) {
    out.Add(cat::kMetadata, sev::kWarning, "IMAGE_ALT_MISSING", "Images Missing Alt Text Attribute",
            fmt::format("{} images on page have no alt description", images_without_alt));
  }
  if (alt_texts_too_long > 0) {
    out.Add(cat::kMetadata, sev::kInfo, "IMAGE_ALT_TOO_LONG", "Image Alt Text Exceeds 100 Characters",
            fmt::format("{} images have descriptive text exceeding 100 characters", alt_texts_too_long));
  }
  if (generic_anchors > 0) {
    out.Add(cat::kLinks, sev::kInfo, "ANCHOR_GENERIC", "Generic Non-Descriptive Anchor Text Detected",
            fmt::format("{} internal links use generic anchor phrases ('click here', 'read more')", generic_anchors));
  }
  if (headers != nullptr && ToLower(node.URL).starts_with("https://")) {
    if (HeaderMissing(*headers, "Strict-Transport-Security")) {
      out.Add(cat::kIndexability, sev::kInfo, "SECURITY_HSTS_MISSING",
              "Missing Strict-Transport-Security (HSTS) Header",
              "HTTPS connection does not declare HSTS header to enforce encrypted transport");
    }
    if (HeaderMissing(*headers, "X-Content-Type-Options")) {
      out.Add(cat::kIndexability, sev::kInfo, "SECURITY_XCONTENT_MISSING", "Missing X-Content-Type-Options Header",
              "Response lacks 'nosniff' directive to prevent MIME-type confusion attacks");
    }
  }
  // May be empty when no rule fired.
  return out.Take();
}

std::vector<db::AuditIssue> AuditPageEnrichment(const db::CrawlNode& node, const parser::ExtractedPageData& page,
                                                const core::HttpHeaders* headers) {
  // Overload that unpacks the extractor's page data field by field. ImageCount is passed through
  // but no rule reads it.
  return AuditPageEnrichment(node, page.HTMLLang, page.HasMetaRefresh, page.ImageCount, page.ImageAltMissing,
                             page.ImageAltTooLong, page.GenericAnchors, headers);
}

}  // namespace vantrel::audit
