/*
 * Compares a page's server HTML with its HTML after client scripts ran: both are parsed with
 * ExtractPage, then the title, canonical, first heading and meta description are recorded before
 * and after, each with a changed flag. Links are split into those only the hydrated page has and
 * those only the server page has. Findings are raised for a rewritten canonical or title and for
 * injected or removed links, and ToJson writes the resulting diff.
 */
#include "audit/dom_diff.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

#include "audit/findings.h"
#include "audit/text.h"
#include "core/strings.h"
#include "parser/extract_page.h"

namespace vantrel::audit {
namespace {

// The trimmed values are compared with EqualFold, so a difference only in surrounding white space
// never counts as a change.
bool Changed(std::string_view before, std::string_view after) {
  return !EqualFold(core::TrimSpace(before), core::TrimSpace(after));
}

// Links match by trimmed, lowercased raw URL, so "/About " and "/about" count as one link.
std::string LinkKey(const parser::ExtractedLink& link) { return ToLower(core::TrimSpace(link.RawURL)); }

core::Json LinkList(const std::vector<parser::ExtractedLink>& links) {
  // An empty list is written as null, not an empty array.
  return links.empty() ? core::Json() : core::Json(links);
}

}  // namespace

core::Json ToJson(const DOMDiff& d) {
  core::Json j = core::Json::object();
  j["page_url"] = d.PageURL;
  j["title_changed"] = d.TitleChanged;
  j["static_title"] = d.StaticTitle;
  j["hydrated_title"] = d.HydratedTitle;
  j["canonical_changed"] = d.CanonicalChanged;
  j["static_canonical"] = d.StaticCanonical;
  j["hydrated_canonical"] = d.HydratedCanonical;
  j["h1_changed"] = d.H1Changed;
  j["static_h1"] = d.StaticH1;
  j["hydrated_h1"] = d.HydratedH1;
  j["description_changed"] = d.DescriptionChanged;
  j["static_description"] = d.StaticDescription;
  j["hydrated_description"] = d.HydratedDescription;
  j["injected_links"] = LinkList(d.InjectedLinks);
  j["suppressed_links"] = LinkList(d.SuppressedLinks);
  return j;
}

core::Result<DOMComparison> CompareDOM(std::string_view static_html, std::string_view hydrated_html,
                                       std::string_view page_url, std::string_view crawl_id) {
  auto before = parser::ExtractPage(static_html);
  // The static page is parsed first, so when both fail only its error is returned.
  if (!before) return core::Fail(core::Wrap("parse static HTML", before.error()));
  auto after = parser::ExtractPage(hydrated_html);
  if (!after) return core::Fail(core::Wrap("parse hydrated HTML", after.error()));
  return CompareExtractedDOM(*before, *after, page_url, crawl_id);
}

DOMComparison CompareExtractedDOM(const parser::ExtractedPageData& before, const parser::ExtractedPageData& after,
                                  std::string_view page_url, std::string_view crawl_id) {
  FindingList findings(crawl_id, page_url);
  DOMComparison result;
  DOMDiff& d = result.Diff;
  d.PageURL = page_url;
  d.StaticTitle = before.Title;
  d.HydratedTitle = after.Title;
  d.TitleChanged = Changed(d.StaticTitle, d.HydratedTitle);
  d.StaticCanonical = before.Canonical;
  d.HydratedCanonical = after.Canonical;
  d.CanonicalChanged = Changed(d.StaticCanonical, d.HydratedCanonical);
  d.StaticH1 = before.H1;
  d.HydratedH1 = after.H1;
  d.H1Changed = Changed(d.StaticH1, d.HydratedH1);
  d.StaticDescription = before.MetaDescription;
  d.HydratedDescription = after.MetaDescription;
  d.DescriptionChanged = Changed(d.StaticDescription, d.HydratedDescription);

  std::unordered_set<std::string> static_keys;
  // Example: server links /a and /B with hydrated links /b and /c give the static keys {/a, /b};
  // /c is injected and /a suppressed. A link repeated on one side only is listed once per
  // occurrence.
  for (const auto& link : before.Links) static_keys.insert(LinkKey(link));
  std::unordered_set<std::string> hydrated_keys;
  for (const auto& link : after.Links) {
    std::string key = LinkKey(link);
    if (!static_keys.contains(key)) d.InjectedLinks.push_back(link);
    hydrated_keys.insert(std::move(key));
  }
  for (const auto& link : before.Links) {
    if (!hydrated_keys.contains(LinkKey(link))) d.SuppressedLinks.push_back(link);
  }

  namespace cat = db::IssueCategory;
  namespace sev = db::IssueSeverity;
  // A canonical the scripts removed is recorded in the diff but is not
  // reported as a rewrite.
  if (d.CanonicalChanged && !core::TrimSpace(d.HydratedCanonical).empty()) {
    findings.Add(cat::kCanonicals, sev::kWarning, "JS_MUTATED_CANONICAL", "Canonical Tag Modified by Client JavaScript",
                 fmt::format("Server: '{}' -> Hydrated: '{}'", d.StaticCanonical, d.HydratedCanonical));
  }
  // H1 and description changes stay in the diff only; no finding is raised for them.
  if (d.TitleChanged) {
    findings.Add(cat::kMetadata, sev::kInfo, "JS_MUTATED_TITLE", "Page Title Modified by Client JavaScript",
                 fmt::format("Server: '{}' -> Hydrated: '{}'", d.StaticTitle, d.HydratedTitle));
  }
  if (!d.InjectedLinks.empty()) {
    findings.Add(cat::kLinks, sev::kInfo, "JS_INJECTED_LINKS", "Client JavaScript Injected Navigation Hyperlinks",
                 fmt::format("{} links are visible only after JavaScript DOM hydration", d.InjectedLinks.size()));
  }
  if (!d.SuppressedLinks.empty()) {
    findings.Add(cat::kLinks, sev::kWarning, "JS_SUPPRESSED_LINKS",
                 "Client JavaScript Removed Static Links During Hydration",
                 fmt::format("{} links present in raw server HTML were destroyed by client hydration",
                             d.SuppressedLinks.size()));
  }
  // Findings come out in the order checked: canonical, title, injected links, suppressed links.
  result.Issues = findings.Take();
  return result;
}

}  // namespace vantrel::audit
