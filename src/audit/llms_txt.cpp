/*
 * Serialises llms.txt reports to JSON and parses llms.txt text. ParseLLMsTxt walks the text line
 * by line and keeps one open section. close_section moves that section into the report when a "##
 * " heading arrives or the text ends. LinkPattern and UnescapeLinkText turn a link line into a
 * title, a target and a note.
 */
#include "audit/llms_txt.h"

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include <cctype>

#include "core/strings.h"

namespace vantrel::audit {

core::Json ToJson(const LLMsTxtLink& link) {
  core::Json j = core::Json::object();
  j["title"] = link.Title;
  j["url"] = link.URL;
  // Optional keys are left out rather than written empty or as 0.
  if (!link.Description.empty()) j["description"] = link.Description;
  if (link.StatusCode != 0) j["status_code"] = link.StatusCode;
  j["is_broken"] = link.IsBroken;
  return j;
}

core::Json ToJson(const LLMsTxtSection& section) {
  core::Json links = core::Json::array();
  for (const auto& link : section.Links) links.push_back(ToJson(link));
  core::Json j = core::Json::object();
  j["name"] = section.Name;
  j["links"] = std::move(links);
  return j;
}

core::Json ToJson(const LLMsTxtReport& r) {
  core::Json sections = core::Json::array();
  for (const auto& s : r.Sections) sections.push_back(ToJson(s));
  core::Json issues = core::Json::array();
  for (const auto& i : r.DetectedIssues) issues.push_back(db::ToJson(i));
  core::Json j = core::Json::object();
  j["base_url"] = r.BaseURL;
  j["found"] = r.Found;
  j["location"] = r.Location;
  j["has_full_version"] = r.HasFullVersion;
  if (!r.FullLocation.empty()) j["full_location"] = r.FullLocation;
  j["title"] = r.Title;
  j["summary"] = r.Summary;
  j["sections"] = std::move(sections);
  j["total_links"] = r.TotalLinks;
  j["broken_links"] = r.BrokenLinks;
  j["lint_errors"] = r.LintErrors.empty() ? core::Json::array() : core::Json(r.LintErrors);
  j["detected_issues"] = std::move(issues);
  return j;
}

namespace {

// A Markdown link: [text](target), optionally followed by ": note". The
// text may hold backslash-escaped characters ("\]").
const re2::RE2& LinkPattern() {
  // Groups are the link text (one or more characters, escapes allowed), the target up to the first
  // ")", and the note after ":". For example, "- [Guide](/docs): Start here" gives "Guide",
  // "/docs" and "Start here"; a partial match lets list markers precede the link.
  static const re2::RE2 pattern(R"(\[((?:[^\]\\]|\\.)+)\]\(([^)]+)\)(?::\s*(.*))?)");
  return pattern;
}

std::string UnescapeLinkText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // As in Markdown, only ASCII punctuation can be escaped.
    if (text[i] == '\\' && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1])) != 0) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

void ParseLLMsTxt(std::string_view text, std::string_view base_url, LLMsTxtReport& report) {
  bool in_section = false;
  LLMsTxtSection current;
  auto close_section = [&] {
    // Only an open section is pushed, so no empty "General" section is ever made; a "## " section
    // without links is still kept.
    if (in_section) report.Sections.push_back(std::move(current));
    current = LLMsTxtSection{};
    in_section = false;
  };

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Goes past the newline; for a last line without one, pos becomes size + 1 and the loop ends.
    pos = end + 1;
    // Later lines are dropped, but the section still open is closed after the loop.
    if (raw.size() > kMaxLLMsTxtLine) break;

    std::string_view line = core::TrimSpace(raw);
    if (line.empty()) continue;

    // Only the first "# " line is the title; later ones fall through and are read as link lines.
    if (line.starts_with("# ") && report.Title.empty()) {
      report.Title = core::TrimSpace(line.substr(2));
      continue;
    }
    if (line.starts_with(">") && report.Summary.empty()) {
      report.Summary = core::TrimSpace(line.substr(1));
      continue;
    }
    if (line.starts_with("## ")) {
      close_section();
      current.Name = core::TrimSpace(line.substr(3));
      in_section = true;
      continue;
    }

    std::string title, target, note;
    if (!re2::RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), LinkPattern(), &title, &target, &note)) {
      continue;
    }
    LLMsTxtLink link;
    link.Title = UnescapeLinkText(title);
    link.URL = target.starts_with('/') ? std::string(base_url) + target : std::move(target);
    link.Description = core::TrimSpace(note);
    ++report.TotalLinks;
    // Links before any heading open a "General" section, which the next "## " heading closes.
    if (!in_section) {
      current.Name = "General";
      in_section = true;
    }
    current.Links.push_back(std::move(link));
  }
  close_section();
}

}  // namespace vantrel::audit
