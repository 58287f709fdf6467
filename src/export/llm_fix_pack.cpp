// The LLM fix pack and its Markdown prompt.
#include "export/llm_fix_pack.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "audit/llms_txt.h"
#include "core/markdown.h"
#include "core/strings.h"
#include "core/url.h"
#include "export/remediation.h"

namespace vantrel::exports {

namespace {

// Used as the pack's SystemPrompt, both in the JSON and under the prompt's instructions heading.
// It names the JSON keys grep_search_hints, expected_fix, code_snippet and verification_cmds, so
// renaming any of those keys in ToJson leaves this text naming fields the JSON no longer has.
constexpr const char* kSystemPrompt =
    "You are an expert full-stack engineer and technical SEO specialist.\n"
    "Your goal is to apply targeted code fixes to this repository based on the structured Vantrel LLMFixPack.\n"
    "Follow this systematic workflow:\n"
    "1. For each task, use 'grep' or 'ripgrep' with the provided 'grep_search_hints' to find the exact file and "
    "component in the codebase.\n"
    "2. Apply the 'expected_fix' or paste the 'code_snippet'.\n"
    "3. Maintain existing formatting and clean architecture.\n"
    "4. Run the provided 'verification_cmds' to confirm the defect is resolved.";

// extractPrefix returns this for the site root and for URLs that don't parse. The metadata
// grouping compares prefixes against it by value to keep root out of the search hints.
constexpr const char* kRootPrefix = "/* (Root)";
// Route pattern of a metadata task whose pages span more than one site section.
constexpr const char* kSitewidePrefix = "/*";
// Hints a task names at most: anchor texts of a broken link, site sections
// of a metadata rule.
constexpr size_t kTaskAnchorHints = 5;
constexpr size_t kTaskSectionHints = 5;

// Texts in the order first seen, each once.
struct Distinct {
  // items keeps first-seen order and seen only tests membership, so each distinct text is stored
  // twice.
  std::vector<std::string> items;
  std::unordered_set<std::string> seen;
  void Add(std::string_view text) {
    // emplace reports whether the text was new, and only then is it appended; a second "nav"
    // leaves items unchanged.
    if (seen.emplace(text).second) items.emplace_back(text);
  }
};

// Link containers by stored position: 1 header, 2 nav, 3 main, 4 aside,
// 5 footer, anything else body.
std::string_view ContainerOf(int64_t position) {
  // Any position outside 1..5, including 0 or a negative one, falls to "body", so an unknown
  // container still yields a DOM location.
  switch (position) {
    case 1: return "header";
    case 2: return "nav";
    case 3: return "main";
    case 4: return "aside";
    case 5: return "footer";
    default: return "body";
  }
}

// Only "critical" and "warning" are mapped; any other severity, an empty one included, becomes
// medium.
std::string PriorityOf(std::string_view severity) {
  if (severity == "critical") return "P0_CRITICAL";
  if (severity == "warning") return "P1_HIGH";
  return "P2_MEDIUM";
}

// Sort key used by BuildLLMFixPack, lowest first. An unknown priority gets 3 and sorts after the
// three known ones.
int PriorityRank(std::string_view priority) {
  if (priority == "P0_CRITICAL") return 0;
  if (priority == "P1_HIGH") return 1;
  if (priority == "P2_MEDIUM") return 2;
  return 3;
}

// Copies at most kFixTaskURLs from the front: with 40 linking pages the sample holds the first 25
// in first-seen order, while the task's count stays 40.
std::vector<std::string> FirstURLs(const std::vector<std::string>& urls) {
  return {urls.begin(), urls.begin() + static_cast<std::ptrdiff_t>(std::min(urls.size(), kFixTaskURLs))};
}

// Text a shell reads as one plain word: left as it is when every byte is
// harmless, otherwise single-quoted.
std::string ShellWord(std::string_view s) {
  // Starts false for an empty string so it is quoted to '' instead of vanishing from the command
  // line.
  bool plain = !s.empty();
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Only letters, digits and the listed punctuation pass. One space, quote, '?', '&' or '$'
    // sends the whole word to quoting.
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    std::string_view(":/._~%-=,+@").find(ch) != std::string_view::npos;
    if (!ok) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(s);
  // Inside single quotes the shell expands nothing, so only the quote itself needs handling: it
  // closes the quote, adds an escaped quote and reopens, turning it's into 'it'\''s'.
  std::string out = "'";
  for (char ch : s) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  out += '\'';
  return out;
}

std::string CodeSpans(const std::vector<std::string>& items) {
  // An empty list still prints a literal pair of backticks, so the line never ends blank after its
  // label.
  if (items.empty()) return "``";
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    // MarkdownCode escapes each item for an inline span, so a backtick inside a URL or anchor
    // cannot end the span early.
    out += core::MarkdownCode(items[i], core::MarkdownPlace::kLine);
  }
  return out;
}

void AppendFenced(std::string& out, std::string_view info, std::string_view body) {
  // The fence is chosen from the body itself, which is why the body must be complete before the
  // opening fence is written.
  const std::string fence = core::MarkdownFence(body);
  out += fence;
  out += info;
  out += '\n';
  out += body;
  // Keeps the closing fence on its own line. An empty body gives the opening fence line followed
  // directly by the closing one.
  if (!body.empty() && body.back() != '\n') out += '\n';
  out += fence;
  out += '\n';
}

}  // namespace

