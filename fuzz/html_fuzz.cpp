// Feeds arbitrary bytes to the HTML tokenizer, page extraction and keyword
// alignment. Beyond not crashing or hanging, it checks that every string
// handed out is valid UTF-8 (so JSON and the store can take it), that the
// visible text is well formed and agrees with its word count and
// fingerprints, and that every extracted link is one worth following.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hash.h"
#include "parser/anchors.h"
#include "parser/extract_page.h"
#include "parser/html_tokenizer.h"
#include "parser/keywords.h"
#include "parser/simhash.h"
#include "parser/utf8.h"

namespace {

using namespace vantrel;

void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void checkTokens(std::string_view html) {
  parser::HtmlTokenizer tok(html);
  for (;;) {
    const parser::HtmlToken& t = tok.Next();
    if (t.type == parser::TokenType::kEndOfFile) break;
    check(parser::IsValidUtf8(t.data), "token data not UTF-8", t.data);
    for (const parser::HtmlAttribute& a : t.attributes) {
      check(parser::IsValidUtf8(a.name) && parser::IsValidUtf8(a.value), "attribute not UTF-8",
            a.name);
    }
  }
  check(tok.Next().type == parser::TokenType::kEndOfFile, "end of file does not repeat");
}

void checkPage(std::string_view html) {
  auto page = parser::ExtractPage(html);
  check(page.has_value(), "extraction failed");

  const std::string& text = page->VisibleText;
  check(text.empty() || (text.front() != ' ' && text.back() != ' '), "visible text edges", text);
  check(text.find("  ") == std::string::npos, "double space in visible text", text);
  std::vector<std::string_view> words;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  check(static_cast<size_t>(page->VisibleWordCount) == words.size(), "word count", text);
  check(page->SimHash == parser::ComputeSimHash(words), "simhash of text and of words differ", text);
  check(page->ContentHash == core::SHA256Hex(text), "content hash", text);

  for (const parser::ExtractedLink& link : page->Links) {
    check(!link.RawURL.empty() && !parser::IsIgnoredHref(link.RawURL), "ignored href kept",
          link.RawURL);
    const int position = static_cast<int>(link.Position);
    check(position >= 0 && position <= 5, "position out of range", link.RawURL);
  }

  // Strict serialisation throws on invalid UTF-8 anywhere in the record.
  try {
    const nlohmann::ordered_json j = *page;
    (void)j.dump();
  } catch (const std::exception& e) {
    check(false, "page JSON", e.what());
  }

  const parser::KeywordAlignmentReport report = parser::ExtractKeywordAlignment(
      "https://example.com/a-b", page->Title, page->MetaDescription, page->H1, {page->H2}, text);
  check(report.TopUnigrams.size() <= 10 && report.TopBigrams.size() <= 8 &&
            report.TopTrigrams.size() <= 5,
        "keyword list too long");
  check(report.OverallAlignmentScore >= 0 && report.OverallAlignmentScore <= 100,
        "alignment score out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  checkTokens(html);
  checkPage(html);
  return 0;
}
