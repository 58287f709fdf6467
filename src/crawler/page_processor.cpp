// One crawl item's answer: classify the response, extract and audit HTML
// pages once, optionally render and compare them, and turn every link into
// an edge and a link to offer the frontier.
#include "crawler/page_processor.h"

#include <fmt/format.h>

#include "audit/audit.h"
#include "core/hash.h"
#include "core/strings.h"
#include "core/time.h"
#include "crawler/normalizer.h"
#include "crawler/page_signals.h"
#include "crawler/render_step.h"
#include "db/site_scope.h"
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

void Append(std::vector<db::AuditIssue>& to, std::vector<db::AuditIssue>&& from) {
  for (auto& i : from) to.push_back(std::move(i));
}

bool IsHTML(const std::string& content_type) {
  return core::ToLowerASCII(content_type).find("text/html") != std::string::npos;
}

// A redirect answer: the edge to its target and the target as the one link
// to offer; a seed redirecting within the site moves the crawl's base.
void ProcessRedirect(const CrawlItem& item, const core::HttpResponse& r, const PageContext& pc, PageResult& out) {
  db::CrawlNode& node = out.node;
  node.IsIndexable = false;
  if (!r.headers.Has("Location")) return;
  std::string location = r.headers.Get("Location");
  node.IndexabilityReason = fmt::format("Redirect ({} -> {})", node.StatusCode, location);
  auto item_url = core::ParseURL(item.NormalizedURL);
  const core::URL* resolve_base = (item_url && !item_url->host.empty()) ? &*item_url : &pc.base;
  auto target = NormalizeURL(location, resolve_base, pc.config->FrontierConfig.NormalizerConfig);
  if (!target) return;
  const bool internal = IsInternalURL(*target, &pc.base, pc.config->FrontierConfig.IncludeSubdomains);
  const bool seed_moves = item.Depth == 0 && internal;
  if (seed_moves) out.new_base = *target;
  out.edges.AddSource(pc.config->CrawlID, item.NormalizedURL, core::URLHash(item.NormalizedURL));
  out.edges.AddLink(*target, core::URLHash(*target), fmt::format("HTTP {} Redirect", node.StatusCode), "redirect", 0,
                    internal);
  out.links.push_back({std::move(*target), "Redirect", internal});
  out.links_source_depth = seed_moves ? -1 : item.Depth;
}

// What rendering a script-built page adds: the comparison's findings and
// the links only the rendered document has.
struct RenderedAdditions {
  std::vector<db::AuditIssue> issues;
  std::vector<parser::ExtractedLink> injected_links;
};

// Renders the page and fills the signals the server HTML lacked into its
// node. Nothing when rendering fails or yields no document.
std::optional<RenderedAdditions> RenderPage(const core::Context& ctx, const parser::ExtractedPageData& page,
                                            const PageContext& pc, db::CrawlNode& node) {
  auto hydrated = RenderHydratedHTML(*pc.renderer, ctx, node.NormalizedURL);
  if (!hydrated || hydrated->empty()) return std::nullopt;
  auto rendered = parser::ExtractPage(*hydrated);
  if (!rendered) return std::nullopt;
  audit::DOMComparison comparison = audit::CompareExtractedDOM(page, *rendered, node.URL, pc.config->CrawlID);
  CopyPageSignals(*rendered, SignalCopy::kFillEmpty, node);
  return RenderedAdditions{std::move(comparison.Issues), std::move(comparison.Diff.InjectedLinks)};
}

// Every link: an edge, and a link to offer whether or not the frontier
// takes it (offered with `offered_anchor` when one is given).
void AddLinks(std::vector<parser::ExtractedLink>& links, const core::URL* link_base, const PageContext& pc,
              const char* offered_anchor, PageResult& out) {
  const CrawlerConfig& cfg = *pc.config;
  out.links.reserve(out.links.size() + links.size());
  for (auto& link : links) {
    core::URL parsed;
    auto target = NormalizeURL(link.RawURL, link_base, cfg.FrontierConfig.NormalizerConfig, &parsed);
    if (!target) continue;
    const bool internal = IsInternalURL(parsed, &pc.base, cfg.FrontierConfig.IncludeSubdomains);
    out.edges.AddLink(*target, core::URLHash(*target), link.AnchorText, link.Rel, static_cast<int64_t>(link.Position),
                      internal);
    out.links.push_back(
        {std::move(*target), offered_anchor != nullptr ? std::string(offered_anchor) : std::move(link.AnchorText),
         internal});
  }
}

