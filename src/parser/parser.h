// Page extraction: what other subsystems may use.
//
// - ExtractPage (extract_page.h) turns one HTML document into an
//   ExtractedPageData with its followable ExtractedLinks (page_data.h).
// - Companions used by the crawler, audit rules and reports:
//   CalculatePixelWidth (pixel_width.h), EvaluateIndexability
//   (indexability.h), IsIgnoredHref and isGenericAnchor (anchors.h),
//   ComputeSimHash and HammingDistance (simhash.h).
// - ExtractKeywordAlignment (keywords.h) for the keyword report of a page.
// - HtmlTokenizer (html_tokenizer.h, with the TagId values of html_tags.h)
//   for code that needs the token stream of a document (structured data,
//   rendered-DOM comparison).
//
// utf8.h, html_entities.h and html_text_decoder.h are internal.
#pragma once

#include "parser/anchors.h"
#include "parser/extract_page.h"
#include "parser/html_tokenizer.h"
#include "parser/indexability.h"
#include "parser/keywords.h"
#include "parser/page_data.h"
#include "parser/pixel_width.h"
#include "parser/simhash.h"
