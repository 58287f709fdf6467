/*
 * Tests for a robots.txt auditor. Most checks are table-driven: each RobotsCase supplies robots
 * text, a crawler's full user-agent string and a URL. The test builds an auditor with
 * NewRobotsAuditor and compares IsAllowed against the expected verdict. The remaining tests call
 * the free helpers IsAllowed and Sitemaps, the parser ParseRobotsTxt with its byte cap
 * kMaxRobotsTxtBytes, and NormalizeRobotsPath, which gives rule patterns and URL paths one shared
 * percent-encoded form before they are matched.
 */
#include <gtest/gtest.h>

#include <string>

#include "audit/robots_auditor.h"
#include "audit/robots_txt.h"

namespace vantrel::audit {
namespace {

// The full agent string is passed, not a bare token. The cases expect the auditor to find the
// token "Vantrel" in it, in any letter case, and to ignore words that appear only inside the
// bracketed URL.
constexpr const char* kOwnAgent = "Mozilla/5.0 (compatible; Vantrel/1.0; +https://vantrel.example/bot)";
// In the preset_agent_token case, a group named "googlebot" in lower case must be chosen for this
// string over the star group.
constexpr const char* kGooglebotAgent =
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";

// The name becomes the gtest test suffix through the generator at INSTANTIATE_TEST_SUITE_P. It
// must therefore be unique and use only letters, digits and underscores.
struct RobotsCase {
  const char* name;
  std::string robots;
  const char* agent;
  const char* url;
  bool allowed;
};

// Without this overload gtest would print a failing parameter as raw struct bytes. This shows only
// the case name.
void PrintTo(const RobotsCase& c, std::ostream* os) { *os << c.name; }

class RobotsMatchTest : public testing::TestWithParam<RobotsCase> {};

// ASSERT_TRUE stops the test before the optional is dereferenced. The failure message adds the
// robots text and URL, because the case name alone does not show the input.
TEST_P(RobotsMatchTest, DecidesURL) {
  const RobotsCase& c = GetParam();
  auto auditor = NewRobotsAuditor(c.robots, c.agent);
  ASSERT_TRUE(auditor.has_value());
  EXPECT_EQ(auditor->IsAllowed(c.url), c.allowed) << c.robots << "\nURL " << c.url;
}

// The star group blocks everything while the Vantrel group blocks only /private. A crawler that
// matches Vantrel therefore uses that group alone and may fetch /public, while any other agent
// falls back to the star group and is blocked.
const std::string kStarAndOwn =
    "User-agent: *\nDisallow: /\n\nUser-agent: Vantrel\nDisallow: /private\n";

const RobotsCase kRobotsCases[] = {
    // Plain prefixes, longest match, ties.
    {"prefix_blocks", "User-agent: *\nDisallow: /private", kOwnAgent, "https://a.test/private/x", false},
    {"prefix_is_not_segment_bound", "User-agent: *\nDisallow: /private", kOwnAgent, "https://a.test/privateer", false},
    {"other_path_allowed", "User-agent: *\nDisallow: /private", kOwnAgent, "https://a.test/public", true},
    {"paths_are_case_sensitive", "User-agent: *\nDisallow: /Private", kOwnAgent, "https://a.test/private", true},
    {"longer_allow_wins", "User-agent: *\nDisallow: /shop\nAllow: /shop/public", kOwnAgent,
     "https://a.test/shop/public/item", true},
    {"longer_disallow_wins", "User-agent: *\nAllow: /shop\nDisallow: /shop/cart", kOwnAgent,
     "https://a.test/shop/cart", false},
    {"order_does_not_matter", "User-agent: *\nDisallow: /shop/cart\nAllow: /shop", kOwnAgent,
     "https://a.test/shop/cart", false},
    {"allow_wins_a_tie", "User-agent: *\nDisallow: /page\nAllow: /page", kOwnAgent, "https://a.test/page", true},
    {"allow_wins_a_tie_of_patterns", "User-agent: *\nDisallow: /*.php\nAllow: /a.php", kOwnAgent,
     "https://a.test/a.php", true},
    {"empty_disallow_allows_all", "User-agent: *\nDisallow:\n", kOwnAgent, "https://a.test/anything", true},
    {"root_disallow_blocks_root", "User-agent: *\nDisallow: /", kOwnAgent, "https://a.test", false},
    {"pattern_without_slash_matches_nothing", "User-agent: *\nDisallow: private", kOwnAgent,
     "https://a.test/private", true},
    // Wildcards and end anchors.
    {"star_in_middle", "User-agent: *\nDisallow: /*/secret", kOwnAgent, "https://a.test/a/b/secret/c", false},
    {"star_needs_rest", "User-agent: *\nDisallow: /*/secret", kOwnAgent, "https://a.test/secretive", true},
    {"dollar_anchors_end", "User-agent: *\nDisallow: /*.pdf$", kOwnAgent, "https://a.test/docs/a.pdf", false},
    {"dollar_rejects_longer", "User-agent: *\nDisallow: /*.pdf$", kOwnAgent, "https://a.test/docs/a.pdf?x=1", true},
    {"exact_with_dollar", "User-agent: *\nDisallow: /$", kOwnAgent, "https://a.test/", false},
    {"exact_with_dollar_other", "User-agent: *\nDisallow: /$", kOwnAgent, "https://a.test/page", true},
    {"dollar_inside_is_literal", "User-agent: *\nDisallow: /a$b", kOwnAgent, "https://a.test/a$bc", false},
    {"repeated_piece_backtracks", "User-agent: *\nDisallow: /*ab$", kOwnAgent, "https://a.test/xabab", false},
    {"star_only_pattern", "User-agent: *\nDisallow: *", kOwnAgent, "https://a.test/x", false},
    // Queries.
    {"query_rule_blocks", "User-agent: *\nDisallow: /search?q=", kOwnAgent, "https://a.test/search?q=shoes", false},
    {"query_rule_needs_query", "User-agent: *\nDisallow: /search?q=", kOwnAgent, "https://a.test/search", true},
    {"wildcard_query_param", "User-agent: *\nDisallow: /*?*sort=", kOwnAgent, "https://a.test/list?page=2&sort=asc",
     false},
    {"empty_query_is_no_query", "User-agent: *\nDisallow: /a?", kOwnAgent, "https://a.test/a?", true},
    // Percent-encoding compared in one form.
    {"encoded_url_plain_rule", "User-agent: *\nDisallow: /~joe", kOwnAgent, "https://a.test/%7Ejoe/x", false},
    {"plain_url_encoded_rule", "User-agent: *\nDisallow: /%7ejoe", kOwnAgent, "https://a.test/~joe", false},
    {"utf8_rule_encoded_url", "User-agent: *\nDisallow: /caf\xC3\xA9", kOwnAgent, "https://a.test/caf%C3%A9", false},
    {"encoded_rule_utf8_url", "User-agent: *\nDisallow: /caf%c3%a9", kOwnAgent, "https://a.test/caf\xC3\xA9", false},
    {"reserved_escape_in_query", "User-agent: *\nDisallow: /r?u=https://x", kOwnAgent,
     "https://a.test/r?u=https%3A%2F%2Fx.test", false},
    {"encoded_star_is_literal", "User-agent: *\nDisallow: /a%2Ab", kOwnAgent, "https://a.test/aXb", true},
    // Group selection.
    {"own_group_over_star", kStarAndOwn, kOwnAgent, "https://a.test/public", true},
    {"own_group_rules_apply", kStarAndOwn, kOwnAgent, "https://a.test/private", false},
    {"unknown_agent_gets_star", kStarAndOwn, "SomeOtherBot/3.0", "https://a.test/public", false},
    {"preset_agent_token", "User-agent: googlebot\nDisallow: /g\nUser-agent: *\nDisallow: /", kGooglebotAgent,
     "https://a.test/x", true},
    {"mobile_preset_agent_token", "User-agent: Googlebot\nAllow: /\nUser-agent: *\nDisallow: /",
     "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/W.X.Y.Z Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
     "https://a.test/x", true},
    {"group_name_with_version", "User-agent: Vantrel/2.0\nDisallow: /v\n", kOwnAgent, "https://a.test/v", false},
    {"name_case_ignored", "USER-AGENT: VANTREL\nDISALLOW: /v\n", kOwnAgent, "https://a.test/v", false},
    {"prefix_of_whole_agent", "User-agent: Mozilla\nDisallow: /m\n", kOwnAgent, "https://a.test/m", false},
    {"longest_name_wins", "User-agent: Mozilla\nDisallow: /\nUser-agent: VantrelAudit\nDisallow: /v\n",
     "Mozilla/5.0 (compatible; VantrelAudit/1.0)", "https://a.test/x", true},
    {"token_is_not_a_substring", "User-agent: Vant\nDisallow: /\n", kOwnAgent, "https://a.test/x", true},
    {"url_in_agent_is_no_token", "User-agent: example\nDisallow: /\n", kOwnAgent, "https://a.test/x", true},
    {"no_matching_group_no_star", "User-agent: OtherBot\nDisallow: /\n", kOwnAgent, "https://a.test/x", true},
    {"several_agents_share_group", "User-agent: OtherBot\nUser-agent: Vantrel\nDisallow: /shared\n", kOwnAgent,
     "https://a.test/shared", false},
    {"groups_of_same_name_merge", "User-agent: Vantrel\nDisallow: /a\n\nUser-agent: *\nDisallow: /\n\n"
     "User-agent: vantrel\nDisallow: /b\n", kOwnAgent, "https://a.test/b", false},
    {"agent_after_rules_starts_group", "User-agent: Vantrel\nDisallow: /a\nUser-agent: OtherBot\nDisallow: /b\n",
     kOwnAgent, "https://a.test/b", true},
    {"rules_before_any_agent_ignored", "Disallow: /\nUser-agent: *\nDisallow: /x\n", kOwnAgent, "https://a.test/y",
     true},
    // Lexical leniency.
    {"bom_and_crlf", "\xEF\xBB\xBFUser-agent: *\r\nDisallow: /b\r\n", kOwnAgent, "https://a.test/b", false},
    {"cr_only_lines", "User-agent: *\rDisallow: /c\r", kOwnAgent, "https://a.test/c", false},
    {"comments_stripped", "# site rules\nUser-agent: * # everyone\nDisallow: /d # old\n", kOwnAgent,
     "https://a.test/d", false},
    {"comment_cuts_pattern", "User-agent: *\nDisallow: /e#f\n", kOwnAgent, "https://a.test/e", false},
    {"junk_lines_skipped", "<html>\nUser-agent: *\nthis is junk\nDisallow /nocolon\nDisallow: /j\n", kOwnAgent,
     "https://a.test/nocolon", true},
    {"unknown_fields_keep_group", "User-agent: *\nCrawl-delay: 5\nDisallow: /k\n", kOwnAgent, "https://a.test/k",
     false},
    {"spaces_around_colon", "User-agent :  *  \nDisallow :   /s  \n", kOwnAgent, "https://a.test/s", false},
    // URLs the auditor cannot read are allowed.
    {"unparsable_url", "User-agent: *\nDisallow: /\n", kOwnAgent, "http://exa mple.com:99999/", true},
};

// The lambda turns each case's name into the test name, so a failure is reported as
// Robots/RobotsMatchTest.DecidesURL/<name>.
INSTANTIATE_TEST_SUITE_P(Robots, RobotsMatchTest, testing::ValuesIn(kRobotsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sitemap lines count anywhere in the file: before any User-agent, between rules, in upper case
// and with no space after the colon. The bare "Sitemap:" with an empty value must add nothing.
TEST(RobotsTxtTest, SitemapsCollectedWhereverTheyStand) {
  auto auditor = NewRobotsAuditor(
      "Sitemap: https://a.test/one.xml\nUser-agent: *\nSitemap: https://a.test/two.xml\nDisallow: /x\n"
      "SITEMAP:https://a.test/three.xml\nSitemap:\n",
      kOwnAgent);
  ASSERT_TRUE(auditor.has_value());
  // The expected order is the order of appearance in the file.
  EXPECT_EQ(auditor->Sitemaps(),
            (std::vector<std::string>{"https://a.test/one.xml", "https://a.test/two.xml", "https://a.test/three.xml"}));
  // A sitemap line between the rules does not end the group.
  EXPECT_FALSE(auditor->IsAllowed("https://a.test/x"));
}

TEST(RobotsTxtTest, AbsentAuditorAllowsEverything) {
  // The free functions accept a null auditor and read it as no restrictions and no sitemaps.
  EXPECT_TRUE(IsAllowed(nullptr, "https://a.test/private"));
  EXPECT_TRUE(Sitemaps(nullptr).empty());
}

TEST(RobotsTxtTest, EmptyFileAllowsEverything) {
  // Empty text still yields an auditor rather than nullopt. No groups means every URL is allowed.
  auto auditor = NewRobotsAuditor("", kOwnAgent);
  ASSERT_TRUE(auditor.has_value());
  EXPECT_TRUE(auditor->IsAllowed("https://a.test/"));
  EXPECT_TRUE(auditor->Sitemaps().empty());
}

TEST(RobotsTxtTest, InputBeyondCapIsIgnoredWithoutHalfLines) {
  // The cut falls inside "Disallow: /private": the partial line must not
  // turn into "Disallow: /".
  std::string head = "User-agent: *\n";
  // The sizes are chosen so that head plus filler is cap-12 bytes and the newline brings it to
  // cap-11. The cap then falls after 11 bytes of "Disallow: /private", leaving exactly "Disallow:
  // /", a rule that would block the whole site if it were kept.
  std::string filler(kMaxRobotsTxtBytes - head.size() - 12, '#');
  std::string text = head + filler + "\nDisallow: /private\nDisallow: /later\n";
  RobotsTxt txt = ParseRobotsTxt(text);
  // The star group survives, but neither the cut line nor "/later" beyond the cap may add a rule.
  ASSERT_EQ(txt.groups.size(), 1u);
  EXPECT_TRUE(txt.groups[0].rules.empty());

  // A line that ends right at the cap is kept.
  std::string exact = head + std::string(kMaxRobotsTxtBytes - head.size() - 12, '#') + "\nDisallow: /\n";
  // Resizing drops the final newline, so "Disallow: /" ends on the last byte inside the cap.
  exact.resize(kMaxRobotsTxtBytes);
  // The newline appended here sits at offset cap, just past the limit, and marks that line as
  // complete. "/later" lies wholly beyond the cap and must be dropped.
  exact += "\nDisallow: /later\n";
  RobotsTxt kept = ParseRobotsTxt(exact);
  ASSERT_EQ(kept.groups.size(), 1u);
  ASSERT_EQ(kept.groups[0].rules.size(), 1u);
  // The kept rule is the whole "/" line, which shows the line ending at the boundary was not
  // treated as partial.
  EXPECT_EQ(kept.groups[0].rules[0].pattern(), "/");
}

TEST(RobotsTxtTest, NormalizedPathForm) {
  // The expected outputs fix the normal form. Escapes for "~" and "/" are decoded. Raw UTF-8 bytes
  // and spaces are encoded with uppercase hex. A "%" not followed by two hex digits becomes "%25".
  // An existing "%25" stays encoded, so it is not decoded into a bare "%".
  const std::pair<const char*, const char*> cases[] = {
      {"/a%7eb", "/a~b"},
      {"/a%2fb", "/a/b"},
      {"/caf\xC3\xA9", "/caf%C3%A9"},
      {"/100%", "/100%25"},
      {"/bad%zz", "/bad%25zz"},
      {"/a b", "/a%20b"},
      {"/%25", "/%25"},
  };
  // The input is streamed on failure, so a mismatch names the path that caused it.
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeRobotsPath(in), want) << in;
}

}  // namespace
}  // namespace vantrel::audit
