// Auditing: what other subsystems may use.
//
// - RobotsAuditor / NewRobotsAuditor (robots_auditor.h): the robots.txt
//   rules for this crawler on one site and the sitemaps the file announces;
//   the parser and matcher underneath are in robots_txt.h.
// - AuditNode, AuditPageEnrichment, DetectCanonicalLoop (page_rules.h): the
//   page-level findings.
// - AuditCorpus (corpus.h): the site-wide findings of a finished crawl,
//   reading the per-page link facts of link_results.h.
// - FindNearPairsIndexed (near_duplicates.h): near-duplicate fingerprint
//   pairs without comparing every pair.
// - URLMatchKey (url_key.h): the loose URL form audits match URLs under.
// - ExtractSchemaJSONLD, SchemaEntity (schema.h): JSON-LD structured data.
// - CompareDOM, DOMDiff (dom_diff.h): server HTML against rendered HTML.
// - LLMsTxtAuditor / NewLLMsTxtAuditor, GenerateLLMsTxt (llms_txt.h): the
//   live audit of a site's llms.txt and a fresh one written from crawled nodes.
// - ScoreSiteGEO, SiteGEOScore (geo.h): how much of each page a crawler that
//   runs no scripts sees, graded per page and for the site.
// - GenerateAIGroundingPack, GenerateLLMsFullTxt, GenerateEntityGroundingHTML
//   (ai_grounding.h): llms.txt, llms-full.txt and the entity page from a crawl.
// - RunAIVisibilityProbe (ai_visibility.h): whether AI assistants would name
//   the brand, asked live through a chat gateway or simulated from the crawl.
// - BotParityAuditor / NewBotParityAuditor (bot_parity.h): one URL fetched
//   as Googlebot and as three AI crawlers, and the differences as findings.
//
// findings.h, home_node.h and text.h are internal.
#pragma once

#include "audit/ai_grounding.h"
#include "audit/ai_visibility.h"
#include "audit/bot_parity.h"
#include "audit/corpus.h"
#include "audit/dom_diff.h"
#include "audit/geo.h"
#include "audit/link_results.h"
#include "audit/llms_txt.h"
#include "audit/near_duplicates.h"
#include "audit/page_rules.h"
#include "audit/robots_auditor.h"
#include "audit/robots_txt.h"
#include "audit/schema.h"
#include "audit/url_key.h"
