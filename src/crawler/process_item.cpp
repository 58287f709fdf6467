// One crawl item: fetch once without following redirects, classify the
// response, extract and audit HTML pages, optionally render them, and turn
// every link into an edge and a frontier push.
#include <fmt/format.h>

#include "audit/audit.h"
#include "core/hash.h"
#include "core/strings.h"
#include "core/time.h"
#include "core/url.h"
#include "crawler/engine.h"
#include "crawler/render_step.h"
#include "parser/parser.h"

namespace vantrel::crawler {

namespace {

// The canonical of a `Link` header: the text between its first '<' and the
// next '>' when the header declares rel=canonical.
std::string LinkHeaderCanonical(const core::HttpHeaders& headers) {
  std::string link = headers.Get("Link");
  if (link.empty()) return "";
  std::string lower = core::ToLowerASCII(link);
  if (lower.find("rel=\"canonical\"") == std::string::npos && lower.find("rel=canonical") == std::string::npos) {
    return "";
  }
  auto open = link.find('<');
  if (open == std::string::npos) return "";
  auto close = link.find('>', open + 1);
  if (close == std::string::npos) return "";
  return link.substr(open + 1, close - open - 1);
}

std::string CanonicalKey(std::string_view url) {
  std::string key = core::ToLowerASCII(url);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

void CrawlerEngine::processItem(const core::Context& ctx, const CrawlItem& item) {
  // 1. Politeness: the host's token bucket. A failed wait means a stop.
  if (!frontier_->WaitRateLimit(ctx, item.NormalizedURL)) return;

  // 2-3. The request.
  core::HttpRequest req;
  req.url = item.NormalizedURL;
  req.headers.Add("User-Agent", cfg_.UserAgent);
  req.headers.Add("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  req.headers.Add("Accept-Language", "en-US,en;q=0.5");
  req.basic_auth = credentialsFor(item.NormalizedURL);
  // Only internal HTML answers below 300 are read; everything else is
  // judged by its status and headers.
  const bool fetch_only = item.FetchOnly;
  req.want_body = [fetch_only](const core::HttpResponse& r) {
    if (fetch_only || r.status_code >= 300) return false;
    return core::ToLowerASCII(r.headers.Get("Content-Type")).find("text/html") != std::string::npos;
  };

  // 4. Send and time until the headers.
  auto started = std::chrono::steady_clock::now();
  auto resp = client_->Do(ctx, req);
  auto elapsed = std::chrono::steady_clock::now() - started;

  // 5. The node.
  db::CrawlNode node;
  node.CrawlID = cfg_.CrawlID;
  node.URL = item.NormalizedURL;
  node.NormalizedURL = item.NormalizedURL;
  node.Depth = item.Depth;
  node.ResponseTimeMs = resp ? resp->first_byte_ms
                             : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  node.CreatedAt = core::Time::Now();

  // 6. Transport failure.
  if (!resp) {
    ++errorCount_;
    ++crawledCount_;
    node.StatusCode = 0;
    node.StatusText = "Connection Error";
    node.IndexabilityReason = resp.error().Message();
    bufferNode(ctx, std::move(node));
    return;
  }

  // 7. Status and header signals.
  ++crawledCount_;
  const core::HttpResponse& r = *resp;
  node.StatusCode = r.status_code;
  node.StatusText = std::string(core::StatusText(r.status_code));
  node.ContentType = r.headers.Get("Content-Type");
  std::string header_robots;
  if (auto tags = r.headers.Values("X-Robots-Tag"); !tags.empty()) {
    header_robots = core::Join(tags, ", ");
    node.RobotsDirectives = header_robots;
  }
  const std::string header_canonical = LinkHeaderCanonical(r.headers);
  node.Canonical = header_canonical;
  const audit::RobotsAuditor* robots = robotsAuditor_ ? &*robotsAuditor_ : nullptr;

  // 8. External items are checked, never read.
  if (item.FetchOnly) {
    node.IsIndexable = false;
    node.IndexabilityReason = "External URL Verification";
    if (node.StatusCode >= 400) bufferIssues(audit::AuditNode(node, robots));
    bufferNode(ctx, std::move(node));
    return;
  }

  // 9. Redirects become an edge and a push of the target.
  if (node.StatusCode >= 300 && node.StatusCode <= 399) {
    node.IsIndexable = false;
    std::string location = r.headers.Get("Location");
    if (r.headers.Has("Location")) {
      node.IndexabilityReason = fmt::format("Redirect ({} -> {})", node.StatusCode, location);
      core::URL base = frontier_->BaseURL();
      auto item_url = core::ParseURL(item.NormalizedURL);
      const core::URL* resolve_base = (item_url && !item_url->host.empty()) ? &*item_url : &base;
      auto target = NormalizeURL(location, resolve_base, cfg_.FrontierConfig.NormalizerConfig);
      if (target) {
        bool internal = IsInternalURL(*target, &base, cfg_.FrontierConfig.IncludeSubdomains);
        bool seed_moves = item.Depth == 0 && internal;
        if (seed_moves) frontier_->SetBaseURL(*target);
        bufferEdge(makeEdge(item.NormalizedURL, *target, fmt::format("HTTP {} Redirect", node.StatusCode),
                            "redirect", 0, internal));
        (void)frontier_->Push(*target, item.NormalizedURL, "Redirect", seed_moves ? -1 : item.Depth);
      }
    }
    bufferNode(ctx, std::move(node));
    return;
  }

  // 10. HTTP errors: the page-level findings, nothing read.
  if (node.StatusCode >= 400) {
    node.IsIndexable = false;
    bufferIssues(audit::AuditNode(node, robots));
    bufferNode(ctx, std::move(node));
    return;
  }

  // 11. Anything but HTML is recorded by its headers only.
  if (core::ToLowerASCII(node.ContentType).find("text/html") == std::string::npos) {
    node.IsIndexable = false;
    node.IndexabilityReason = "Non-HTML Resource";
    bufferNode(ctx, std::move(node));
    return;
  }

  // 12-13. The body (at most kMaxBodyBytes) and its extraction.
  const std::string& body = r.body;
  node.SizeBytes = static_cast<int64_t>(body.size());
  auto page = parser::ExtractPage(body);
  if (!page) {
    node.IndexabilityReason = "HTML Parse Error: " + page.error().Message();
    bufferNode(ctx, std::move(node));
    return;
  }

  // 14. Page signals.
  node.Title = page->Title;
  node.TitleCount = page->TitleCount;
  node.TitlePixelWidth = page->TitlePixelWidth;
  node.MetaDescription = page->MetaDescription;
  node.MetaDescCount = page->MetaDescCount;
  node.DescPixelWidth = page->DescPixelWidth;
  node.H1 = page->H1;
  node.H1Count = page->H1Count;
  node.H2 = page->H2;
  node.H2Count = page->H2Count;
  node.VisibleWordCount = page->VisibleWordCount;
  node.ContentHash = page->ContentHash;
  node.SimHash = page->SimHash;

  // 15. Robots directives: header value first, then the meta value.
  if (!page->RobotsDirectives.empty()) {
    node.RobotsDirectives =
        header_robots.empty() ? page->RobotsDirectives : header_robots + ", " + page->RobotsDirectives;
  }

  // 16. Canonical: the page's own wins over the header's.
  node.CanonicalCount = page->CanonicalCount;
  if (!page->Canonical.empty()) {
    if (!header_canonical.empty() && CanonicalKey(header_canonical) != CanonicalKey(page->Canonical)) {
      ++node.CanonicalCount;
    }
    node.Canonical = page->Canonical;
  } else if (!header_canonical.empty()) {
    node.CanonicalCount = 1;
  }

  // 17. Indexability.
  auto verdict = parser::EvaluateIndexability(static_cast<int>(node.StatusCode), node.Canonical,
                                              node.NormalizedURL, node.RobotsDirectives);
  node.IsIndexable = verdict.indexable;
  node.IndexabilityReason = verdict.reason;

  // 18. Page-level findings, structured data and enrichment, in that order.
  std::vector<db::AuditIssue> issues = audit::AuditNode(node, robots);
  auto schema = audit::ExtractSchemaJSONLD(body, cfg_.CrawlID, node.URL);
  for (auto& i : schema.Issues) issues.push_back(std::move(i));
  for (auto& i : audit::AuditPageEnrichment(node, *page, &r.headers)) issues.push_back(std::move(i));
  bufferIssues(std::move(issues));

  // 19. Rendering of script-built pages.
  if (cfg_.EnableJSRendering && renderer_ &&
      (!cfg_.SmartHybridJS || PageNeedsRendering(body, page->VisibleWordCount))) {
    auto hydrated = RenderHydratedHTML(*renderer_, ctx, node.NormalizedURL);
    if (hydrated && !hydrated->empty()) {
      auto comparison = audit::CompareDOM(body, *hydrated, node.URL, cfg_.CrawlID);
      if (comparison) bufferIssues(comparison->Issues);
      if (auto rendered = parser::ExtractPage(*hydrated)) {
        if (node.Title.empty()) {
          node.Title = rendered->Title;
          node.TitleCount = rendered->TitleCount;
          node.TitlePixelWidth = rendered->TitlePixelWidth;
        }
        if (node.H1.empty()) {
          node.H1 = rendered->H1;
          node.H1Count = rendered->H1Count;
        }
        if (node.Canonical.empty()) {
          node.Canonical = rendered->Canonical;
          node.CanonicalCount = rendered->CanonicalCount;
        }
        node.VisibleWordCount = std::max<int64_t>(node.VisibleWordCount, rendered->VisibleWordCount);
      }
      if (comparison) {
        for (const auto& link : comparison->Diff.InjectedLinks) {
          (void)frontier_->Push(link.RawURL, node.NormalizedURL, "JS Hydrated Link", item.Depth);
        }
      }
    }
  }

  // 20. Every link: an edge, and a push whether or not the frontier takes it.
  core::URL base = frontier_->BaseURL();
  auto node_url = core::ParseURL(node.URL);
  const core::URL* link_base = (node_url && !node_url->host.empty()) ? &*node_url : &base;
  std::vector<Frontier::LinkToPush> pushes;
  pushes.reserve(page->Links.size());
  for (const auto& link : page->Links) {
    auto target = NormalizeURL(link.RawURL, link_base, cfg_.FrontierConfig.NormalizerConfig);
    if (!target) continue;
    bool internal = IsInternalURL(*target, &base, cfg_.FrontierConfig.IncludeSubdomains);
    bufferEdge(makeEdge(node.NormalizedURL, *target, link.AnchorText, link.Rel, static_cast<int64_t>(link.Position),
                        internal));
    pushes.push_back({std::move(*target), link.AnchorText});
  }
  frontier_->PushLinks(pushes, node.NormalizedURL, item.Depth);

  // 21. The node itself.
  bufferNode(ctx, std::move(node));
}

}  // namespace vantrel::crawler
