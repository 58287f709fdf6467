// The LLM fix pack: a crawl's defects as a work list an AI coding assistant
// can carry out in the site's source repository (BuildLLMFixPack), and the
// same pack as one Markdown prompt ending with its own JSON
// (FormatLLMFixPrompt).
//
// Page text (anchors, URLs, messages) reaches the prompt only escaped
// (core/markdown.h): running text through MarkdownInline, code spans
// through MarkdownCode, fenced blocks behind a MarkdownFence.
//
// All functions are pure and safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/scorecard.h"
#include "core/json.h"
#include "db/records.h"

namespace vantrel::exports {

struct LLMFixTask {
  std::string TaskID;      // "FIX-001", numbered in creation order
  std::string Priority;    // "P0_CRITICAL", "P1_HIGH" or "P2_MEDIUM"
  double ImpactScore = 0;
  std::string TargetLayer;
  std::string RuleID;
  std::string RoutePattern;
  int AffectedURLCount = 0;  // every affected page (each once)
  // The affected pages, the first kFixTaskURLs of them; absent (null) for
  // kinds that set none.
  std::optional<std::vector<std::string>> SampleURLs;
  std::string DOMLocation;                             // left out of the JSON when empty
  std::vector<std::string> GrepSearchHints;
  std::string CurrentState;
  std::string ExpectedFix;
  std::string CodeSnippet;  // left out of the JSON when empty
};

struct LLMFixPack {
  std::string CrawlID;  // the scorecard's, "crawl-active" without one
  std::string SeedURL;
  double OverallScore = 0;    // the scorecard's, 80 without one
  double ProjectedScore = 0;  // min(98.5, overall + 15), one decimal
  std::string SystemPrompt;
  std::vector<LLMFixTask> Tasks;
  std::string GeneratedLLMsTxt;  // left out of the JSON when empty
  std::vector<std::string> VerificationCmds;
};

core::Json ToJson(const LLMFixTask& t);
core::Json ToJson(const LLMFixPack& p);

// Pages a task lists at most; its affected_url_count is the total.
inline constexpr size_t kFixTaskURLs = 25;

// One task per problem, in four kinds: each broken internal link target
// (with every container and anchor text that links to it and the pages that
// do); one task for multi-hop redirect chains (with the Next.js redirect
// module); each metadata or canonical rule (with the site sections it
// occurs in: route pattern "/*" when there are several); and the llms.txt
// task, always present. Sorted by priority, then impact, highest first
// (creation order among equals). scorecard may be null. Never fails.
LLMFixPack BuildLLMFixPack(const analysis::SiteScorecard* scorecard, const std::vector<db::CrawlNode>& nodes,
                           const std::vector<db::CrawlEdge>& edges, const std::vector<db::AuditIssue>& issues,
                           std::string_view seed_url);

// The pack as a Markdown prompt: header, instructions, one section per
// task, the verification commands and the pack's JSON (two-space indent,
// <, > and & escaped).
std::string FormatLLMFixPrompt(const LLMFixPack& pack);

// "/" + first path segment + "/*" ("/blog/*"), or "/* (Root)" when the URL
// does not parse, its path is empty or "/", or its first segment is empty.
std::string extractPrefix(std::string_view url);

// The metadata requirement for a rule ID (matched on its lower-cased text:
// "title", "h1", "desc", "canonical", else a general line).
std::string metadataSpec(std::string_view rule_id);

}  // namespace vantrel::exports
