// Rendered-DOM comparison: what a page's scripts change between the HTML the
// server sent and the HTML after rendering (title, canonical, first heading,
// description, and links added or removed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "db/records.h"
#include "parser/page_data.h"

namespace vantrel::audit {

// The static (server) and hydrated (rendered) values are kept as the
// extractor gave them; the comparison trims them and ignores letter case.
struct DOMDiff {
  std::string PageURL;
  bool TitleChanged = false;
  std::string StaticTitle;
  std::string HydratedTitle;
  bool CanonicalChanged = false;
  std::string StaticCanonical;
  std::string HydratedCanonical;
  bool H1Changed = false;
  std::string StaticH1;
  std::string HydratedH1;
  bool DescriptionChanged = false;
  std::string StaticDescription;
  std::string HydratedDescription;
  std::vector<parser::ExtractedLink> InjectedLinks;    // only in the rendered HTML
  std::vector<parser::ExtractedLink> SuppressedLinks;  // only in the server HTML
};

// Snake-case keys in field order; the two link lists are null when empty.
core::Json ToJson(const DOMDiff& diff);

struct DOMComparison {
  DOMDiff Diff;
  // JS_MUTATED_CANONICAL, JS_MUTATED_TITLE, JS_INJECTED_LINKS,
  // JS_SUPPRESSED_LINKS, in that order.
  std::vector<db::AuditIssue> Issues;
};

// Links are compared by their trimmed, lower-cased href, every occurrence
// counting. Fails only when the extractor fails ("parse static HTML: ..." or
// "parse hydrated HTML: ...").
core::Result<DOMComparison> CompareDOM(std::string_view static_html, std::string_view hydrated_html,
                                       std::string_view page_url, std::string_view crawl_id);

// The same comparison of two pages already extracted (the crawl extracts
// each document once and hands both here).
DOMComparison CompareExtractedDOM(const parser::ExtractedPageData& static_page,
                                  const parser::ExtractedPageData& hydrated_page, std::string_view page_url,
                                  std::string_view crawl_id);

}  // namespace vantrel::audit