std::string extractPrefix(std::string_view url) {
  auto parsed = core::ParseURL(url);
  if (!parsed || parsed->path.empty() || parsed->path == "/") return kRootPrefix;
  std::string_view path = parsed->path;
  if (path.starts_with('/')) path.remove_prefix(1);
  // For a one-segment path, find returns npos and substr keeps the whole rest, so "/about" gives
  // "about".
  const std::string_view segment = path.substr(0, path.find('/'));
  // A path such as "//x" leaves an empty first segment once its leading slash is dropped, and that
  // counts as root.
  if (segment.empty()) return kRootPrefix;
  return "/" + std::string(segment) + "/*";
}

std::string metadataSpec(std::string_view rule_id) {
  // Lower-casing lets "Meta_Description" match "desc". The checks run in order, so an ID
  // containing both "title" and "desc" gets the title requirement.
  const std::string id = core::ToLowerASCII(rule_id);
  if (id.find("title") != std::string::npos) return "Must be 30\u201360 characters (<= 580px width) with unique page title";
  if (id.find("h1") != std::string::npos) return "Must contain exactly one <h1> matching primary page topic";
  if (id.find("desc") != std::string::npos) {
    return "Must be 70\u2013155 characters (<= 990px width) describing page intent";
  }
  if (id.find("canonical") != std::string::npos) return "Must specify self-referencing absolute canonical URL";
  return "Follow standard technical SEO guidelines";
}

core::Json ToJson(const LLMFixTask& t) {
  core::Json j{{"task_id", t.TaskID},
               {"priority", t.Priority},
               {"impact_score", t.ImpactScore},
               {"target_layer", t.TargetLayer},
               {"rule_id", t.RuleID},
               {"route_pattern", t.RoutePattern},
               {"affected_url_count", t.AffectedURLCount}};
  // Null when the task kind sets no samples (the redirect and llms.txt tasks); otherwise an array,
  // even an empty one.
  j["sample_urls"] = t.SampleURLs ? core::Json(*t.SampleURLs) : core::Json(nullptr);
  if (!t.DOMLocation.empty()) j["dom_location"] = t.DOMLocation;
  j["grep_search_hints"] = core::Json(t.GrepSearchHints);
  j["current_state"] = t.CurrentState;
  j["expected_fix"] = t.ExpectedFix;
  if (!t.CodeSnippet.empty()) j["code_snippet"] = t.CodeSnippet;
  return j;
}

core::Json ToJson(const LLMFixPack& p) {
  core::Json tasks = core::Json::array();
  for (const auto& t : p.Tasks) tasks.push_back(ToJson(t));
  core::Json j{{"crawl_id", p.CrawlID},         {"seed_url", p.SeedURL},
               {"overall_score", p.OverallScore}, {"projected_score", p.ProjectedScore},
               {"system_prompt", p.SystemPrompt}, {"tasks", std::move(tasks)}};
  if (!p.GeneratedLLMsTxt.empty()) j["generated_llms_txt"] = p.GeneratedLLMsTxt;
  j["verification_cmds"] = core::Json(p.VerificationCmds);
  return j;
}

