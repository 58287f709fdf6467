// The on-page signals of one HTML document and its followable links, as
// ExtractPage produces them and as the store, the audit rules, the reports
// and the web clients read them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::parser {

// The region of the page a link stands in. Stored and serialised as the
// integer value.
enum class SemanticLinkPosition : int {
  PositionBody = 0,
  PositionHeader = 1,
  PositionNav = 2,
  PositionMain = 3,
  PositionAside = 4,
  PositionFooter = 5,
};

// The word reports print for a position: "body", "header", "nav", "main",
// "aside" or "footer" ("body" for values out of range).
std::string_view SemanticLinkPositionName(SemanticLinkPosition position);

struct ExtractedLink {
  std::string RawURL;      // trimmed href as written
  std::string AnchorText;  // trimmed text inside the anchor
  std::string Rel;         // trimmed, lower-cased rel; empty when absent
  SemanticLinkPosition Position = SemanticLinkPosition::PositionBody;

  friend bool operator==(const ExtractedLink&, const ExtractedLink&) = default;
};

struct ExtractedPageData {
  std::string Title;
  int TitleCount = 0;
  int TitlePixelWidth = 0;
  std::string MetaDescription;
  int MetaDescCount = 0;
  int DescPixelWidth = 0;
  std::string RobotsDirectives;
  std::string Canonical;
  int CanonicalCount = 0;
  std::string H1;
  int H1Count = 0;
  std::string H2;
  int H2Count = 0;
  std::string H3;
  int H3Count = 0;
  std::string HTMLLang;
  std::string OGTitle;
  std::string OGDescription;
  std::string OGImage;
  std::string TwitterCard;
  bool HasMetaRefresh = false;
  int ImageCount = 0;
  int ImageAltMissing = 0;
  int ImageAltTooLong = 0;
  int GenericAnchors = 0;
  int VisibleWordCount = 0;
  std::string VisibleText;  // the visible words joined by single spaces
  std::string ContentHash;  // SHA-256 of VisibleText, lower-case hex
  int64_t SimHash = 0;
  std::vector<ExtractedLink> Links;
  // Texts of the page's JSON-LD scripts, trimmed, non-empty, in order; not
  // part of the JSON form.
  std::vector<std::string> JSONLDBlocks;

  friend bool operator==(const ExtractedPageData&, const ExtractedPageData&) = default;
};

// JSON with the record keys ("raw_url", "anchor_text", "rel", "position";
// "title", "title_count", ..., "links"); "visible_text" is left out when
// empty. Reading accepts what writing produces; missing keys keep defaults.
void to_json(nlohmann::ordered_json& j, const ExtractedLink& link);
void from_json(const nlohmann::ordered_json& j, ExtractedLink& link);
void to_json(nlohmann::ordered_json& j, const ExtractedPageData& page);
void from_json(const nlohmann::ordered_json& j, ExtractedPageData& page);

}  // namespace vantrel::parser
