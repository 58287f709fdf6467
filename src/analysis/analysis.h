// Analysis: what other subsystems may use. Pure computations over one
// crawl's stored records; nothing here reads the store or keeps state.
//
// - ComputePageRank, NodeResult, GraphSummary, ToNodeMetrics (pagerank.h):
//   weighted link authority and the 0..100 link score of every page.
// - RecommendInternalLinks, LinkSimulationReport (link_simulator.h): which
//   pages should link to a page and what its score would gain.
// - TriageIssues, PrioritizedTriage (triage.h): impact scores and buckets.
// - AnalyzeCrawlBudget, CrawlBudgetReport (crawl_budget.h): crawl waste and
//   parameter traps.
// - ComputeSiteScorecard, SiteScorecard (scorecard.h): six weighted health
//   dimensions, overall grade, build gate and quickest wins.
// - MapMigrationRedirects, MigrationMapResult and the rule file generators
//   (migration_mapper.h): old URLs to new ones for a site migration.
// - CompareCrawls, CrawlComparisonReport (compare_crawls.h): what changed URL
//   by URL between a baseline and a later crawl.
// - EvaluateFeedbackLoop, FeedbackLoopReport (feedback_loop.h): which of the
//   baseline's engineering tasks the later crawl shows fixed, the scorecard
//   comparison and the headline; DefectCluster (defect_clusters.h).
//
// - SettleClickDepths (click_depth.h): shortest click paths of a crawl.
//
// link_graph.h, similarity_index.h and url_index.h are internal.
#pragma once

#include "analysis/compare_crawls.h"
#include "analysis/crawl_budget.h"
#include "analysis/feedback_loop.h"
#include "analysis/link_simulator.h"
#include "analysis/migration_mapper.h"
#include "analysis/pagerank.h"
#include "analysis/scorecard.h"
#include "analysis/triage.h"
