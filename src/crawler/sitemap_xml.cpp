// Sitemap XML reading with pugixml. Elements are matched by local name, so
// documents with or without the sitemap namespace (or with a prefix) read
// the same. pugixml expands no entities beyond the predefined ones and
// fetches nothing, so a document cannot grow or reach out while parsing.
#include <pugixml.hpp>

#include <string_view>

#include "crawler/sitemap.h"

namespace vantrel::crawler {
namespace {

std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  if (size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

// The character data directly inside an element, text and CDATA alike.
std::string Text(const pugi::xml_node& node) {
  std::string out;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
  }
  return out;
}

core::Result<pugi::xml_node> LoadRoot(pugi::xml_document& doc, std::string_view xml, std::string_view root_name) {
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
  if (!parsed) return core::Fail(std::string("parse sitemap xml: ") + parsed.description());
  pugi::xml_node root = doc.document_element();
  if (LocalName(root) != root_name) {
    return core::Fail("parse sitemap xml: root element is <" + std::string(root.name()) + ">, not <" +
                      std::string(root_name) + ">");
  }
  return root;
}

// The "loc" of each child named item_name, in document order; the last
// "loc" wins when an entry has several.
template <typename Entry>
std::vector<Entry> Entries(const pugi::xml_node& root, std::string_view item_name) {
  std::vector<Entry> out;
  for (const pugi::xml_node& item : root.children()) {
    if (item.type() != pugi::node_element || LocalName(item) != item_name) continue;
    Entry& entry = out.emplace_back();
    for (const pugi::xml_node& field : item.children()) {
      if (field.type() == pugi::node_element && LocalName(field) == "loc") entry.Loc = Text(field);
    }
  }
  return out;
}

}  // namespace

core::Result<XMLSitemapIndex> ParseSitemapIndex(std::string_view xml) {
  pugi::xml_document doc;
  auto root = LoadRoot(doc, xml, "sitemapindex");
  if (!root) return core::Fail(root.error());
  return XMLSitemapIndex{Entries<XMLSitemap>(*root, "sitemap")};
}

core::Result<XMLURLSet> ParseURLSet(std::string_view xml) {
  pugi::xml_document doc;
  auto root = LoadRoot(doc, xml, "urlset");
  if (!root) return core::Fail(root.error());
  return XMLURLSet{Entries<XMLURL>(*root, "url")};
}

}  // namespace vantrel::crawler
