// ExtractPage: one streaming pass over an HTML document that collects its
// on-page signals and followable links (see page_data.h).
#pragma once

#include <istream>
#include <string_view>

#include "core/error.h"
#include "parser/page_data.h"

namespace vantrel::parser {

// Extracts title, description, robots meta, canonical, headings, language,
// social tags, image and anchor statistics, visible text with its word
// count, SHA-256 content hash and SimHash, and the followable links with
// their anchor text, rel and page region. Never fails on the document
// itself: any byte sequence gives a result.
core::Result<ExtractedPageData> ExtractPage(std::string_view html);

// Reads the whole stream first; a read failure is the only error.
core::Result<ExtractedPageData> ExtractPage(std::istream& in);

}  // namespace vantrel::parser
