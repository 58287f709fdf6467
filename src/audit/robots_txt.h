// A robots.txt parser and matcher following RFC 9309.
//
// Parsing is lenient: field names are case-insensitive, a leading UTF-8 BOM
// is skipped, lines may end in CR, LF or CRLF, "#" starts a comment, and
// lines that are not "name: value" are skipped. Consecutive user-agent lines
// share one group; a user-agent line after rules starts a new one; rules
// before the first user-agent line belong to no group and are dropped.
// Sitemap lines are collected wherever they stand. Input beyond
// kMaxRobotsTxtBytes is ignored.
//
// Matching compares the path and query of a URL with each rule's pattern,
// both with percent-escapes normalised. "*" matches any run of characters
// and a final "$" anchors the pattern at the end; patterns match from the
// first character of the path, so one written without its leading "/"
// matches nothing. The longest matching
// pattern decides; between an allow and a disallow of equal length the
// allow wins; when nothing matches the path is allowed.
//
//   RobotsTxt txt = ParseRobotsTxt(body);
//   std::vector<RobotsRule> rules = SelectRules(txt, "Mozilla/5.0 (compatible; Vantrel/1.0)");
//   bool ok = IsPathAllowed(rules, "/private/page?x=1");
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::audit {

// Bytes of a robots.txt read and parsed (RFC 9309 asks crawlers to read at
// least 500 KiB); the crawl reads this much and the rules use all of it.
inline constexpr size_t kMaxRobotsTxtBytes = 1024 * 1024;

// One allow or disallow line, compiled for matching.
class RobotsRule {
 public:
  RobotsRule(bool allow, std::string_view pattern);

  bool allow() const { return allow_; }
  const std::string& pattern() const { return pattern_; }
  // Length of the normalised pattern: the longer, the more specific.
  size_t specificity() const { return specificity_; }
  // Whether the rule covers a path already passed through NormalizeRobotsPath.
  bool Matches(std::string_view normalized_path) const;

 private:
  bool allow_;
  std::string pattern_;              // as written
  std::vector<std::string> pieces_;  // normalised literal runs between the "*"s
  bool anchored_end_ = false;        // the pattern ended in "$"
  size_t specificity_ = 0;
};

struct RobotsGroup {
  std::vector<std::string> agents;  // user-agent names, lower case ("*" for everyone)
  std::vector<RobotsRule> rules;    // in file order
};

struct RobotsTxt {
  std::vector<RobotsGroup> groups;    // in file order
  std::vector<std::string> sitemaps;  // in file order
};

// Never fails: whatever cannot be read is skipped.
RobotsTxt ParseRobotsTxt(std::string_view text);

// The rules that apply to a crawler sending user_agent. A group applies when
// one of its names equals the product token of a "name/version" element of
// the agent text or is a prefix of the whole text (ignoring case); the
// longest such name wins and all groups carrying it are merged. Otherwise the
// "*" groups apply; with none of them the result is empty (all allowed).
std::vector<RobotsRule> SelectRules(const RobotsTxt& txt, std::string_view user_agent);

// Canonical form for comparison: escapes are decoded, then bytes that are
// not printable ASCII, and "%" itself, are re-escaped with upper-case hex.
// So "/%7Euser", "/~user" compare equal, as do "/caf\xC3\xA9" and "/caf%c3%a9".
std::string NormalizeRobotsPath(std::string_view path);

// The deciding rule for a path (with its query, if any), or nullptr when no
// rule matches.
const RobotsRule* FindDecidingRule(const std::vector<RobotsRule>& rules, std::string_view path);
bool IsPathAllowed(const std::vector<RobotsRule>& rules, std::string_view path);

}  // namespace vantrel::audit