LLMFixPack BuildLLMFixPack(const analysis::SiteScorecard* scorecard, const std::vector<db::CrawlNode>& nodes,
                           const std::vector<db::CrawlEdge>& edges, const std::vector<db::AuditIssue>& issues,
                           std::string_view seed_url) {
  std::vector<LLMFixTask> tasks;
  // IDs come from the number of tasks built so far, so they follow creation order. The later sort
  // can then put, say, FIX-004 ahead of FIX-001.
  auto next_id = [&tasks] { return fmt::format("FIX-{:03d}", tasks.size() + 1); };

  // 1. Broken internal links: one task per broken target, however many
  // pages, containers and anchor texts link to it.
  {
    // Keys are views into the nodes' own strings, which outlive this map. When two nodes share a
    // URL, the first node's status is kept.
    std::unordered_map<std::string_view, int64_t> status;
    status.reserve(nodes.size());
    for (const auto& n : nodes) status.emplace(n.NormalizedURL, n.StatusCode);
    struct Group {
      std::string target;
      Distinct containers;
      Distinct anchors;
      Distinct sources;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> index;
    for (const auto& e : edges) {
      if (!e.IsInternal) continue;
      auto it = status.find(e.TargetURL);
      // Targets that were never crawled are skipped, as are statuses of 399 and below, so only
      // codes of 400 and up form a group.
      if (it == status.end() || it->second <= 399) continue;
      // Maps each target to its slot in groups, so groups stay in the order their targets first
      // appear among the edges.
      auto [pos, inserted] = index.try_emplace(e.TargetURL, groups.size());
      if (inserted) groups.push_back(Group{e.TargetURL, {}, {}, {}});
      Group& g = groups[pos->second];
      g.containers.Add(ContainerOf(e.Position));
      // Anchors are trimmed before de-duplication, so " Pricing " and "Pricing" count once. An
      // all-space anchor becomes empty and still counts as one text.
      g.anchors.Add(core::TrimSpace(e.AnchorText));
      g.sources.Add(e.SourceURL);
    }
    for (auto& g : groups) {
      LLMFixTask t;
      t.TaskID = next_id();
      t.Priority = "P1_HIGH";
      t.ImpactScore = 75;
      // A link is sent to the page template only when every link to the target sits inside main.
      // Any link from header, nav, aside, footer or body points at a shared component.
      const bool only_main = g.containers.items.size() == 1 && g.containers.items.front() == "main";
      t.TargetLayer = only_main ? "page_head_template" : "shared_nav_component";
      t.RuleID = "broken_internal_hyperlink";
      t.RoutePattern = "/* (Sitewide Component)";
      // Counts distinct linking pages, not edges: three links from one page to the same target
      // count once.
      t.AffectedURLCount = static_cast<int>(g.sources.items.size());
      t.SampleURLs = FirstURLs(g.sources.items);
      std::string elements;
      for (const std::string& c : g.containers.items) {
        if (!elements.empty()) elements += ", ";
        elements += fmt::format("<{}>", c);
      }
      t.DOMLocation = elements;
      t.GrepSearchHints.push_back(g.target);
      size_t anchor_hints = 0;
      for (const std::string& a : g.anchors.items) {
        // Empty anchors and the placeholder text make poor search strings. Once five hints are in,
        // later anchors are passed over.
        if (a.empty() || a == "[Empty Anchor]" || anchor_hints == kTaskAnchorHints) continue;
        t.GrepSearchHints.push_back(a);
        ++anchor_hints;
      }
      if (auto parsed = core::ParseURL(g.target); parsed && !parsed->path.empty()) {
        t.GrepSearchHints.push_back(parsed->path);
      }
      // With anchors "Pricing" and "" the count is 2, so the plural wording is used even though
      // one anchor is empty.
      if (g.anchors.items.size() == 1) {
        t.CurrentState =
            fmt::format("Links to {} with anchor '{}' which returns 4xx error", g.target, g.anchors.items.front());
      } else {
        t.CurrentState = fmt::format("Links to {} with {} different anchor texts which returns 4xx error", g.target,
                                     g.anchors.items.size());
      }
      t.ExpectedFix = fmt::format(
          "Search for the broken link in shared {} template/component and update the href to a valid route or "
          "remove it.",
          elements);
      tasks.push_back(std::move(t));
    }
  }

  // 2. Multi-hop redirect chains, one task with the flattened rules.
  {
    std::vector<FlattenedRedirect> chains;
    for (auto& r : FlattenRedirectChains(edges)) {
      // A single-hop redirect is already direct, so only chains of two or more hops are kept.
      if (r.HopCount > 1) chains.push_back(std::move(r));
    }
    if (!chains.empty()) {
      LLMFixTask t;
      t.TaskID = next_id();
      t.Priority = "P1_HIGH";
      t.ImpactScore = 70;
      t.TargetLayer = "routing_config";
      t.RuleID = "redirect_chain_flattening";
      t.RoutePattern = "/*";
      t.AffectedURLCount = static_cast<int>(chains.size());
      t.DOMLocation = "next.config.js / vercel.json / _redirects";
      t.GrepSearchHints = {"redirects", "next.config", "rewrite"};
      t.CurrentState =
          fmt::format("{} multi-hop redirect chains waste bot crawl budget and increase latency", chains.size());
      t.ExpectedFix = "Add flattened direct 301 redirect rules into your server configuration.";
      t.CodeSnippet = GenerateNextJSRedirects(chains);
      tasks.push_back(std::move(t));
    }
  }

  // 3. Metadata and canonical issues: one task per rule, with the site
  // sections it occurs in.
  {
    struct Group {
      // Points into issues, which this function only reads, so the pointer stays valid. The rule's
      // first issue supplies severity, impact and message for the whole group.
      const db::AuditIssue* first = nullptr;
      Distinct prefixes;
      Distinct urls;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> index;
    for (const auto& issue : issues) {
      if (issue.Category != "metadata" && issue.Category != "canonicals") continue;
      auto [pos, inserted] = index.try_emplace(issue.RuleID, groups.size());
      if (inserted) groups.push_back(Group{&issue, {}, {}});
      // Prefixes and URLs are de-duplicated per rule, so one page reported twice under a rule
      // counts once.
      groups[pos->second].prefixes.Add(extractPrefix(issue.URL));
      groups[pos->second].urls.Add(issue.URL);
    }
    for (auto& g : groups) {
      LLMFixTask t;
      t.TaskID = next_id();
      t.Priority = PriorityOf(g.first->Severity);
      t.ImpactScore = g.first->ImpactScore;
      t.TargetLayer = "page_head_template";
      t.RuleID = g.first->RuleID;
      t.RoutePattern = g.prefixes.items.size() == 1 ? g.prefixes.items.front() : std::string(kSitewidePrefix);
      t.AffectedURLCount = static_cast<int>(g.urls.items.size());
      t.SampleURLs = FirstURLs(g.urls.items);
      t.DOMLocation = "<head> / <h1>";
      t.GrepSearchHints = {"<title>", "<meta name=\"description\"", "<h1>"};
      size_t section_hints = 0;
      for (const std::string& prefix : g.prefixes.items) {
        // Root has no section name to search for. The cap of five works through continue, so any
        // remaining prefixes are simply passed over.
        if (prefix == kRootPrefix || section_hints == kTaskSectionHints) continue;
        std::string_view segment = prefix;
        if (segment.starts_with("/*")) segment.remove_prefix(2);
        if (segment.ends_with('*')) segment.remove_suffix(1);
        while (segment.starts_with('/')) segment.remove_prefix(1);
        while (segment.ends_with('/')) segment.remove_suffix(1);
        // A prefix that strips to nothing adds no hint and does not count towards the cap.
        if (segment.empty()) continue;
        t.GrepSearchHints.emplace_back(segment);
        ++section_hints;
      }
      t.CurrentState = g.first->Message;
      t.ExpectedFix = metadataSpec(g.first->RuleID);
      tasks.push_back(std::move(t));
    }
  }

  // 4. llms.txt, always.
  const std::string llms_txt = audit::GenerateLLMsTxt("", "", seed_url, nodes);
  {
    LLMFixTask t;
    t.TaskID = next_id();
    t.Priority = "P2_MEDIUM";
    t.ImpactScore = 55;
    t.TargetLayer = "public_static_asset";
    t.RuleID = "llms_txt_provisioning";
    t.RoutePattern = "/llms.txt";
    t.AffectedURLCount = 1;
    t.DOMLocation = "public/llms.txt";
    t.GrepSearchHints = {"robots.txt", "public/"};
    t.CurrentState = "Missing spec-compliant /llms.txt for AI search crawlers (GPTBot/ClaudeBot/Perplexity)";
    t.ExpectedFix = "Create public/llms.txt with the provided curated markdown directory.";
    // The same text is stored as GeneratedLLMsTxt, so it appears both as this task's payload and
    // at the top level of the JSON.
    t.CodeSnippet = llms_txt;
    tasks.push_back(std::move(t));
  }

  // Example: a P0 metadata task with impact 60 sorts before a P1 broken-link task with 75.
  // stable_sort keeps creation order among tasks with equal priority and impact.
  std::stable_sort(tasks.begin(), tasks.end(), [](const LLMFixTask& a, const LLMFixTask& b) {
    const int ra = PriorityRank(a.Priority), rb = PriorityRank(b.Priority);
    if (ra != rb) return ra < rb;
    return a.ImpactScore > b.ImpactScore;
  });

  LLMFixPack pack;
  // Without a scorecard the pack is still built, with a placeholder crawl ID and a base score of
  // 80.
  pack.CrawlID = scorecard ? scorecard->CrawlID : "crawl-active";
  pack.SeedURL = std::string(seed_url);
  pack.OverallScore = scorecard ? scorecard->OverallScore : 80;
  // Example: 72.34 + 15 = 87.34, rounded to 87.3. A score of 90 gives 105, which is capped at
  // 98.5.
  pack.ProjectedScore = core::RoundTo(std::min(98.5, pack.OverallScore + 15), 1);
  pack.SystemPrompt = kSystemPrompt;
  pack.Tasks = std::move(tasks);
  pack.GeneratedLLMsTxt = llms_txt;
  pack.VerificationCmds = {"git diff", "npm run build",
                           fmt::format("vantrel ci {} --fail-on-critical", ShellWord(seed_url))};
  return pack;
}

std::string FormatLLMFixPrompt(const LLMFixPack& pack) {
  std::string out;
  out += "# Vantrel Autonomous LLM Fix Pack\n\n";
  out += fmt::format("**Target Site:** {} | **Current Health:** `{:.1f} / 100` -> **Projected:** `{:.1f} / 100`\n\n",
                     core::MarkdownCode(pack.SeedURL, core::MarkdownPlace::kLine), pack.OverallScore, pack.ProjectedScore);
  out += "## Instructions for AI Coding Assistant (Cursor / Claude Code / Windsurf / Antigravity)\n\n";
  out += pack.SystemPrompt;
  out += "\n\n---\n\n";
  out += fmt::format("## Prioritized Action Items ({} Tasks)\n\n", pack.Tasks.size());
  for (const auto& t : pack.Tasks) {
    out += fmt::format("### [{}] {}: {}\n\n", t.Priority, t.TaskID, t.RuleID);
    out += fmt::format("- **Target Layer:** `{}` ({})\n", t.TargetLayer, t.DOMLocation);
    out += fmt::format("- **Route Pattern:** {} ({} affected URLs)\n", core::MarkdownCode(t.RoutePattern, core::MarkdownPlace::kLine),
                       t.AffectedURLCount);
    out += fmt::format("- **Search Hints (grep/ripgrep):** {}\n", CodeSpans(t.GrepSearchHints));
    // CurrentState can hold crawled text (anchors, URLs, issue messages), hence MarkdownInline.
    out += fmt::format("- **Current Defect:** {}\n", core::MarkdownInline(t.CurrentState));
    out += fmt::format("- **Required Fix:** {}\n", t.ExpectedFix);
    // Both null samples and an empty list leave this line out.
    if (t.SampleURLs && !t.SampleURLs->empty()) {
      out += fmt::format("- **Sample URLs:** {}\n", CodeSpans(*t.SampleURLs));
    }
    if (!t.CodeSnippet.empty()) {
      out += "\n**Code / Config Payload:**\n";
      AppendFenced(out, "", t.CodeSnippet);
    }
    out += '\n';
  }
  out += "## Verification Commands\n\n";
  std::string cmds;
  for (const auto& c : pack.VerificationCmds) {
    cmds += c;
    cmds += '\n';
  }
  // Every command ends in a newline, so the closing fence follows directly.
  AppendFenced(out, "bash", cmds);
  out += '\n';
  out += "## Structured Machine JSON Payload\n\n";
  out += "<details><summary>Click to expand raw LLMFixPack JSON</summary>\n\n";
  // escape_html escapes markup characters, so crawled text inside the JSON cannot form a tag that
  // closes the surrounding details element.
  AppendFenced(out, "json", core::DumpJSON(ToJson(pack), {.indent = 2, .escape_html = true}));
  out += "\n</details>\n";
  return out;
}

}  // namespace vantrel::exports
