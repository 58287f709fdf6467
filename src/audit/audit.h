// Auditing: what other subsystems may use.
//
// - RobotsAuditor / NewRobotsAuditor (robots_auditor.h): the robots.txt
//   rules for this crawler on one site and the sitemaps the file announces;
//   the parser and matcher underneath are in robots_txt.h.
// - AuditNode, AuditPageEnrichment, DetectCanonicalLoop (page_rules.h): the
//   page-level findings.
// - ExtractSchemaJSONLD, SchemaEntity (schema.h): JSON-LD structured data.
// - CompareDOM, DOMDiff (dom_diff.h): server HTML against rendered HTML.
//
// findings.h and text.h are internal.
#pragma once

#include "audit/dom_diff.h"
#include "audit/page_rules.h"
#include "audit/robots_auditor.h"
#include "audit/robots_txt.h"
#include "audit/schema.h"
