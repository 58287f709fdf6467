// The site's URL tree, one level at a time: the folders and files directly
// under a path prefix, built from every one of the crawl's own URLs (the
// external checks are counted apart). A URL whose path ends in "/" is its
// folder's own page; any other is a file, a leaf of its folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "db/site_scope.h"

namespace vantrel::app {

struct TreeFolder {
  std::string Path;   // "/docs/"
  int64_t Count = 0;  // the site's URLs at or under it
  int64_t Ok = 0, Redirects = 0, Errors = 0;  // 2xx, 3xx, 4xx and 5xx (other statuses in none)
  double AvgLinkScore = 0;
  double AvgWords = 0;
};

struct TreeFile {
  std::string Path;  // path and query
  std::string URL;
  int64_t StatusCode = 0;
  double LinkScore = 0;
};

struct TreeLevel {
  std::string Prefix;
  int64_t Count = 0;  // the site's URLs at or under the prefix: folder counts plus files
  std::vector<TreeFolder> Folders;  // largest first, then by path
  std::vector<TreeFile> Files;      // by path, at most the limit
  int64_t FilesTotal = 0;
  int64_t SiteURLs = 0;             // every URL of the site
  std::vector<db::ValueCount> ExternalHosts;  // the external checks by host, most first
  int64_t ExternalURLs = 0;
};

// The level under `prefix` ("/" for the root; a prefix without a trailing
// slash gets one), listing at most `file_limit` files.
TreeLevel BuildTreeLevel(const std::vector<db::CrawlNode>& nodes, std::string prefix, size_t file_limit);

core::Json ToJson(const TreeLevel& t);

}  // namespace vantrel::app
