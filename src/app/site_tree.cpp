/*
 * Builds one level of the site's URL tree from a crawl's nodes and turns it into JSON.
 * BuildTreeLevel counts URLs outside the site scope by host. Each site URL under the prefix is
 * either added to the sums of the immediate subfolder its path runs into or listed as a file.
 * Averages, sorting and the file cut follow.
 */
#include "app/site_tree.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "core/url.h"

namespace vantrel::app {

namespace {

// Path and query of a URL ("/" when it has no path).
std::string PathOf(const std::string& url) {
  auto u = core::ParseURL(url);
  // A URL that fails to parse is filed under the root.
  if (!u) return "/";
  std::string p = u->path.empty() ? "/" : u->path;
  if (u->has_query) p += "?" + u->query;
  return p;
}

struct Sums {
  TreeFolder folder;
  double link_score = 0, words = 0;
};

void Count(Sums& s, const db::CrawlNode& n) {
  ++s.folder.Count;
  // Statuses below 200, such as 0, raise Count but none of the three buckets.
  if (n.StatusCode >= 200 && n.StatusCode < 300) ++s.folder.Ok;
  else if (n.StatusCode >= 300 && n.StatusCode < 400) ++s.folder.Redirects;
  else if (n.StatusCode >= 400) ++s.folder.Errors;
  s.link_score += n.LinkScore;
  s.words += static_cast<double>(n.VisibleWordCount);
}

}  // namespace

TreeLevel BuildTreeLevel(const std::vector<db::CrawlNode>& nodes, std::string prefix, size_t file_limit) {
  // "docs" becomes "/docs/" and "" becomes "/"; an empty prefix takes the first branch, so back()
  // is never read on an empty string.
  if (prefix.empty() || prefix.front() != '/') prefix.insert(prefix.begin(), '/');
  if (prefix.back() != '/') prefix += '/';
  db::SiteScope scope(nodes);
  TreeLevel level;
  level.Prefix = prefix;
  std::map<std::string, Sums> folders;
  std::map<std::string, int64_t> external;
  for (const db::CrawlNode& n : nodes) {
    if (!scope.Contains(n)) {
      ++level.ExternalURLs;
      ++external[db::SiteHostKey(n.URL)];
      continue;
    }
    ++level.SiteURLs;
    const std::string path = PathOf(n.NormalizedURL.empty() ? n.URL : n.NormalizedURL);
    // Keeps paths under the prefix, and the prefix's own page written without its slash: for
    // prefix "/docs/", the path "/docs" passes because "/docs" + "/" equals it, and it then
    // becomes a file with an empty rest.
    if (!path.starts_with(prefix) && path + "/" != prefix) continue;
    ++level.Count;
    const std::string_view rest = path.size() > prefix.size() ? std::string_view(path).substr(prefix.size()) : "";
    const auto slash = rest.find('/');
    const auto query = rest.find('?');
    // A slash before any '?' puts the URL in a subfolder, while a slash only inside the query does
    // not. With prefix "/", "/a/b?x" counts toward "/a/", but "/a?next=/b" is a file.
    if (slash != std::string_view::npos && (query == std::string_view::npos || slash < query)) {
      const std::string folder = prefix + std::string(rest.substr(0, slash + 1));
      Sums& s = folders[folder];
      s.folder.Path = folder;
      Count(s, n);
      continue;
    }
    // The prefix's own page or a file directly in it.
    ++level.FilesTotal;
    level.Files.push_back({path, n.URL, n.StatusCode, n.LinkScore});
  }
  for (auto& [path, s] : folders) {
    // A folder enters the map only together with a URL it counts, so Count is at least 1 and the
    // division never divides by zero.
    s.folder.AvgLinkScore = s.link_score / static_cast<double>(s.folder.Count);
    s.folder.AvgWords = s.words / static_cast<double>(s.folder.Count);
    level.Folders.push_back(s.folder);
  }
  // stable_sort keeps the map's path order among folders of equal count.
  std::stable_sort(level.Folders.begin(), level.Folders.end(),
                   [](const TreeFolder& a, const TreeFolder& b) { return a.Count > b.Count; });
  std::sort(level.Files.begin(), level.Files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.Path < b.Path; });
  // FilesTotal keeps the count from before this cut.
  if (level.Files.size() > file_limit) level.Files.resize(file_limit);
  for (const auto& [host, count] : external) level.ExternalHosts.push_back({host, count});
  std::stable_sort(level.ExternalHosts.begin(), level.ExternalHosts.end(),
                   [](const db::ValueCount& a, const db::ValueCount& b) { return a.Count > b.Count; });
  return level;
}

core::Json ToJson(const TreeLevel& t) {
  core::Json folders = core::Json::array();
  for (const auto& f : t.Folders) {
    folders.push_back({{"path", f.Path}, {"count", f.Count}, {"ok", f.Ok}, {"redirects", f.Redirects},
                       {"errors", f.Errors}, {"avg_link_score", f.AvgLinkScore}, {"avg_words", f.AvgWords}});
  }
  core::Json files = core::Json::array();
  for (const auto& f : t.Files) {
    files.push_back({{"path", f.Path}, {"url", f.URL}, {"status_code", f.StatusCode}, {"link_score", f.LinkScore}});
  }
  core::Json hosts = core::Json::array();
  for (const auto& h : t.ExternalHosts) hosts.push_back({{"value", h.Value}, {"count", h.Count}});
  return {{"prefix", t.Prefix},           {"count", t.Count},          {"folders", std::move(folders)},
          {"files", std::move(files)},    {"files_total", t.FilesTotal}, {"site_urls", t.SiteURLs},
          {"external_hosts", std::move(hosts)}, {"external_urls", t.ExternalURLs}};
}

}  // namespace vantrel::app
