/*
 * Turns the frontier's counts of URLs turned away by the site budget and the external-link budget
 * into sentences, and wraps those sentences in an info finding about the seed; both return nothing
 * when no budget left a URL out.
 */
#include "crawler/budget_note.h"

#include <fmt/format.h>

#include "core/time.h"

namespace vantrel::crawler {

namespace {
// Singular only for exactly one; the callers pass only counts above zero.
const char* Plural(int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }
}  // namespace

std::string BudgetNote(const FrontierConfig& cfg, const FrontierStats& stats) {
  std::string note;
  if (stats.SiteURLsLeftOut > 0) {
    note = fmt::format("The crawl stopped at its budget of {} site URLs: {} more site {} found and not crawled.",
                       cfg.MaxURLs, stats.SiteURLsLeftOut, Plural(stats.SiteURLsLeftOut, "URL was", "URLs were"));
  }
  if (stats.ExternalURLsLeftOut > 0) {
    // A MaxExternalURLs of zero means external checks use the MaxURLs figure: with MaxURLs 500 and
    // 3 left out the sentence reads "budget of 500: 3 more external links were not checked."
    const int budget = cfg.MaxExternalURLs == 0 ? cfg.MaxURLs : cfg.MaxExternalURLs;
    // Joins the two sentences with a space when both budgets were hit.
    if (!note.empty()) note += ' ';
    note += fmt::format("External link checks stopped at their budget of {}: {} more external {} not checked.", budget,
                        stats.ExternalURLsLeftOut, Plural(stats.ExternalURLsLeftOut, "link was", "links were"));
  }
  return note;
}

std::optional<db::AuditIssue> BudgetFinding(const CrawlerConfig& cfg, const FrontierStats& stats) {
  std::string note = BudgetNote(cfg.FrontierConfig, stats);
  // No finding when neither budget turned a URL away; CreatedAt is the time of this call.
  if (note.empty()) return std::nullopt;
  db::AuditIssue issue;
  issue.CrawlID = cfg.CrawlID;
  issue.URL = cfg.SeedURL;
  issue.Category = db::IssueCategory::kIndexability;
  issue.Severity = db::IssueSeverity::kInfo;
  issue.RuleID = db::kCrawlBudgetRule;
  issue.Message = "Crawl stopped at its URL budget";
  issue.Details = std::move(note);
  issue.CreatedAt = core::Time::Now();
  return issue;
}

}  // namespace vantrel::crawler
