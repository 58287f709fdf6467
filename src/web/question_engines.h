// The answers of the question diagnostics built from what each engine's
// checks found: verdict, metrics, evidence table and snippet. Pure: the
// checks themselves run in question_answer.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/scorecard.h"
#include "audit/ai_grounding.h"
#include "audit/llms_txt.h"
#include "core/json.h"
#include "db/records.h"
#include "service/ai_bot_check.h"
#include "service/redirect_check.h"
#include "service/seo_check.h"

namespace vantrel::web {

struct QuestionMetric {
  std::string label;
  std::string value;
  std::string status;  // "ok", "warn", "crit" or "neutral"
};

struct QuestionTableRow {
  std::string col1, col2, col3, col4;  // col4 left out of JSON when empty
  std::string status;                  // "ok", "warn" or "crit"
};

struct QuestionAnswerResponse {
  std::string slug;
  std::string target_url;
  std::string domain;
  std::string verdict_status;
  std::string verdict_badge;
  std::string verdict_headline;
  std::string verdict_summary;
  std::vector<QuestionMetric> metrics;
  std::vector<std::string> table_headers;
  std::vector<QuestionTableRow> table_rows;
  std::string code_title;
  std::string code_snippet;
  std::string report_url;
};

// Members in the record's order; the table, code and report members are
// left out when empty.
core::Json ToJson(const QuestionAnswerResponse& answer);

// Each engine fills the verdict and the rest into `a`, whose slug,
// target_url and domain are already set. `extra` is the trimmed second input.
void AnswerSEOCheck(QuestionAnswerResponse& a, const service::SinglePageSEOCheckReport& report,
                    std::string_view extra);
void AnswerBotParity(QuestionAnswerResponse& a, const std::vector<service::AIBotCheckResult>& bots,
                     const std::optional<audit::LLMsTxtReport>& llms);
void AnswerLLMsCheck(QuestionAnswerResponse& a, const audit::LLMsTxtReport& report, std::string_view extra);
void AnswerGroundingPack(QuestionAnswerResponse& a, const audit::AIGroundingPack& pack, size_t pages);
void AnswerRedirectTrace(QuestionAnswerResponse& a, const service::RedirectCheckReport& trace);
// `host` is the domain without "www."; `traces` the four variants in order.
void AnswerCanonicalVariants(QuestionAnswerResponse& a, std::string_view host,
                             const std::vector<std::string>& variants,
                             const std::vector<service::RedirectCheckReport>& traces);
struct CompetitorSide {
  std::string domain;
  const service::SinglePageSEOCheckReport* seo = nullptr;
  bool llms_found = false;
};
void AnswerCompetitor(QuestionAnswerResponse& a, const CompetitorSide& yours, const CompetitorSide& theirs);
void AnswerSiteCrawl(QuestionAnswerResponse& a, const db::CrawlSummary& summary,
                     const analysis::SiteScorecard& scorecard, double geo_score);

// The readiness score of an llms.txt report: 0 when not found, else 100
// less 15 per lint error and 20 per broken link, at least 20.
int LLMsReadinessScore(const audit::LLMsTxtReport& report);

}  // namespace vantrel::web
