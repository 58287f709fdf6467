// Feeds arbitrary bytes to the robots.txt parser and matcher. The first line
// is a URL to ask about, the rest is the file. Beyond not crashing it checks
// that every rule without an end anchor matches its own pattern taken as a
// path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "audit/robots_auditor.h"
#include "audit/robots_txt.h"

namespace {

using namespace vantrel;

void check(bool ok, const char* what, std::string_view detail) {
  if (ok) return;
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view url = input.substr(0, newline);
  std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  audit::RobotsTxt txt = audit::ParseRobotsTxt(body);
  for (const auto& group : txt.groups) {
    for (const auto& rule : group.rules) {
      check(!rule.pattern().empty(), "empty pattern kept", body);
      if (rule.pattern().back() == '$') continue;
      check(rule.Matches(audit::NormalizeRobotsPath(rule.pattern())), "rule does not match its own pattern",
            rule.pattern());
    }
  }

  if (auto auditor = audit::NewRobotsAuditor(body, "Mozilla/5.0 (compatible; Vantrel/1.0)")) {
    (void)auditor->IsAllowed(url);
  }
  (void)audit::IsPathAllowed(audit::SelectRules(txt, url), url);
  return 0;
}
