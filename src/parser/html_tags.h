// Identifiers for the element names the tokenizer and the page extractor
// act on. Every other name maps to TagId::kOther.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::parser {

enum class TagId : uint8_t {
  kOther,
  kA, kAside, kB, kBig, kBlockquote, kBody, kBr, kCenter, kCode, kDd, kDiv, kDl, kDt,
  kEm, kEmbed, kFont, kFooter, kH1, kH2, kH3, kH4, kH5, kH6, kHead, kHeader, kHr, kHtml,
  kI, kIframe, kImg, kLi, kLink, kListing, kMain, kMath, kMenu, kMeta, kNav, kNobr,
  kNoembed, kNoframes, kNoscript, kOl, kP, kPlaintext, kPre, kRuby, kS, kScript, kSmall,
  kSpan, kStrike, kStrong, kStyle, kSub, kSup, kSvg, kTable, kTextarea, kTitle, kTt, kU,
  kUl, kVar, kXmp,
};

// The id of a lower-case tag name.
TagId LookupTag(std::string_view lower_name);

}  // namespace vantrel::parser
