/*
 * Tests defect clustering and the feedback loop that compares the audit findings of two crawls.
 * classifyTargetLayer, classifyDOMLocation and extractRoutePrefix build the parts of a cluster
 * key. clusterDefects groups issues by that key and turns links to failing pages into link
 * clusters. EvaluateFeedbackLoop matches the baseline's tasks against the current crawl and
 * reports resolved, partial, open, new and gone work, score deltas, a projected score and a
 * headline. Loop passes only current nodes, built by PagesOf so that every issue page answers 200,
 * which makes a finding that went away count as fixed.
 */
#include "analysis/feedback_loop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <tuple>
#include <vector>

#include "core/strings.h"

namespace vantrel::analysis {
namespace {

// The message reads "rule on path" and reappears as the title of clusters and tasks. The impact
// defaults to 40.
db::AuditIssue Issue(const std::string& rule, const std::string& path, const char* severity = "warning",
                     double impact = 40) {
  db::AuditIssue i;
  i.RuleID = rule;
  i.URL = "https://site.test" + path;
  i.Severity = severity;
  i.Message = rule + " on " + path;
  i.ImpactScore = impact;
  return i;
}

// `count` findings of one rule in one section.
std::vector<db::AuditIssue> Issues(const std::string& rule, int count, const char* severity = "warning") {
  std::vector<db::AuditIssue> out;
  for (int i = 0; i < count; ++i) out.push_back(Issue(rule, "/blog/p" + std::to_string(i), severity));
  return out;
}

// The node is indexable only when its status is 200.
db::CrawlNode Node(const std::string& path, int64_t status = 200, double link_score = 50) {
  db::CrawlNode n;
  n.URL = n.NormalizedURL = "https://site.test" + path;
  n.StatusCode = status;
  n.IsIndexable = status == 200;
  n.LinkScore = link_score;
  return n;
}

// Position is stored as given. In the clustering test it decides the DOM location of a broken-link
// cluster.
db::CrawlEdge Link(const std::string& from, const std::string& to, int64_t position, const std::string& anchor) {
  db::CrawlEdge e;
  e.SourceURL = "https://site.test" + from;
  e.TargetURL = "https://site.test" + to;
  e.Position = position;
  e.AnchorText = anchor;
  e.IsInternal = true;
  return e;
}

// The grade follows core::LetterGrade, and the build gate passes from 70 up.
SiteScorecard Card(const std::string& id, double score) {
  SiteScorecard c;
  c.CrawlID = id;
  c.OverallScore = score;
  c.OverallGrade = core::LetterGrade(score);
  c.BuildGatePassed = score >= 70;
  return c;
}

// The pages of both issue lists, all still answering 200 in the current
// crawl, so that a finding that went away counts as fixed.
std::vector<db::CrawlNode> PagesOf(const std::vector<db::AuditIssue>& a, const std::vector<db::AuditIssue>& b) {
  // Pages from both lists are added, duplicates included.
  std::vector<db::CrawlNode> nodes;
  for (const auto* list : {&a, &b}) {
    for (const auto& i : *list) {
      db::CrawlNode n;
      n.URL = n.NormalizedURL = i.URL;
      n.StatusCode = 200;
      n.IsIndexable = true;
      nodes.push_back(n);
    }
  }
  return nodes;
}

FeedbackLoopReport Loop(const std::vector<db::AuditIssue>& before, const std::vector<db::AuditIssue>& after,
                        double baseline_score = 80, double current_score = 80) {
  // No baseline nodes and no edges are passed, so tasks come from the issues alone.
  const SiteScorecard b = Card("crawl_b", baseline_score), c = Card("crawl_c", current_score);
  return EvaluateFeedbackLoop("site.test", &b, &c, {}, PagesOf(before, after), std::vector<db::CrawlEdge>{}, {},
                              before, after);
}

TEST(DefectClustersTest, RuleIDsAndURLsMapToKeyParts) {
  const struct {
    const char* rule;
    const char* layer;
    const char* location;
  } rules[] = {
      {"STATUS_4XX", "routing_config", "<head>"},
      {"REDIRECT_CHAIN", "routing_config", "<head>"},
      {"geo_thin_content", "js_hydration_ssr", "<head>"},
      {"SCHEMA_INVALID", "schema_jsonld", "<script type='application/ld+json'>"},
      {"BROKEN_LINK", "shared_nav_component", "<head>"},
      {"TITLE_MISSING", "page_head_template", "<title>"},
      {"H1_DUPLICATE", "page_head_template", "<h1>"},
      {"META_DESC_TOO_LONG", "page_head_template", "<meta description>"},
      {"CANONICAL_REDIRECT", "routing_config", "<link rel='canonical'>"},
  };
  for (const auto& r : rules) {
    // Status and redirect rules map to routing config and broken links to the shared nav
    // component. Title, H1 and description rules map to the page head template, each with its own
    // DOM location.
    EXPECT_EQ(classifyTargetLayer(r.rule), r.layer) << r.rule;
    EXPECT_EQ(classifyDOMLocation(r.rule), r.location) << r.rule;
  }
  const std::pair<const char*, const char*> routes[] = {
      {"https://site.test/blog/post-1", "/blog/*"},
      {"https://site.test/blog/", "/blog/*"},
      {"https://site.test/about", "/about/*"},
      {"https://site.test/caf%C3%A9/menu", "/café/*"},
      {"https://site.test/", "/* (Root)"},
      {"https://site.test", "/* (Root)"},
      {"https://site.test//", "/* (Root)"},
      {"https://site.test/?q=1", "/* (Root)"},
      {"http://[::1", "/* (Root)"},
  };
  for (const auto& [url, route] : routes) EXPECT_EQ(extractRoutePrefix(url), route) << url;
}

TEST(DefectClustersTest, IssuesAndBrokenLinksFormClusters) {
  std::vector<db::AuditIssue> issues = {Issue("TITLE_MISSING", "/blog/a", "warning", 61),
                                        Issue("TITLE_MISSING", "/blog/b", "warning", 20),
                                        Issue("TITLE_MISSING", "/"),
                                        Issue("TITLE_MISSING", "/blog/c"),
                                        Issue("TITLE_MISSING", "/blog/d")};
  const std::vector<db::CrawlNode> nodes = {Node("/"), Node("/blog/a"), Node("/gone", 404), Node("/down", 503)};
  const std::vector<db::CrawlEdge> edges = {
      Link("/", "/gone", 2, "  Old  "), Link("/blog/a", "/gone", 2, ""),  Link("/blog/b", "/gone", 2, "x"),
      Link("/blog/c", "/gone", 2, "x"),  Link("/", "/gone", 5, "Gone"),     Link("/", "/down", 42, ""),
      Link("/", "/blog/a", 3, "fine"),   Link("/", "/unknown", 3, "not crawled")};
  // With this extra external link to /gone, the nav cluster still counts four pages.
  std::vector<db::CrawlEdge> with_external = edges;
  with_external.push_back(Link("/", "/gone", 2, "ext"));
  with_external.back().IsInternal = false;

  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "edge table" : "edge records");
    // The same links must give the same clusters whether passed as plain edges or as an EdgeTable.
    const DefectClusterMap map = compact ? clusterDefects(nodes, db::EdgeTable::From(with_external), issues)
                                         : clusterDefects(nodes, with_external, issues);
    ASSERT_EQ(map.size(), 5u);
    const auto& c = map.Clusters();
    EXPECT_EQ(c[0].ClusterKey, "TITLE_MISSING|page_head_template|/blog/*|<title>");
    EXPECT_EQ(c[0].AffectedURLCount, 4);
    EXPECT_EQ(c[0].Title, "TITLE_MISSING on /blog/a");
    EXPECT_EQ(c[0].ImpactScore, 61);
    EXPECT_EQ(c[0].SampleURLs, (std::vector<std::string>{"https://site.test/blog/a", "https://site.test/blog/b",
                                                         "https://site.test/blog/c"}));
    EXPECT_EQ(c[1].RoutePattern, "/* (Root)");
    EXPECT_EQ(c[1].AffectedURLCount, 1);

