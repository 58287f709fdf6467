// The page-level audit: findings about one crawled page that need no other
// page. All functions are pure (apart from reading the clock once per call)
// and safe to call from any thread.
#pragma once

#include <optional>
#include <vector>

#include "audit/robots_auditor.h"
#include "core/http_client.h"
#include "db/records.h"
#include "parser/page_data.h"

namespace vantrel::audit {

// Findings from a node's stored signals: status, robots rules, canonical,
// title, description, headings, word count, speed, size and URL form.
// A 4xx or 5xx status gives that one finding and nothing else. Without a
// robots auditor the robots.txt rule is skipped.
std::vector<db::AuditIssue> AuditNode(const db::CrawlNode& node, const RobotsAuditor* robots);

// Findings from extractor values the node does not store (language
// attribute, meta refresh, image alternative texts, generic anchors) and,
// for HTTPS pages whose response headers are given, the HSTS and
// X-Content-Type-Options headers. image_count takes part in no rule.
std::vector<db::AuditIssue> AuditPageEnrichment(const db::CrawlNode& node, std::string_view html_lang,
                                                bool has_meta_refresh, int image_count, int images_without_alt,
                                                int alt_texts_too_long, int generic_anchors,
                                                const core::HttpHeaders* headers);
std::vector<db::AuditIssue> AuditPageEnrichment(const db::CrawlNode& node, const parser::ExtractedPageData& page,
                                                const core::HttpHeaders* headers);

// CANONICAL_LOOP about page when its canonical names other's URL and other's
// canonical names page's URL (ignoring case and trailing slashes), and the
// two URLs differ.
std::optional<db::AuditIssue> DetectCanonicalLoop(const db::CrawlNode* page, const db::CrawlNode* other);

}  // namespace vantrel::audit
