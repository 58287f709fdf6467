// Writes a fresh llms.txt from the stored nodes of a crawl.
#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

#include "audit/llms_txt.h"
#include "core/markdown.h"
#include "audit/text.h"
#include "core/strings.h"
#include "core/url.h"

namespace vantrel::audit {

using core::FlattenLine;
using core::MarkdownLinkTarget;
using core::MarkdownLinkText;

namespace {

// Section name given to the site root and to /index.html. GenerateLLMsTxt writes this section
// ahead of every other one.
constexpr std::string_view kOverview = "Overview";

// Section of a page by the first segment of its path.
std::string SectionFor(std::string_view first_segment) {
  // A fixed lookup from a lower-case path segment to a display section. Several segments share a
  // section: "posts", "blog" and "articles" all land in "Blog & Articles".
  struct Known {
    std::string_view segment;
    std::string_view section;
  };
  static constexpr Known kKnown[] = {
      {"api", "API Reference"},
      {"apis", "API Reference"},
      {"blog", "Blog & Articles"},
      {"posts", "Blog & Articles"},
      {"articles", "Blog & Articles"},
      {"docs", "Documentation"},
      {"documentation", "Documentation"},
      {"guides", "Guides"},
      {"tutorials", "Guides"},
      {"pricing", "Pricing"},
      {"product", "Products & Features"},
      {"products", "Products & Features"},
      {"features", "Products & Features"},
  };
  // Lower-casing first makes "API", "Api" and "api" hit the same entry.
  std::string segment = ToLower(first_segment);
  for (const auto& k : kKnown) {
    if (k.segment == segment) return std::string(k.section);
  }
  // An unlisted segment becomes its own section, lower-cased with only its first ASCII letter
  // capitalised: "TEAM" gives "Team".
  if (!segment.empty() && segment[0] >= 'a' && segment[0] <= 'z') segment[0] = static_cast<char>(segment[0] - 'a' + 'A');
  return segment;
}

// The section of a page path ("Overview" for the root and /index.html).
std::string SectionForPath(std::string_view escaped_path) {
  std::string path;
  // If unescaping fails, the raw escaped path is used, so a malformed path still gets a section.
  if (!core::Unescape(escaped_path, path, false)) path = escaped_path;
  std::string_view p = path;
  while (p.starts_with('/')) p.remove_prefix(1);
  while (p.ends_with('/')) p.remove_suffix(1);
  // For example, "/docs/setup/" trims to "docs/setup", and its first segment "docs" gives
  // "Documentation". Both "/" and "//index.html" give Overview.
  if (p.empty() || p == "index.html") return std::string(kOverview);
  return SectionFor(p.substr(0, p.find('/')));
}

// Finds the home page by exact string match of NormalizedURL against the base URL, the base URL
// without a trailing slash, and the base URL with one added. Returns the first match, or null when
// none matches.
const db::CrawlNode* FindHome(std::string_view base_url, const std::vector<db::CrawlNode>& nodes) {
  std::string_view without_slash = base_url;
  if (without_slash.ends_with('/')) without_slash.remove_suffix(1);
  const std::string with_slash = std::string(base_url) + "/";
  for (const auto& n : nodes) {
    if (n.NormalizedURL == base_url || n.NormalizedURL == without_slash || n.NormalizedURL == with_slash) return &n;
  }
  return nullptr;
}

// Returns the first non-empty text in argument order, or an empty view. The result points into the
// caller's strings, so they must outlive it.
std::string_view FirstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (auto t : texts) {
    if (!t.empty()) return t;
  }
  return {};
}

}  // namespace

std::string GenerateLLMsTxt(std::string_view site_name, std::string_view summary, std::string_view base_url,
                            const std::vector<db::CrawlNode>& nodes) {
  // An unparsable base URL leaves base_host empty. That later switches off the host filter, so
  // pages from every host are kept.
  auto base = core::ParseURL(base_url);
  const std::string base_host = base ? base->HostPort() : std::string();
  const db::CrawlNode* home = FindHome(base_url, nodes);

  std::string title(site_name);
  if (title.empty() && home != nullptr) {
    // The title falls back from site_name to the home page's trimmed title, then its H1, then the
    // base host, then fixed text.
    title = FirstNonEmpty({core::TrimSpace(home->Title), core::TrimSpace(home->H1)});
  }
  if (title.empty()) title = base_host;
  if (title.empty()) title = "Site Documentation";

  std::string description(summary);
  if (description.empty() && home != nullptr) description = core::TrimSpace(home->MetaDescription);
  if (description.empty()) description = fmt::format("Curated documentation and key pages for {}.", title);

  // Section name -> pages in node order; "Overview" is written first.
  std::map<std::string, std::vector<const db::CrawlNode*>> sections;
  for (const auto& n : nodes) {
    // A page enters a section only if it returned 200, is indexable, parses, and has the same host
    // and port as the base URL when one is known.
    if (n.StatusCode != 200 || !n.IsIndexable) continue;
    auto url = core::ParseURL(n.NormalizedURL);
    if (!url) continue;
    if (!base_host.empty() && url->HostPort() != base_host) continue;
    // std::map keeps section names sorted, so every section after Overview comes out in
    // alphabetical order.
    sections[SectionForPath(url->path)].push_back(&n);
  }
  // Holds pointers into sections. They stay valid because map elements never move and the map is
  // not changed after this point.
  std::vector<std::pair<const std::string*, std::vector<const db::CrawlNode*>*>> ordered;
  if (auto it = sections.find(std::string(kOverview)); it != sections.end()) ordered.emplace_back(&it->first, &it->second);
  for (auto& [name, pages] : sections) {
    if (name != kOverview) ordered.emplace_back(&name, &pages);
  }

  std::string out = fmt::format("# {}\n\n> {}\n\n", FlattenLine(title), FlattenLine(description));
  for (auto [name, pages] : ordered) {
    // Within a section, pages go by descending LinkScore. The stable sort keeps crawl node order
    // among equal scores.
    std::stable_sort(pages->begin(), pages->end(),
                     [](const db::CrawlNode* a, const db::CrawlNode* b) { return a->LinkScore > b->LinkScore; });
    out += fmt::format("## {}\n\n", FlattenLine(*name));
    for (const db::CrawlNode* page : *pages) {
      std::string_view text =
          FirstNonEmpty({core::TrimSpace(page->Title), core::TrimSpace(page->H1), page->NormalizedURL});
      out += fmt::format("- [{}]({})", MarkdownLinkText(text), MarkdownLinkTarget(page->NormalizedURL));
      std::string_view note = core::TrimSpace(page->MetaDescription);
      if (!note.empty()) out += fmt::format(": {}", FlattenLine(note));
      out += '\n';
    }
    out += '\n';
  }
  while (out.ends_with('\n')) out.pop_back();
  out += '\n';
  return out;
}

}  // namespace vantrel::audit
