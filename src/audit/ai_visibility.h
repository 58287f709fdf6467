// The AI visibility probe: would AI answer engines name this site's brand
// when users ask about its market? It derives a brand and a market category
// from a crawl, writes five buyer-style questions, and either asks a chat
// model through a chat-completions gateway (live mode, when an API key is
// given) or estimates citation readiness from the crawl itself (simulated
// mode, deterministic).
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/json.h"
#include "db/records.h"

namespace vantrel::audit {

// Settings of one run, supplied by the caller. APIKey is a secret: it is
// sent only to the gateway's own origin (scheme, host and port) and never
// logged, stored, or written into a report or an error text. Competitor
// plays no part in the probe.
struct AIVisibilityProbeConfig {
  std::string APIKey;
  std::string BaseURL;  // the gateway's base address; the default gateway when empty
  std::string ModelName;
  std::string BrandName;
  std::string Category;
  std::string Competitor;
};

struct AIPromptResult {
  std::string Prompt;
  bool BrandMentioned = false;
  int MentionRank = 0;  // 1, 2 or 3 by how early the brand is named; 0 when not
  std::vector<std::string> CompetitorsCited;
  std::vector<std::string> CitationURLs;
  std::string SummarySnippet;
  std::string Sentiment;  // "positive" when mentioned, else "not_mentioned"
  bool IsSimulated = false;
};

struct AIVisibilityReport {
  std::string Domain;
  std::string BrandName;
  std::string Category;
  double OverallAIVisibility = 0;  // 0 to 100
  double MentionRatePct = 0;
  bool IsLiveGatewayProbe = false;
  std::string ModelUsed;
  std::vector<std::string> GeneratedPrompts;
  std::vector<AIPromptResult> PromptResults;           // "null" in JSON when empty
  std::map<std::string, double> CompetitorShareOfVoice;  // empty in live mode
  std::vector<std::string> CitedSources;
  std::vector<std::string> ContentGaps;
  std::vector<std::string> RecommendedActions;
};

core::Json ToJson(const AIPromptResult& r);
core::Json ToJson(const AIVisibilityReport& r);

inline constexpr std::string_view kDefaultLiveModel = "gpt-4o";
inline constexpr std::string_view kSimulatorModel = "Vantrel Zero-Key Citation Readiness Simulator (Vercel-Ready)";

struct AIVisibilityProbeOptions {
  // Gateway base address used when the settings give none.
  std::string default_gateway_base = "https://api.openai.com/v1";
  std::chrono::milliseconds timeout{25'000};  // per gateway request
  int max_redirects = 9;
  size_t max_body_bytes = 4 * 1024 * 1024;  // of a gateway answer
};

// Runs the probe for the crawl of site_url (its seed URL) with all its
// nodes and its first issues (highest impact first). Live mode when
// settings.APIKey is not empty: five requests at once, one per question;
// a request that fails, answers another status than 200, or answers
// without a readable first choice gives no result for its question.
// Redirects are followed up to options.max_redirects, carrying the key only
// while they stay on the gateway's origin. Never fails; returns when every
// request has ended (each bounded by options.timeout and ctx).
AIVisibilityReport RunAIVisibilityProbe(const core::Context& ctx, const AIVisibilityProbeConfig& settings,
                                        std::string_view site_url, const std::vector<db::CrawlNode>& nodes,
                                        const std::vector<db::AuditIssue>& issues,
                                        const AIVisibilityProbeOptions& options = {});

}  // namespace vantrel::audit