// An HTML page below 300: signals, rendering, indexability, findings and
// links. With rendering, the node's signals are the server HTML's with the
// rendered values filled in where it had none, and indexability and the
// page-level findings are judged on those stored values, so the findings
// never contradict what the node shows.
void ProcessHTML(const core::Context& ctx, const core::HttpResponse& r, const std::string& header_robots,
                 const std::string& header_canonical, const PageContext& pc, PageResult& out) {
  db::CrawlNode& node = out.node;
  const CrawlerConfig& cfg = *pc.config;
  const std::string& body = r.body;
  node.SizeBytes = static_cast<int64_t>(body.size());
  auto page = parser::ExtractPage(body);
  if (!page) {
    node.IndexabilityReason = "HTML Parse Error: " + page.error().Message();
    return;
  }
  CopyPageSignals(*page, SignalCopy::kAll, node);

  // Robots directives: header value first, then the meta value.
  if (!page->RobotsDirectives.empty()) {
    node.RobotsDirectives =
        header_robots.empty() ? page->RobotsDirectives : header_robots + ", " + page->RobotsDirectives;
  }
  // Canonical: the page's own wins over the header's.
  node.CanonicalCount = page->CanonicalCount;
  if (!page->Canonical.empty()) {
    if (!header_canonical.empty() && CanonicalKey(header_canonical) != CanonicalKey(page->Canonical)) {
      ++node.CanonicalCount;
    }
    node.Canonical = page->Canonical;
  } else if (!header_canonical.empty()) {
    node.CanonicalCount = 1;
  }

  std::optional<RenderedAdditions> rendered;
  if (cfg.EnableJSRendering && pc.renderer != nullptr &&
      (!cfg.SmartHybridJS || PageNeedsRendering(body, page->VisibleWordCount))) {
    rendered = RenderPage(ctx, *page, pc, node);
  }

  auto verdict = parser::EvaluateIndexability(static_cast<int>(node.StatusCode), node.Canonical,
                                              node.NormalizedURL, node.RobotsDirectives);
  node.IsIndexable = verdict.indexable;
  node.IndexabilityReason = verdict.reason;

  // Page-level findings, structured data, enrichment and the rendered
  // comparison, in that order.
  out.issues = audit::AuditNode(node, pc.robots);
  Append(out.issues, audit::AuditSchemaBlocks(page->JSONLDBlocks, cfg.CrawlID, node.URL).Issues);
  Append(out.issues, audit::AuditPageEnrichment(node, *page, &r.headers));
  if (rendered) Append(out.issues, std::move(rendered->issues));

  // The server HTML's links, then those only the rendered document has:
  // edges alike, the latter offered with their marker anchor.
  auto node_url = core::ParseURL(node.URL);
  const core::URL* link_base = (node_url && !node_url->host.empty()) ? &*node_url : &pc.base;
  const bool injected = rendered && !rendered->injected_links.empty();
  if (!page->Links.empty() || injected) {
    out.edges.AddSource(cfg.CrawlID, node.NormalizedURL, core::URLHash(node.NormalizedURL));
  }
  AddLinks(page->Links, link_base, pc, nullptr, out);
  if (injected) AddLinks(rendered->injected_links, link_base, pc, "JS Hydrated Link", out);
}

}  // namespace

core::HttpRequest BuildPageRequest(const CrawlItem& item, const CrawlerConfig& cfg,
                                   std::optional<std::pair<std::string, std::string>> credentials) {
  core::HttpRequest req;
  req.url = item.NormalizedURL;
  req.headers.Add("User-Agent", cfg.UserAgent);
  req.headers.Add("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  req.headers.Add("Accept-Language", "en-US,en;q=0.5");
  req.basic_auth = std::move(credentials);
  // Only internal HTML answers below 300 are read; everything else is
  // judged by its status and headers.
  const bool fetch_only = item.FetchOnly;
  req.want_body = [fetch_only](const core::HttpResponse& r) {
    if (fetch_only || r.status_code >= 300) return false;
    return IsHTML(r.headers.Get("Content-Type"));
  };
  return req;
}

PageResult ProcessPage(const core::Context& ctx, const CrawlItem& item,
                       const core::Result<core::HttpResponse>& response, std::chrono::milliseconds elapsed,
                       const PageContext& pc) {
  PageResult out;
  out.links_source_depth = item.Depth;
  db::CrawlNode& node = out.node;
  node.CrawlID = pc.config->CrawlID;
  node.URL = item.NormalizedURL;
  node.NormalizedURL = item.NormalizedURL;
  node.Depth = item.Depth;
  node.ResponseTimeMs = response ? response->first_byte_ms : elapsed.count();
  node.CreatedAt = core::Time::Now();

  // Transport failure.
  if (!response) {
    out.transport_error = true;
    node.StatusCode = 0;
    node.StatusText = "Connection Error";
    node.IndexabilityReason = response.error().Message();
    return out;
  }

  // Status and header signals.
  const core::HttpResponse& r = *response;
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

  if (item.FetchOnly) {
    // External items are checked, never read.
    node.IsIndexable = false;
    node.IndexabilityReason = db::kExternalCheckReason;
    if (node.StatusCode >= 400) out.issues = audit::AuditNode(node, pc.robots);
  } else if (node.StatusCode >= 300 && node.StatusCode <= 399) {
    ProcessRedirect(item, r, pc, out);
  } else if (node.StatusCode >= 400) {
    // HTTP errors: the page-level findings, nothing read.
    node.IsIndexable = false;
    out.issues = audit::AuditNode(node, pc.robots);
  } else if (!IsHTML(node.ContentType)) {
    // Anything but HTML is recorded by its headers only.
    node.IsIndexable = false;
    node.IndexabilityReason = "Non-HTML Resource";
  } else {
    ProcessHTML(ctx, r, header_robots, header_canonical, pc, out);
  }
  return out;
}

}  // namespace vantrel::crawler
