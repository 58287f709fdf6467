/*
 * Turns the crawl database's records (nodes, links, audit issues, summaries, issue counts, facets,
 * issue groups and node metrics) into JSON objects with snake_case keys, one overload per record
 * type. Each overload copies its record's fields into keys of the same meaning. Timestamps become
 * RFC 3339 text with nanoseconds through FormatRFC3339Nano rather than numbers. Facet value lists
 * become arrays of value and count objects, and an absent sample URL list becomes null. The
 * functions share no state and may be called in any order.
 */
#include <nlohmann/json.hpp>

#include "db/records.h"

namespace vantrel::db {

core::Json ToJson(const CrawlNode& n) {
  // nlohmann builds an object from this braced list only because each element is a two-element
  // pair whose first element is a string; an entry without a string first element would turn the
  // whole result into an array of arrays.
  return core::Json{{"id", n.ID},
                    {"crawl_id", n.CrawlID},
                    {"url", n.URL},
                    {"normalized_url", n.NormalizedURL},
                    {"status_code", n.StatusCode},
                    {"status_text", n.StatusText},
                    {"content_type", n.ContentType},
                    {"title", n.Title},
                    {"title_count", n.TitleCount},
                    {"title_pixel_width", n.TitlePixelWidth},
                    {"meta_description", n.MetaDescription},
                    {"meta_desc_count", n.MetaDescCount},
                    {"desc_pixel_width", n.DescPixelWidth},
                    {"h1", n.H1},
                    {"h1_count", n.H1Count},
                    {"h2", n.H2},
                    {"h2_count", n.H2Count},
                    {"canonical", n.Canonical},
                    {"canonical_count", n.CanonicalCount},
                    {"robots_directives", n.RobotsDirectives},
                    {"visible_word_count", n.VisibleWordCount},
                    {"depth", n.Depth},
                    {"size_bytes", n.SizeBytes},
                    {"response_time_ms", n.ResponseTimeMs},
                    {"is_indexable", n.IsIndexable},
                    {"indexability_reason", n.IndexabilityReason},
                    {"content_hash", n.ContentHash},
                    {"sim_hash", n.SimHash},
                    {"link_score", n.LinkScore},
                    {"inlinks_count", n.InlinksCount},
                    {"outlinks_count", n.OutlinksCount},
                    {"created_at", n.CreatedAt.FormatRFC3339Nano()}};
}

core::Json ToJson(const CrawlEdge& e) {
  return core::Json{{"id", e.ID},
                    {"crawl_id", e.CrawlID},
                    {"source_url", e.SourceURL},
                    {"target_url", e.TargetURL},
                    {"source_hash", e.SourceHash},
                    {"target_hash", e.TargetHash},
                    {"anchor_text", e.AnchorText},
                    {"rel", e.Rel},
                    {"position", e.Position},
                    {"is_internal", e.IsInternal}};
}

core::Json ToJson(const AuditIssue& i) {
  return core::Json{{"id", i.ID},
                    {"crawl_id", i.CrawlID},
                    {"url", i.URL},
                    {"category", i.Category},
                    {"severity", i.Severity},
                    {"rule_id", i.RuleID},
                    {"message", i.Message},
                    {"details", i.Details},
                    {"impact_score", i.ImpactScore},
                    {"created_at", i.CreatedAt.FormatRFC3339Nano()}};
}

// duration_seconds is copied from the record, not computed from started_at and finished_at, so the
// JSON repeats whatever the record holds even if the three disagree.
core::Json ToJson(const CrawlSummary& s) {
  return core::Json{{"crawl_id", s.CrawlID},
                    {"seed_url", s.SeedURL},
                    {"total_urls", s.TotalURLs},
                    {"status_2xx_count", s.Status2xxCount},
                    {"status_3xx_count", s.Status3xxCount},
                    {"status_4xx_count", s.Status4xxCount},
                    {"status_5xx_count", s.Status5xxCount},
                    {"total_edges", s.TotalEdges},
                    {"internal_links", s.InternalLinks},
                    {"external_links", s.ExternalLinks},
                    {"indexable_count", s.IndexableCount},
                    {"avg_response_ms", s.AvgResponseMs},
                    {"total_size_bytes", s.TotalSizeBytes},
                    {"started_at", s.StartedAt.FormatRFC3339Nano()},
                    {"finished_at", s.FinishedAt.FormatRFC3339Nano()},
                    {"duration_seconds", s.DurationSeconds},
                    {"external_checks", s.ExternalChecks},
                    {"budget_note", s.BudgetNote},
                    {"end_state", s.EndState}};
}

// total_issues is copied as stored rather than summed from the three severity counts.
core::Json ToJson(const IssueStats& s) {
  return core::Json{{"critical_count", s.CriticalCount},
                    {"warning_count", s.WarningCount},
                    {"info_count", s.InfoCount},
                    {"total_issues", s.TotalIssues}};
}

core::Json ToJson(const NodeFacets& f) {
  auto counts = [](const std::vector<ValueCount>& values) {
    // Starting from an empty array makes an empty list serialise as [] instead of null; for
    // example, one entry with value "text/html" and count 12 gives
    // [{"value":"text/html","count":12}], in the vector's order.
    core::Json out = core::Json::array();
    for (const auto& v : values) out.push_back({{"value", v.Value}, {"count", v.Count}});
    return out;
  };
  return core::Json{{"content_types", counts(f.ContentTypes)},
                    {"indexability_reasons", counts(f.IndexabilityReasons)},
                    {"internal", f.Internal},
                    {"external", f.External}};
}

core::Json ToJson(const IssueGroup& g) {
  // When SampleURLs holds nothing the key is still written, as null, so an absent list stays
  // distinct from an empty one, which becomes [].
  core::Json samples = nullptr;
  if (g.SampleURLs) samples = *g.SampleURLs;
  return core::Json{{"rule_id", g.RuleID},   {"category", g.Category}, {"severity", g.Severity},
                    {"message", g.Message},  {"details", g.Details},   {"count", g.Count},
                    {"max_impact", g.MaxImpact}, {"total_impact", g.TotalImpact}, {"sample_urls", samples}};
}

// These keys have the same names as in the full node JSON, so a consumer can read either shape
// with the same field names.
core::Json ToJson(const NodeMetrics& m) {
  return core::Json{{"link_score", m.LinkScore}, {"inlinks_count", m.InlinksCount}, {"outlinks_count", m.OutlinksCount}};
}

}  // namespace vantrel::db
