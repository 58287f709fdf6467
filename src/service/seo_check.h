// The one-page SEO check: one page fetched and its title, description,
// headings, canonical, robots directives, images, structured data and
// keyword alignment reported with a score out of 100.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "parser/keywords.h"
#include "service/visitor_fetch.h"

namespace vantrel::service {

struct SinglePageSEOCheckReport {
  std::string url;
  int status_code = 0;
  std::string title;  // trimmed
  int title_length = 0;  // code points
  int title_pixel_width = 0;
  bool title_valid = false;  // 30 to 65 code points
  std::string meta_description;  // trimmed
  int desc_length = 0;
  int desc_pixel_width = 0;
  bool desc_valid = false;  // 70 to 160 code points
  std::string h1;
  int h1_count = 0;
  int h2_count = 0;
  std::string canonical;
  bool is_canonical_self = false;
  std::string robots_directives;
  int image_count = 0;
  int image_alt_missing = 0;
  std::vector<std::string> schema_types;  // distinct, first-seen order
  int word_count = 0;
  int score = 0;  // 40 to 100
  std::optional<parser::KeywordAlignmentReport> keyword_alignment;
};

// Members in the record's order; "schema_types" is always a list;
// "keyword_alignment" is left out when absent.
core::Json ToJson(const SinglePageSEOCheckReport& report);

inline constexpr std::chrono::milliseconds kSEOCheckTimeout{12'000};
inline constexpr int kSEOCheckMaxRedirects = 10;
// Decoded bytes of the page read; the rest (of a huge or compressed page)
// is never decoded.
inline constexpr size_t kSEOCheckMaxBody = 3 * 1024 * 1024;

// Whether the canonical names the checked URL: both without one trailing
// "/", byte for byte. An empty canonical is not a self-reference.
bool IsCanonicalSelf(std::string_view canonical, std::string_view url);

// 100 with a valid title (else 85), less 15 for an invalid description, 10
// for other than exactly one H1, 10 for a canonical naming another URL and
// 10 for images without alternative text.
int SinglePageSEOScore(const SinglePageSEOCheckReport& report);

// The report of a page already fetched. Errors: the extractor's.
core::Result<SinglePageSEOCheckReport> BuildSinglePageSEOReport(std::string_view url, int status_code,
                                                                std::string_view html);

// Fetches `url` (redirects followed up to ten, 12 seconds in all, the first
// 3 MiB of the decoded body) with the service's user agent and reports on
// it; a body cut short after some bytes (the connection dropped, the time
// ran out) is checked as far as it came. Errors: the request's when no
// body byte arrived (a refused destination, a transport failure, "stopped
// after 10 redirects") and the extractor's. `ctx` may end the
// fetch early (the service's shutdown).
core::Result<SinglePageSEOCheckReport> ExecuteSinglePageSEOCheck(const core::Context& ctx, std::string_view url,
                                                                 const VisitorFetch& fetch);

}  // namespace vantrel::service
