/*
 * Builds the list of tools the server advertises, each with a JSON Schema for its arguments. Tool
 * turns a compact list of Argument rows into the inputSchema object, and ToolCatalogue assembles
 * all entries afresh on each call. The same schemas serve two readers: tools/list sends them to
 * the client, and tools/call passes the matching one to CheckToolArguments, so a type or enum set
 * here is enforced before the tool runs. A tool is callable only when its name here also appears
 * in the server's dispatch table.
 */
#include "mcp/tool_catalogue.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace vantrel::mcp {

namespace {

// One argument row, written as a braced initializer in the catalogue; the last two fields have
// defaults, so most rows give only name, type and description.
struct Argument {
  const char* name;
  // A JSON Schema type name; CheckToolArguments enforces only "string", "integer" and "number".
  const char* type;
  const char* description;
  // Collected into the schema's required array, which CheckToolArguments does not read, so the
  // tool must still reject an absent or empty value itself.
  bool required = false;
  // Each value becomes a JSON string in the enum array and is compared exactly, so "Critical"
  // fails where "critical" passes.
  std::initializer_list<const char*> allowed = {};  // the enum, when not empty
};

// Shared description for every crawl_id argument.
constexpr const char* kCrawlIDText = "The target crawl job identifier.";

// For example, the get_url_audit_details row yields properties crawl_id and url, each an object
// with a string type and a description, plus required ["crawl_id", "url"].
ToolInfo Tool(const char* name, const char* description, std::initializer_list<Argument> arguments) {
  core::Json properties = core::Json::object();
  core::Json required = core::Json::array();
  for (const Argument& a : arguments) {
    core::Json property = {{"type", a.type}, {"description", a.description}};
    if (a.allowed.size() > 0) {
      core::Json values = core::Json::array();
      for (const char* v : a.allowed) values.push_back(v);
      property["enum"] = std::move(values);
    }
    // A repeated name would replace the earlier property while still being pushed onto required a
    // second time.
    properties[a.name] = std::move(property);
    if (a.required) required.push_back(a.name);
  }
  core::Json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  // Left out, not sent empty, when no argument is required, as for list_crawls.
  if (!required.empty()) schema["required"] = std::move(required);
  return ToolInfo{name, description, std::move(schema)};
}

}  // namespace

