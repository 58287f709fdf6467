/*
 * Names link positions for reports and converts links and page records to and from JSON. Writing
 * emits every field under a fixed key, with positions as integers. Reading goes through ReadKey,
 * which copies a value only when the key is present, non-null and of a matching JSON kind, so
 * missing or mistyped values leave the target's current contents in place. Links are the one field
 * that reading resets before filling.
 */
#include "parser/page_data.h"

#include <nlohmann/json.hpp>

namespace vantrel::parser {

std::string_view SemanticLinkPositionName(SemanticLinkPosition position) {
  switch (position) {
    case SemanticLinkPosition::PositionHeader: return "header";
    case SemanticLinkPosition::PositionNav: return "nav";
    case SemanticLinkPosition::PositionMain: return "main";
    case SemanticLinkPosition::PositionAside: return "aside";
    case SemanticLinkPosition::PositionFooter: return "footer";
    // PositionBody breaks out of the switch and a value outside the enum matches no case, so both
    // reach the final return.
    case SemanticLinkPosition::PositionBody: break;
  }
  return "body";
}

namespace {

// Reads j[key] into out when present and of a compatible type.
template <typename T>
void ReadKey(const nlohmann::ordered_json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  // if constexpr picks the kind test from T at compile time; any other T is treated as numeric, so
  // an int field also accepts a JSON number with a fraction, converted by get<T>.
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) out = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->template get<bool>();
  } else {
    if (it->is_number()) out = it->template get<T>();
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ExtractedLink& link) {
  j = nlohmann::ordered_json::object();
  j["raw_url"] = link.RawURL;
  j["anchor_text"] = link.AnchorText;
  j["rel"] = link.Rel;
  // Written as the integer value, which from_json below reads back and range-checks.
  j["position"] = static_cast<int>(link.Position);
}

void from_json(const nlohmann::ordered_json& j, ExtractedLink& link) {
  if (!j.is_object()) return;
  ReadKey(j, "raw_url", link.RawURL);
  ReadKey(j, "anchor_text", link.AnchorText);
  ReadKey(j, "rel", link.Rel);
  int position = 0;
  ReadKey(j, "position", position);
  // Values 0 to 5 match the enumerators; a missing, non-numeric or out-of-range position such as 9
  // becomes PositionBody.
  link.Position = position >= 0 && position <= 5 ? static_cast<SemanticLinkPosition>(position)
                                                 : SemanticLinkPosition::PositionBody;
}

void to_json(nlohmann::ordered_json& j, const ExtractedPageData& p) {
  j = nlohmann::ordered_json::object();
  j["title"] = p.Title;
  j["title_count"] = p.TitleCount;
  j["title_pixel_width"] = p.TitlePixelWidth;
  j["meta_description"] = p.MetaDescription;
  j["meta_desc_count"] = p.MetaDescCount;
  j["desc_pixel_width"] = p.DescPixelWidth;
  j["robots_directives"] = p.RobotsDirectives;
  j["canonical"] = p.Canonical;
  j["canonical_count"] = p.CanonicalCount;
  j["h1"] = p.H1;
  j["h1_count"] = p.H1Count;
  j["h2"] = p.H2;
  j["h2_count"] = p.H2Count;
  j["h3"] = p.H3;
  j["h3_count"] = p.H3Count;
  j["html_lang"] = p.HTMLLang;
  j["og_title"] = p.OGTitle;
  j["og_description"] = p.OGDescription;
  j["og_image"] = p.OGImage;
  j["twitter_card"] = p.TwitterCard;
  j["has_meta_refresh"] = p.HasMetaRefresh;
  j["image_count"] = p.ImageCount;
  j["image_alt_missing"] = p.ImageAltMissing;
  j["image_alt_too_long"] = p.ImageAltTooLong;
  j["generic_anchors"] = p.GenericAnchors;
  j["visible_word_count"] = p.VisibleWordCount;
  // When the key is left out, reading keeps whatever VisibleText the target already held.
  if (!p.VisibleText.empty()) j["visible_text"] = p.VisibleText;
  j["content_hash"] = p.ContentHash;
  j["simhash"] = p.SimHash;
  nlohmann::ordered_json links = nlohmann::ordered_json::array();
  for (const ExtractedLink& link : p.Links) links.push_back(link);
  j["links"] = std::move(links);
}

void from_json(const nlohmann::ordered_json& j, ExtractedPageData& p) {
  if (!j.is_object()) return;
  ReadKey(j, "title", p.Title);
  ReadKey(j, "title_count", p.TitleCount);
  ReadKey(j, "title_pixel_width", p.TitlePixelWidth);
  ReadKey(j, "meta_description", p.MetaDescription);
  ReadKey(j, "meta_desc_count", p.MetaDescCount);
  ReadKey(j, "desc_pixel_width", p.DescPixelWidth);
  ReadKey(j, "robots_directives", p.RobotsDirectives);
  ReadKey(j, "canonical", p.Canonical);
  ReadKey(j, "canonical_count", p.CanonicalCount);
  ReadKey(j, "h1", p.H1);
  ReadKey(j, "h1_count", p.H1Count);
  ReadKey(j, "h2", p.H2);
  ReadKey(j, "h2_count", p.H2Count);
  ReadKey(j, "h3", p.H3);
  ReadKey(j, "h3_count", p.H3Count);
  ReadKey(j, "html_lang", p.HTMLLang);
  ReadKey(j, "og_title", p.OGTitle);
  ReadKey(j, "og_description", p.OGDescription);
  ReadKey(j, "og_image", p.OGImage);
  ReadKey(j, "twitter_card", p.TwitterCard);
  ReadKey(j, "has_meta_refresh", p.HasMetaRefresh);
  ReadKey(j, "image_count", p.ImageCount);
  ReadKey(j, "image_alt_missing", p.ImageAltMissing);
  ReadKey(j, "image_alt_too_long", p.ImageAltTooLong);
  ReadKey(j, "generic_anchors", p.GenericAnchors);
  ReadKey(j, "visible_word_count", p.VisibleWordCount);
  ReadKey(j, "visible_text", p.VisibleText);
  ReadKey(j, "content_hash", p.ContentHash);
  ReadKey(j, "simhash", p.SimHash);
  // Clearing means a read never appends to existing links; JSONLDBlocks has no key and is left as
  // it was.
  p.Links.clear();
  auto it = j.find("links");
  if (it != j.end() && it->is_array()) {
    // get default-constructs each link before from_json fills it, so a non-object item adds a link
    // with default fields.
    for (const auto& item : *it) p.Links.push_back(item.get<ExtractedLink>());
  }
}

}  // namespace vantrel::parser
