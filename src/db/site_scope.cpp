#include "db/site_scope.h"

#include <sqlite3.h>

#include <algorithm>

namespace vantrel::db {

std::string SiteHostKey(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') + 1);  // an IPv6 literal keeps its colons
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  std::string key(host);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (key.starts_with("www.") && key.size() > 4) key.erase(0, 4);
  return key;
}

SiteScope::SiteScope(const std::vector<CrawlNode>& nodes) {
  for (const CrawlNode& node : nodes) {
    if (node.Depth == 0) hosts_.insert(SiteHostKey(node.NormalizedURL.empty() ? node.URL : node.NormalizedURL));
  }
}

bool SiteScope::Contains(const CrawlNode& node) const {
  if (hosts_.empty() || node.Depth == 0) return true;
  return hosts_.contains(SiteHostKey(node.NormalizedURL.empty() ? node.URL : node.NormalizedURL));
}

int64_t SiteScope::CountSiteNodes(const std::vector<CrawlNode>& nodes) const {
  return std::count_if(nodes.begin(), nodes.end(), [this](const CrawlNode& n) { return Contains(n); });
}

namespace {
void SiteHostSQL(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
  const unsigned char* text = sqlite3_value_text(argv[0]);
  if (text == nullptr) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string key = SiteHostKey(reinterpret_cast<const char*>(text));
  sqlite3_result_text(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

void RegisterSiteHostFunction(sqlite3* db) {
  sqlite3_create_function_v2(db, "site_host", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             &SiteHostSQL, nullptr, nullptr, nullptr);
}

}  // namespace vantrel::db
