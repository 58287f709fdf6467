/*
 * Copies extracted page signals into a crawl node in one of two modes. The full mode overwrites
 * title, description, headings, word count and both hashes. The fill mode only fills the title, H1
 * and canonical groups that are still empty and keeps the larger word count.
 */
#include "crawler/page_signals.h"

#include <algorithm>

namespace vantrel::crawler {

void CopyPageSignals(const parser::ExtractedPageData& page, SignalCopy mode, db::CrawlNode& node) {
  if (mode == SignalCopy::kFillEmpty) {
    // Each group is copied whole, so a text and its count and width always come from the same
    // document.
    if (node.Title.empty()) {
      node.Title = page.Title;
      node.TitleCount = page.TitleCount;
      node.TitlePixelWidth = page.TitlePixelWidth;
    }
    if (node.H1.empty()) {
      node.H1 = page.H1;
      node.H1Count = page.H1Count;
    }
    if (node.Canonical.empty()) {
      node.Canonical = page.Canonical;
      node.CanonicalCount = page.CanonicalCount;
    }
    // Example: 120 server words and 800 rendered words give 800, and a smaller rendered count
    // never lowers the stored one.
    node.VisibleWordCount = std::max<int64_t>(node.VisibleWordCount, page.VisibleWordCount);
    return;
  }
  node.Title = page.Title;
  node.TitleCount = page.TitleCount;
  node.TitlePixelWidth = page.TitlePixelWidth;
  node.MetaDescription = page.MetaDescription;
  node.MetaDescCount = page.MetaDescCount;
  node.DescPixelWidth = page.DescPixelWidth;
  node.H1 = page.H1;
  node.H1Count = page.H1Count;
  node.H2 = page.H2;
  node.H2Count = page.H2Count;
  node.VisibleWordCount = page.VisibleWordCount;
  node.ContentHash = page.ContentHash;
  node.SimHash = page.SimHash;
}

}  // namespace vantrel::crawler
