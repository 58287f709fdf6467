/*
 * Decides whether a fetched page may be indexed by checking the status code, then the robots
 * directives, then the canonical, and returns the first failing reason or "Indexable".
 */
#include "parser/indexability.h"

#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

std::string_view TrimTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

IndexabilityVerdict EvaluateIndexability(int status_code, std::string_view canonical,
                                         std::string_view normalized_url,
                                         std::string_view robots_directives) {
  if (status_code < 200 || status_code >= 300) return {false, "Non-200 Status Code"};
  if (ToLower(robots_directives).find("noindex") != std::string::npos) {
    return {false, "Meta Noindex"};
  }
  if (!canonical.empty()) {
    const std::string canon = ToLower(canonical);
    const std::string url = ToLower(normalized_url);
    const std::string_view canon_cmp = TrimTrailingSlashes(canon);
    if (!canon_cmp.empty() && canon_cmp != TrimTrailingSlashes(url)) {
      return {false, "Canonicalised to Another URL"};
    }
  }
  return {true, "Indexable"};
}

}  // namespace vantrel::parser