    // The links to /gone at position 2 come from four pages and form one nav cluster keyed by its
    // target, with impact 75 and the anchor "  Old  " trimmed. The link to a 200 page and the link
    // to an uncrawled page form no cluster.
    EXPECT_EQ(c[2].ClusterKey,
              "broken_nav_link|shared_nav_component|/* (Sitewide Component)|<nav>|https://site.test/gone");
    EXPECT_EQ(c[2].Title, "Broken <nav> link to https://site.test/gone (Old)");
    EXPECT_EQ(c[2].AffectedURLCount, 4);
    EXPECT_EQ(c[2].ImpactScore, 75);
    EXPECT_EQ(c[2].SampleURLs.size(), 3u);
    EXPECT_EQ(c[2].DOMLocation, "<nav>");
    // The position-5 link to /gone gives a footer cluster. The position-42 link to /down has an
    // empty anchor, so its body cluster is named with "[Link]".
    EXPECT_EQ(c[3].DOMLocation, "<footer>");
    EXPECT_EQ(c[4].Title, "Broken <body> link to https://site.test/down ([Link])");
  }
}

TEST(FeedbackLoopTest, TaskStatusFollowsTheRemainingCount) {
  // No remaining findings resolve the task, fewer than before partly resolve it, and the same
  // number or more leave it open with nothing counted as fixed. In these cases the gains for 10, 6
  // and 1 fixed URLs are 2.5, 1.5 and 0.3, which matches a quarter point per URL rounded to one
  // decimal.
  const struct {
    int before, after;
    const char* status;
    int64_t fixed;
    double gained;
  } cases[] = {
      {10, 0, "RESOLVED", 10, 2.5},         {10, 4, "PARTIALLY_RESOLVED", 6, 1.5}, {10, 9, "PARTIALLY_RESOLVED", 1, 0.3},
      {10, 10, "OPEN", 0, 0},               {10, 14, "OPEN", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    const auto r = Loop(Issues("TITLE_MISSING", c.before), Issues("TITLE_MISSING", c.after));
    EXPECT_EQ(r.TotalTasksAssigned, 1);
    EXPECT_EQ(r.NewRegressions, 0);
    const bool open = std::string(c.status) == "OPEN";
    const auto& list = open ? r.RemainingPriorities : r.VerifiedWins;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ((open ? r.VerifiedWins : r.RemainingPriorities).size(), 0u);
    EXPECT_EQ(list[0].Status, c.status);
    EXPECT_EQ(list[0].BaselineURLCount, c.before);
    EXPECT_EQ(list[0].CurrentURLCount, c.after);
    EXPECT_EQ(list[0].URLsFixedDelta, c.fixed);
    EXPECT_DOUBLE_EQ(list[0].ScoreImpactGained, c.gained);
    EXPECT_EQ(r.TotalPageDefectsFixed, c.fixed);
    // Only fully resolved tasks count toward the closure rate.
    EXPECT_EQ(r.TaskClosureRatePct, std::string(c.status) == "RESOLVED" ? 100 : 0)
        << "partly resolved tasks are not closed";
  }
}

TEST(FeedbackLoopTest, TasksAcrossTwoCrawls) {
  // The baseline tasks are TITLE_MISSING under /blog (5), H1_MISSING (3), META_DESC_MISSING (2)
  // and SCHEMA_INVALID on the root (1).
  std::vector<db::AuditIssue> before = Issues("TITLE_MISSING", 5);
  for (auto& i : Issues("H1_MISSING", 3)) before.push_back(i);
  for (auto& i : Issues("META_DESC_MISSING", 2)) before.push_back(i);
  before.push_back(Issue("SCHEMA_INVALID", "/"));
  // The current crawl clears the titles and the schema finding, leaves one H1 finding, keeps both
  // descriptions and adds seven 5XX findings. That gives 2 resolved tasks, 1 partial, 1 open and 2
  // new regressions.
  std::vector<db::AuditIssue> after = Issues("H1_MISSING", 1);
  for (auto& i : Issues("META_DESC_MISSING", 2)) after.push_back(i);
  for (auto& i : Issues("STATUS_5XX", 7)) after.push_back(i);
  after.push_back(Issue("TITLE_MISSING", "/shop/x"));  // same rule, another section: a new task

  const auto r = Loop(before, after);
  EXPECT_EQ(r.TotalTasksAssigned, 4);
  EXPECT_EQ(r.TasksResolved, 2);
  EXPECT_EQ(r.TasksPartiallyResolved, 1);
  EXPECT_EQ(r.TasksStillOpen, 1);
  EXPECT_EQ(r.NewRegressions, 2);
  // Resolved tasks are set against the four baseline tasks, so 2 of 4 gives 50, and the new
  // regressions are not in the count.
  EXPECT_EQ(r.TaskClosureRatePct, 50);
  // The defects fixed are 5 titles, 2 H1s and the one schema finding.
  EXPECT_EQ(r.TotalPageDefectsFixed, 5 + 2 + 1);
  ASSERT_EQ(r.VerifiedWins.size(), 3u);
  EXPECT_EQ(r.VerifiedWins[0].RuleID, "TITLE_MISSING");
  EXPECT_EQ(r.VerifiedWins[1].RuleID, "H1_MISSING");
  EXPECT_EQ(r.VerifiedWins[2].RuleID, "SCHEMA_INVALID");
  ASSERT_EQ(r.RemainingPriorities.size(), 3u);
  // A new regression has no baseline URLs, a negative delta equal to its current count and no
  // gain, and its title gets a suffix.
  const auto& regression = r.RemainingPriorities[0];
  EXPECT_EQ(regression.Status, "NEW_REGRESSION");
  EXPECT_EQ(regression.Title, "STATUS_5XX on /blog/p0 (New Regression)");
  EXPECT_EQ(regression.TargetLayer, "routing_config");
  EXPECT_EQ(regression.BaselineURLCount, 0);
  EXPECT_EQ(regression.CurrentURLCount, 7);
  EXPECT_EQ(regression.URLsFixedDelta, -7);
  EXPECT_EQ(regression.ScoreImpactGained, 0);
  EXPECT_EQ(r.RemainingPriorities[1].Status, "OPEN");
  EXPECT_EQ(r.RemainingPriorities[2].RoutePattern, "/shop/*");
}

TEST(FeedbackLoopTest, CriticalReductionAndClosureRateWithoutTasks) {
  // Critical reduction is (before - after) / before as a percent to one decimal, so 4 to 1 gives
  // 75 and 3 to 2 gives 33.3. A rise gives 0, none before and none after gives 100, and new
  // critical findings with none before give 0.
  const struct {
    int before, after;
    double pct;
  } cases[] = {{4, 1, 75}, {4, 6, 0}, {3, 2, 33.3}, {0, 0, 100}, {0, 2, 0}};
  for (const auto& c : cases) {
    const auto r = Loop(Issues("HTTP_5XX", c.before, "critical"), Issues("HTTP_5XX", c.after, "critical"));
    EXPECT_EQ(r.BaselineCriticalCount, c.before);
    EXPECT_EQ(r.CurrentCriticalCount, c.after);
    EXPECT_DOUBLE_EQ(r.CriticalReductionPct, c.pct) << c.before << " -> " << c.after;
  }
  // With no tasks at all the closure rate is 100, but a crawl with only new findings gives 0.
  EXPECT_EQ(Loop({}, {}).TaskClosureRatePct, 100);
  EXPECT_EQ(Loop({}, Issues("TITLE_MISSING", 1)).TaskClosureRatePct, 0);
}

TEST(FeedbackLoopTest, ProjectedScoreAndHeadline) {
  // One open task from 76.8 projects 80.3, which is 3.5 more. Two open tasks from 97 stop at 99,
  // 99.5 stays as it is, and with no open task the score is unchanged. The headline uses the delta
  // rounded to one decimal, so 80.04 to 80 reads "improved +0.0".
  const struct {
    double baseline, current;
    int remaining;  // open tasks in the current crawl
    double projected;
    const char* headline;
  } cases[] = {
      {90, 97, 2, 99, "Site Health improved +7.0 pts (90.0 A → 97.0 A+), resolving 0% of engineering tasks and "
                      "eliminating 0 page-level defects."},
      {99.5, 99.5, 2, 99.5, "Site Health improved +0.0 pts (99.5 A+ → 99.5 A+), "},
      {80, 76.8, 1, 80.3, "Site Health declined 3.2 pts (80.0 B → 76.8 C), "},
      {80.04, 80, 0, 80, "Site Health improved +0.0 pts (80.0 B → 80.0 B), "},
      {70, 75, 0, 75, "Site Health improved +5.0 pts (70.0 C → 75.0 C), "},
  };
  for (const auto& c : cases) {
    std::vector<db::AuditIssue> open;
    for (int i = 0; i < c.remaining; ++i) open.push_back(Issue("RULE_" + std::to_string(i), "/"));
    const auto r = Loop(open, open, c.baseline, c.current);
    EXPECT_DOUBLE_EQ(r.ProjectedScoreNext, c.projected) << c.current;
    EXPECT_TRUE(r.ExecutiveHeadline.starts_with(c.headline)) << r.ExecutiveHeadline;
  }
  // ScoreDelta is rounded to one decimal, so the double difference between 80 and 76.8 compares
  // equal to -3.2.
  EXPECT_EQ(Loop({}, {}, 80, 76.8).ScoreDelta, -3.2);

  // Half the tasks closed, nine defects fixed.
  std::vector<db::AuditIssue> before = Issues("TITLE_MISSING", 9);
  before.push_back(Issue("H1_MISSING", "/"));
  // The ten findings make two tasks. Keeping only the root H1 finding closes one task of two and
  // fixes nine defects.
  EXPECT_TRUE(Loop(before, {before.back()}).ExecutiveHeadline.ends_with(
      "resolving 50% of engineering tasks and eliminating 9 page-level defects."));
}

TEST(FeedbackLoopTest, ScorecardsAndKeyPages) {
  SiteScorecard b = Card("crawl_b", 70), c = Card("crawl_c", 82.25);
  // Only the baseline card has names and weights; the current card gives just the indexability
  // score and grade.
  b.Dimensions = {{.ID = "indexability", .Name = "Indexability", .Weight = 0.25, .Score = 60, .Grade = "F"},
                  {.ID = "schema", .Name = "Schema", .Weight = 0.1, .Score = 90, .Grade = "A"}};
  c.Dimensions = {{.ID = "indexability", .Score = 72.25, .Grade = "C"}};
  std::vector<db::CrawlNode> small = {Node("/"), Node("/a", 404), Node("/b"), Node("/c")};
  small[2].IsIndexable = false;

  const auto r = EvaluateFeedbackLoop("site.test", &b, &c, {}, small, std::vector<db::CrawlEdge>{}, {}, {}, {});
  EXPECT_EQ(r.BaselineCrawlID, "crawl_b");
  EXPECT_EQ(r.CurrentCrawlID, "crawl_c");
  // 82.25 - 70 = 12.25, which is reported as 12.3.
  EXPECT_EQ(r.ScoreDelta, 12.3);
  EXPECT_TRUE(r.BuildGatePassed);
  ASSERT_EQ(r.DimensionDeltas.size(), 2u);
  EXPECT_EQ(r.DimensionDeltas[0].Name, "Indexability");
  EXPECT_EQ(r.DimensionDeltas[0].CurrentScore, 72.25);
  EXPECT_EQ(r.DimensionDeltas[0].Delta, 12.3);
  EXPECT_EQ(r.DimensionDeltas[0].CurrentGrade, "C");
  EXPECT_EQ(r.DimensionDeltas[1].CurrentScore, 90) << "a dimension the current card lacks keeps its baseline";
  EXPECT_EQ(r.DimensionDeltas[1].Delta, 0);
  EXPECT_EQ(r.DimensionDeltas[1].CurrentGrade, "A");
  // Of the four pages, / and /c are healthy, /a answers 404 and /b is not indexable, so 2 of 4
  // gives 50.
  EXPECT_EQ(r.KeyPagesHealthyPct, 50) << "every page of a small crawl is a key page";

  // From 16 pages on, only pages with a link score of 30 or more count.
  std::vector<db::CrawlNode> big;
  for (int i = 0; i < 16; ++i) big.push_back(Node("/p" + std::to_string(i), 200, 10));
  big[0].LinkScore = big[1].LinkScore = big[2].LinkScore = 30;
  big[1].StatusCode = 500;
  big[5].StatusCode = 404;
  const auto no_cards = EvaluateFeedbackLoop("site.test", nullptr, &c, {}, big, std::vector<db::CrawlEdge>{}, {}, {}, {});
  // Of the three pages scoring 30, p1 answers 500, so 2 of 3 gives 66.7. The 404 on p5 is ignored
  // because p5 scores only 10.
  EXPECT_EQ(no_cards.KeyPagesHealthyPct, 66.7);
  EXPECT_TRUE(no_cards.DimensionDeltas.empty());
  // Without a baseline card there are no dimension deltas, the baseline score is 0 and the
  // baseline grade is empty.
  EXPECT_EQ(no_cards.BaselineScore, 0);
  EXPECT_EQ(no_cards.BaselineGrade, "");
  for (auto& n : big) n.LinkScore = 0;
  EXPECT_EQ(EvaluateFeedbackLoop("", nullptr, nullptr, {}, big, std::vector<db::CrawlEdge>{}, {}, {}, {})
                .KeyPagesHealthyPct,
            100)
      << "no key page";
}

TEST(FeedbackLoopTest, JSONKeepsEmptyListsAsArrays) {
  const auto json = ToJson(EvaluateFeedbackLoop("site.test", nullptr, nullptr, {}, {}, std::vector<db::CrawlEdge>{},
                                                {}, {}, {}));
  for (const char* key : {"dimension_deltas", "verified_wins", "remaining_priorities", "gone_tasks"}) {
    EXPECT_TRUE(json[key].is_array()) << key;
  }
  EXPECT_EQ(json["domain"], "site.test");
  // Empty lists stay arrays, and the report has 28 keys.
  EXPECT_EQ(json.size(), 28u);
  const auto item = ToJson(Loop(Issues("TITLE_MISSING", 2), {}).VerifiedWins.at(0));
  EXPECT_EQ(item["status"], "RESOLVED");
  EXPECT_EQ(item["dom_location"], "<title>");
  // Two fixed URLs give a gain of 0.5.
  EXPECT_EQ(item["score_impact_gained"], 0.5);
}


// The second version of a site: of seven pages with a missing description
// under /library/, three were fixed, two deleted, one redirected and one
// answers 404 now.
TEST(FeedbackLoopTest, DeletedRedirectedAndFailingPagesAreGoneNotFixed) {
  std::vector<db::AuditIssue> before;
  // Seven findings on seven /library/ pages make one task.
  for (const char* p : {"fixed1", "fixed2", "fixed3", "deleted1", "deleted2", "moved", "broken"}) {
    before.push_back(Issue("DESCRIPTION_MISSING", std::string("/library/") + p));
  }
  // deleted1 and deleted2 are absent, moved redirects and broken answers 404, so these four pages
  // count as gone. Only the three pages that still answer 200 without the finding count as fixed.
  std::vector<db::CrawlNode> after_pages = {Node("/library/fixed1"), Node("/library/fixed2"), Node("/library/fixed3"),
                                            Node("/library/moved", 301), Node("/library/broken", 404)};
  const SiteScorecard b = Card("crawl_b", 80), c = Card("crawl_c", 82);
  auto r = EvaluateFeedbackLoop("site.test", &b, &c, {}, after_pages, std::vector<db::CrawlEdge>{}, {}, before, {});
  ASSERT_EQ(r.VerifiedWins.size(), 1u);
  // With no finding left the task is RESOLVED, even though four of its pages went away.
  EXPECT_EQ(r.VerifiedWins[0].Status, "RESOLVED");
  EXPECT_EQ(r.VerifiedWins[0].URLsFixedDelta, 3);
  EXPECT_EQ(r.VerifiedWins[0].URLsGone, 4);
  EXPECT_EQ(r.TotalPageDefectsFixed, 3);
  EXPECT_EQ(r.TotalURLsGone, 4);
  EXPECT_TRUE(r.ExecutiveHeadline.ends_with("eliminating 3 page-level defects.")) << r.ExecutiveHeadline;

  // Every page of the task gone: the task is gone, not resolved.
  after_pages.erase(after_pages.begin(), after_pages.begin() + 3);
  r = EvaluateFeedbackLoop("site.test", &b, &c, {}, after_pages, std::vector<db::CrawlEdge>{}, {}, before, {});
  EXPECT_EQ(r.TasksResolved, 0);
  EXPECT_EQ(r.TasksGone, 1);
  EXPECT_TRUE(r.VerifiedWins.empty());
  ASSERT_EQ(r.GoneTasks.size(), 1u);
  EXPECT_EQ(r.GoneTasks[0].Status, "GONE");
  EXPECT_EQ(r.GoneTasks[0].URLsGone, 7);
  EXPECT_EQ(r.TotalPageDefectsFixed, 0);
  EXPECT_EQ(r.TaskClosureRatePct, 0);
  const auto item = ToJson(r.GoneTasks[0]);
  EXPECT_EQ(item["urls_gone"], 7);
  EXPECT_EQ(item["urls_fixed_delta"], 0);
}

// Two partial crawls of the same unchanged site reach different pages: what
// the second did not reach is not healed, nor is a broken link whose target
// it did not fetch while the link is still there.
TEST(FeedbackLoopTest, TwoPartialCrawlsOfAnUnchangedSiteHealNothing) {
  // Builds a crawl of the root plus /docs/p<first> to /docs/p<last>. Each of these pages is linked
  // from the root, links to /gone and carries a missing description and an overlong title.
  // fetch_gone decides whether /gone was fetched, as a 404.
  auto crawl = [](int first, int last, bool fetch_gone) {
    std::vector<db::CrawlNode> nodes{Node("/")};
    std::vector<db::CrawlEdge> edges;
    std::vector<db::AuditIssue> issues;
    for (int i = first; i <= last; ++i) {
      const std::string path = "/docs/p" + std::to_string(i);
      nodes.push_back(Node(path));
      edges.push_back(Link("/", path, 2, "page"));
      edges.push_back(Link(path, "/gone", 3, "old page"));
      issues.push_back(Issue("DESCRIPTION_MISSING", path));
      issues.push_back(Issue("TITLE_TOO_LONG", path));
    }
    if (fetch_gone) nodes.push_back(Node("/gone", 404));
    return std::tuple{nodes, edges, issues};
  };
  const auto [b_nodes, b_edges, b_issues] = crawl(0, 9, true);
  // The baseline reaches p0 to p9 and /gone, while the current crawl reaches p5 to p14 without
  // /gone, so p5 to p9 are in both.
  const auto [c_nodes, c_edges, c_issues] = crawl(5, 14, false);  // /gone not reached this time
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "edge table" : "edge records");
    const SiteScorecard b = Card("crawl_b", 80), c = Card("crawl_c", 80);
    const auto r = compact ? EvaluateFeedbackLoop("site.test", &b, &c, b_nodes, c_nodes, db::EdgeTable::From(b_edges),
                                                  db::EdgeTable::From(c_edges), b_issues, c_issues)
                           : EvaluateFeedbackLoop("site.test", &b, &c, b_nodes, c_nodes, b_edges, c_edges, b_issues,
                                                  c_issues);
    EXPECT_EQ(r.TotalPageDefectsFixed, 0);
    EXPECT_EQ(r.TasksResolved, 0);
    EXPECT_EQ(r.TasksPartiallyResolved, 0);
    EXPECT_TRUE(r.VerifiedWins.empty());
    // Pages p0 to p4 count as gone for each of the three tasks, 5 × 3 = 15, rather than fixed. The
    // broken-link task stays open because the links to /gone are still there, even though /gone
    // was not fetched.
    EXPECT_EQ(r.TasksStillOpen, 3);  // two rules and the broken link
    EXPECT_EQ(r.TotalURLsGone, 5 * 3);
  }
}

}  // namespace
}  // namespace vantrel::analysis