// No caching: ProcessRequest calls this once per tools/call and scans the entries in this order to
// find the called tool's schema.
std::vector<ToolInfo> ToolCatalogue() {
  return {
      Tool("query_crawl_issues",
           "Query technical SEO defects, indexability blockers, and architecture risks filtered by severity, "
           "category, or minimum ImpactScore.",
           {{"crawl_id", "string", kCrawlIDText, true},
            {"severity", "string", "Filter by issue severity rank.", false, {"critical", "warning", "info"}},
            {"category", "string", "Filter by SEO dimension.", false,
             {"indexability", "canonicals", "links", "metadata", "schema", "performance"}},
            {"min_impact", "number", "Minimum impact score threshold (0.0 to 100.0)."},
            {"limit", "integer", "Maximum number of issues to return (default 50)."}}),
      Tool("get_url_audit_details",
           "Retrieve detailed SEO metrics for a specific URL, including status code, canonical tags, LinkScore, "
           "inlink count, and all triggered issues.",
           {{"crawl_id", "string", kCrawlIDText, true},
            {"url", "string", "The normalized or raw URL to inspect.", true}}),
      Tool("get_site_graph_summary",
           "Get high-level site crawl KPIs: total URLs, status distributions, PageRank link score breakdown, orphan "
           "page count, and duration.",
           {{"crawl_id", "string", kCrawlIDText, true}}),
      Tool("check_llm_bot_parity",
           "Execute live multi-agent parity audit for a URL comparing Googlebot, GPTBot, ClaudeBot, and "
           "PerplexityBot for WAF blocks or cloaking.",
           {{"url", "string", "The URL to probe with multiple search and AI bot user-agents.", true}}),
      Tool("audit_llms_txt",
           "Discover and lint /llms.txt and /llms-full.txt files on a target domain according to the llms.txt "
           "standard.",
           {{"base_url", "string", "The root domain/origin to inspect (e.g. https://example.com).", true}}),
      Tool("list_crawls",
           "List all saved crawl sessions in the local Vantrel database with crawl_id, seed URL, total URLs, and "
           "timestamps.",
           {{"limit", "integer", "Maximum number of historical crawls to return."}}),
      Tool("start_crawl",
           "Execute a full technical SEO & architecture crawl of a target seed_url, run PageRank & Corpus Triage, "
           "and return the crawl_id, summary KPIs, and top critical blockers.",
           {{"seed_url", "string", "The target website URL to crawl.", true},
            {"max_urls", "integer", "Maximum URLs to crawl (default 500, max 10000)."},
            {"concurrency", "integer", "Number of concurrent workers (default 20)."}}),
      Tool("compare_crawls",
           "Compare two crawl sessions (baseline_crawl_id vs current_crawl_id) to detect status code regressions, "
           "indexability drops, title/H1 changes, and LinkScore losses.",
           {{"baseline_crawl_id", "string", "The baseline/older crawl ID.", true},
            {"current_crawl_id", "string", "The current/newer crawl ID to evaluate regressions against.", true}}),
      Tool("audit_js_hydration",
           "Fetch static server HTML and render client-hydrated DOM in headless Chromium to detect client-injected "
           "links or JS-mutated titles/canonicals.",
           {{"url", "string", "The target webpage URL to test for JS hydration diffs.", true}}),
      Tool("get_site_scorecard",
           "Compute the 6-dimension site health scorecard (Indexability, Architecture, Metadata, Performance, "
           "Schema, AI/GEO) with letter grade (A+ to F), points lost, and quickest wins.",
           {{"crawl_id", "string", kCrawlIDText, true}}),
      Tool("get_llm_fix_pack",
           "Generate a structured, deduplicated LLM Fix Context Pack with grep search hints, component route "
           "patterns, and code snippets for autonomous repo repairs.",
           {{"crawl_id", "string", kCrawlIDText, true}}),
      Tool("verify_fixes_loop",
           "Reconcile a baseline crawl against a follow-up verification crawl to prove what was fixed (RESOLVED, "
           "PARTIAL, OPEN, NEW_REGRESSION) and generate executive metrics.",
           {{"baseline_crawl_id", "string", "The initial crawl ID containing the defects.", true},
            {"current_crawl_id", "string", "The follow-up verification crawl ID to prove fixes.", true}}),
      Tool("generate_ai_grounding_pack",
           "Generate the 3-file AI Search Grounding Pack (/llms.txt index, /llms-full.txt deep markdown digest, "
           "and /docs/ai/product-overview.html semantic grounding document) from a crawl session.",
           {{"crawl_id", "string", kCrawlIDText, true}}),
      Tool("run_ai_visibility_probe",
           "Run the AI Brand Visibility & Citation Share-of-Voice Probe across 5 buyer-intent prompts (supports "
           "Vercel AI Gateway keys or zero-key simulation).",
           {{"crawl_id", "string", kCrawlIDText, true},
            {"brand_name", "string", "Optional explicit brand name override."},
            {"category", "string", "Optional product category override."},
            {"competitor", "string", "Optional primary competitor name."}}),
      Tool("map_migration_redirects",
           "Synthesize 301 redirect mappings between an old production crawl and a new staging/redesign crawl "
           "using Exact Path, Content Hash, SimHash, and Slug Jaccard matching.",
           {{"old_crawl_id", "string", "The baseline/old production crawl ID.", true},
            {"new_crawl_id", "string", "The new staging/redesigned crawl ID.", true}}),
      Tool("get_keyword_alignment",
           "Analyze 1-, 2-, and 3-word N-gram semantic keyword alignment across Title, H1, H2, Meta Description, "
           "and URL slug for a crawled page.",
           {{"crawl_id", "string", kCrawlIDText, true},
            {"url", "string", "The URL of the page to analyze.", true}}),
  };
}

}  // namespace vantrel::mcp
