// What one fetched URL becomes: its node, the edges of its links and
// redirect, its page-level findings, and the links to offer the frontier.
// The engine fetches and routes; everything between the response and those
// records happens here, reading only the context it is given.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audit/robots_auditor.h"
#include "core/context.h"
#include "core/http_client.h"
#include "core/url.h"
#include "crawler/config.h"
#include "crawler/frontier.h"
#include "db/link_batch.h"
#include "db/records.h"

namespace vantrel::headless {
class HeadlessRenderer;
}

namespace vantrel::crawler {

// Read-only inputs of one page's processing. The renderer is used from
// several workers at once (it limits its own tabs).
struct PageContext {
  const CrawlerConfig* config = nullptr;
  core::URL base;                                 // the crawl's base URL now
  const audit::RobotsAuditor* robots = nullptr;   // null without robots.txt rules
  headless::HeadlessRenderer* renderer = nullptr; // null when pages are not rendered
};

struct PageResult {
  db::CrawlNode node;
  db::LinkBatch edges;
  std::vector<db::AuditIssue> issues;
  // Links to offer the frontier, in order, from the depth below.
  std::vector<Frontier::NormalizedLink> links;
  int links_source_depth = 0;
  // Set when the seed redirects within the site: the crawl's new base URL,
  // to be set before the links are offered.
  std::optional<std::string> new_base;
  bool transport_error = false;  // no answer at all (counted as an error)
};

// The request for an item: the crawl's agent and accept headers, the
// credentials given (the caller decides where they may go), and a body
// read only for internal HTML answers below 300.
core::HttpRequest BuildPageRequest(const CrawlItem& item, const CrawlerConfig& cfg,
                                   std::optional<std::pair<std::string, std::string>> credentials);

// Turns the answer (or the transport error) to the item's request into its
// records. `elapsed` is the time until the answer's headers, used when
// there is no answer. Renders the page when the configuration asks for it
// and the context has a renderer. Never fails: a page that cannot be
// fetched or parsed is a node that says why.
PageResult ProcessPage(const core::Context& ctx, const CrawlItem& item,
                       const core::Result<core::HttpResponse>& response, std::chrono::milliseconds elapsed,
                       const PageContext& page_ctx);

}  // namespace vantrel::crawler
