// Copying what the extractor found on a page into the page's node.
#pragma once

#include "db/records.h"
#include "parser/page_data.h"

namespace vantrel::crawler {

enum class SignalCopy {
  kAll,        // the server HTML: every page signal is the node's
  kFillEmpty,  // the rendered HTML: title, first heading and canonical only
               // where the server HTML had none; the larger word count
};

// Title (with count and pixel width), description, headings, word count,
// content hash and SimHash for kAll; for kFillEmpty only the groups named
// above. Robots directives and the canonical of a full copy are merged by
// the caller, which also knows the response headers.
void CopyPageSignals(const parser::ExtractedPageData& page, SignalCopy mode, db::CrawlNode& node);

}  // namespace vantrel::crawler
