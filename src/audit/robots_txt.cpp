#include "audit/robots_txt.h"

#include <algorithm>
#include <cstdint>

#include "core/strings.h"

namespace vantrel::audit {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The name of a user-agent line: "*", or the leading product token of the
// value ("Googlebot/2.1" and "Googlebot" both name "googlebot"). Empty when
// the value holds no token.
std::string AgentName(std::string_view value) {
  if (value == "*") return "*";
  size_t n = 0;
  while (n < value.size() && IsTokenChar(value[n])) ++n;
  return core::ToLowerASCII(value.substr(0, n));
}

// Lower-case product tokens of the "name/version" elements of an agent text:
// "Mozilla/5.0 (compatible; Vantrel/1.0; +https://x.example/bot)" gives
// "mozilla" and "vantrel".
std::vector<std::string> ProductTokens(std::string_view agent) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < agent.size()) {
    while (i < agent.size() && std::string_view(" \t();,").find(agent[i]) != std::string_view::npos) ++i;
    size_t start = i;
    while (i < agent.size() && std::string_view(" \t();,").find(agent[i]) == std::string_view::npos) ++i;
    std::string_view element = agent.substr(start, i - start);
    size_t slash = element.find('/');
    if (slash == 0 || slash == std::string_view::npos) continue;
    std::string_view name = element.substr(0, slash);
    if (std::all_of(name.begin(), name.end(), IsTokenChar)) tokens.push_back(core::ToLowerASCII(name));
  }
  return tokens;
}

// Cuts text at the size cap, dropping a last line that the cut left partial
// (half a "Disallow: /private" must not become "Disallow: /").
std::string_view CapInput(std::string_view text) {
  if (text.size() <= kMaxRobotsTxtBytes) return text;
  std::string_view head = text.substr(0, kMaxRobotsTxtBytes);
  char next = text[kMaxRobotsTxtBytes];
  if (next == '\n' || next == '\r') return head;
  size_t end = head.find_last_of("\r\n");
  return end == std::string_view::npos ? std::string_view() : head.substr(0, end);
}

}  // namespace

std::string NormalizeRobotsPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    auto byte = static_cast<uint8_t>(path[i]);
    if (byte == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
      byte = static_cast<uint8_t>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    }
    if (byte <= 0x20 || byte >= 0x7F || byte == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

RobotsRule::RobotsRule(bool allow, std::string_view pattern) : allow_(allow), pattern_(pattern) {
  // Only a final "$" is an anchor; elsewhere it is an ordinary character.
  if (!pattern.empty() && pattern.back() == '$') {
    anchored_end_ = true;
    pattern.remove_suffix(1);
    ++specificity_;
  }
  size_t start = 0;
  while (true) {
    size_t star = pattern.find('*', start);
    pieces_.push_back(NormalizeRobotsPath(pattern.substr(start, star - start)));
    specificity_ += pieces_.back().size();
    if (star == std::string_view::npos) break;
    ++specificity_;
    start = star + 1;
  }
}

bool RobotsRule::Matches(std::string_view path) const {
  const std::string& first = pieces_.front();
  if (pieces_.size() == 1) return anchored_end_ ? path == first : path.starts_with(first);
  if (!path.starts_with(first)) return false;
  // With "*" as the only wildcard, taking the leftmost place of every middle
  // piece never loses a match.
  size_t pos = first.size();
  for (size_t k = 1; k + 1 < pieces_.size(); ++k) {
    size_t found = path.find(pieces_[k], pos);
    if (found == std::string_view::npos) return false;
    pos = found + pieces_[k].size();
  }
  const std::string& last = pieces_.back();
  if (anchored_end_) return path.size() >= pos + last.size() && path.ends_with(last);
  return path.find(last, pos) != std::string_view::npos;
}

RobotsTxt ParseRobotsTxt(std::string_view text) {
  text = CapInput(text);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  RobotsTxt txt;
  RobotsGroup* group = nullptr;  // the group rules go to; none before the first user-agent line
  bool group_has_rules = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    line = line.substr(0, line.find('#'));
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = core::ToLowerASCII(core::TrimSpace(line.substr(0, colon)));
    std::string_view value = core::TrimSpace(line.substr(colon + 1));

    if (key == "user-agent") {
      if (group == nullptr || group_has_rules) {
        group = &txt.groups.emplace_back();
        group_has_rules = false;
      }
      if (std::string name = AgentName(value); !name.empty()) group->agents.push_back(std::move(name));
    } else if (key == "allow" || key == "disallow") {
      if (group == nullptr) continue;
      group_has_rules = true;
      // An empty value states no rule ("Disallow:" allows everything).
      if (!value.empty()) group->rules.emplace_back(key == "allow", value);
    } else if (key == "sitemap") {
      if (!value.empty()) txt.sitemaps.emplace_back(value);
    }
  }
  return txt;
}

std::vector<RobotsRule> SelectRules(const RobotsTxt& txt, std::string_view user_agent) {
  const std::string agent = core::ToLowerASCII(user_agent);
  const std::vector<std::string> tokens = ProductTokens(agent);

  // A group applies when its name is one of the agent's product tokens or a
  // prefix of the whole agent text; the longest such name wins.
  std::string best;
  for (const RobotsGroup& group : txt.groups) {
    for (const std::string& name : group.agents) {
      if (name == "*" || name.size() <= best.size()) continue;
      bool is_token = std::find(tokens.begin(), tokens.end(), name) != tokens.end();
      if (is_token || agent.starts_with(name)) best = name;
    }
  }
  if (best.empty()) best = "*";

  std::vector<RobotsRule> rules;
  for (const RobotsGroup& group : txt.groups) {
    if (std::find(group.agents.begin(), group.agents.end(), best) == group.agents.end()) continue;
    rules.insert(rules.end(), group.rules.begin(), group.rules.end());
  }
  return rules;
}

const RobotsRule* FindDecidingRule(const std::vector<RobotsRule>& rules, std::string_view path) {
  const std::string normalized = NormalizeRobotsPath(path);
  const RobotsRule* best = nullptr;
  for (const RobotsRule& rule : rules) {
    if (!rule.Matches(normalized)) continue;
    if (best == nullptr || rule.specificity() > best->specificity() ||
        (rule.specificity() == best->specificity() && rule.allow() && !best->allow())) {
      best = &rule;
    }
  }
  return best;
}

bool IsPathAllowed(const std::vector<RobotsRule>& rules, std::string_view path) {
  const RobotsRule* rule = FindDecidingRule(rules, path);
  return rule == nullptr || rule->allow();
}

}  // namespace vantrel::audit
