/*
 * Checks one live page for on-page SEO. ExecuteSinglePageSEOCheck fetches it with VisitorFetch's
 * client options and passes the status and body to BuildSinglePageSEOReport. That function
 * extracts the page, measures the title and description against fixed ranges, estimates their
 * pixel widths, scores the result with SinglePageSEOScore, and adds schema types and keyword
 * alignment. A body that was cut short is still reported on as far as it arrived, and ToJson
 * serializes the report.
 */
#include "service/seo_check.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "audit/schema.h"
#include "core/http_client.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "parser/extract_page.h"

namespace vantrel::service {

namespace {

// These ranges are inclusive and counted in characters after trimming.
constexpr int kTitleMin = 30;
constexpr int kTitleMax = 65;
constexpr int kDescMin = 70;
constexpr int kDescMax = 160;
// The pixel widths are estimates, character count times a fixed width. A 40-character title gives
// 340.
constexpr double kTitlePixelsPerChar = 8.5;
constexpr double kDescPixelsPerChar = 5.8;
constexpr const char* kSchemaCrawlLabel = "micro_tool";

std::string_view WithoutTrailingSlash(std::string_view s) {
  // Only one trailing slash is removed.
  if (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsCanonicalSelf(std::string_view canonical, std::string_view url) {
  return !canonical.empty() && WithoutTrailingSlash(canonical) == WithoutTrailingSlash(url);
}

int SinglePageSEOScore(const SinglePageSEOCheckReport& r) {
  // A valid title starts at 100 and an invalid one at 85, then each failed check takes off points.
  // An invalid title, a missing description and two H1s give 85 − 15 − 10 = 60, and the lowest
  // possible score is 40.
  int score = r.title_valid ? 100 : 85;
  if (!r.desc_valid) score -= 15;
  if (r.h1_count != 1) score -= 10;
  // Only a canonical that is present and points elsewhere costs points. A missing canonical costs
  // nothing.
  if (!r.canonical.empty() && !r.is_canonical_self) score -= 10;
  if (r.image_alt_missing > 0) score -= 10;
  return score;
}

core::Result<SinglePageSEOCheckReport> BuildSinglePageSEOReport(std::string_view url, int status_code,
                                                                std::string_view html) {
  auto page = parser::ExtractPage(html);
  if (!page) return core::Fail(page.error());
  SinglePageSEOCheckReport r;
  r.url = std::string(url);
  r.status_code = status_code;
  r.title = std::string(core::TrimSpace(page->Title));
  r.title_length = static_cast<int>(core::CharCount(r.title));
  // The cast truncates the estimate toward zero.
  r.title_pixel_width = static_cast<int>(kTitlePixelsPerChar * r.title_length);
  r.title_valid = r.title_length >= kTitleMin && r.title_length <= kTitleMax;
  r.meta_description = std::string(core::TrimSpace(page->MetaDescription));
  r.desc_length = static_cast<int>(core::CharCount(r.meta_description));
  r.desc_pixel_width = static_cast<int>(kDescPixelsPerChar * r.desc_length);
  r.desc_valid = r.desc_length >= kDescMin && r.desc_length <= kDescMax;
  r.h1 = page->H1;
  r.h1_count = page->H1Count;
  r.h2_count = page->H2Count;
  r.canonical = page->Canonical;
  r.is_canonical_self = IsCanonicalSelf(r.canonical, url);
  r.robots_directives = page->RobotsDirectives;
  r.image_count = page->ImageCount;
  r.image_alt_missing = page->ImageAltMissing;
  r.word_count = page->VisibleWordCount;
  r.score = SinglePageSEOScore(r);

  std::unordered_set<std::string> seen;
  // Types are deduplicated while the order in which they first appear is kept, and empty types are
  // skipped.
  for (const auto& entity : audit::AuditSchemaBlocks(page->JSONLDBlocks, kSchemaCrawlLabel, url).Entities) {
    if (!entity.Type.empty() && seen.insert(entity.Type).second) r.schema_types.push_back(entity.Type);
  }
  std::vector<std::string> h2s;
  // Only the single H2 text the extractor returns is passed, and none when it is empty.
  if (!page->H2.empty()) h2s.push_back(page->H2);
  r.keyword_alignment = parser::ExtractKeywordAlignment(url, r.title, r.meta_description, page->H1, h2s,
                                                        page->VisibleText);
  return r;
}

core::Result<SinglePageSEOCheckReport> ExecuteSinglePageSEOCheck(const core::Context& ctx, std::string_view url,
                                                                 const VisitorFetch& fetch) {
  core::HttpClient client(
      fetch.ClientOptions(kSEOCheckTimeout, kSEOCheckMaxRedirects, fetch.ServiceUserAgent(), kSEOCheckMaxBody));
  core::HttpResponse partial;
  core::HttpRequest request;
  request.url = std::string(url);
  // partial collects whatever status and body arrived before a failure.
  request.partial = &partial;
  auto answer = client.Do(ctx, request);
  if (answer) return BuildSinglePageSEOReport(url, answer->status_code, answer->body);
  // A body cut short after some bytes is checked as far as it came.
  if (partial.body.empty()) return core::Fail(answer.error());
  // The status here comes from the partial response.
  return BuildSinglePageSEOReport(url, partial.status_code, partial.body);
}

core::Json ToJson(const SinglePageSEOCheckReport& r) {
  core::Json schema_types = core::Json::array();
  for (const auto& type : r.schema_types) schema_types.push_back(type);
  core::Json j{{"url", r.url},
               {"status_code", r.status_code},
               {"title", r.title},
               {"title_length", r.title_length},
               {"title_pixel_width", r.title_pixel_width},
               {"title_valid", r.title_valid},
               {"meta_description", r.meta_description},
               {"desc_length", r.desc_length},
               {"desc_pixel_width", r.desc_pixel_width},
               {"desc_valid", r.desc_valid},
               {"h1", r.h1},
               {"h1_count", r.h1_count},
               {"h2_count", r.h2_count},
               {"canonical", r.canonical},
               {"is_canonical_self", r.is_canonical_self},
               {"robots_directives", r.robots_directives},
               {"image_count", r.image_count},
               {"image_alt_missing", r.image_alt_missing},
               {"schema_types", std::move(schema_types)},
               {"word_count", r.word_count},
               {"score", r.score}};
  // The key is present only when alignment was computed.
  if (r.keyword_alignment) j["keyword_alignment"] = *r.keyword_alignment;
  return j;
}

}  // namespace vantrel::service
