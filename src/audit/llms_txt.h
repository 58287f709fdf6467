// llms.txt: the Markdown map of a site for language models (an H1 title, a
// block-quote summary and sections of annotated links).
//
// LLMsTxtAuditor fetches a site's /llms.txt, parses and lints it, checks for
// /llms-full.txt and probes the first links for breakage. GenerateLLMsTxt
// writes a fresh file from the stored nodes of a crawl.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "db/records.h"

namespace vantrel::core {
class HttpClient;
}

namespace vantrel::audit {

struct LLMsTxtLink {
  std::string Title;
  std::string URL;          // a target beginning with "/" is made absolute with the site base
  std::string Description;  // the note after the link
  int StatusCode = 0;       // found by the probe; 0 when not probed or no answer
  bool IsBroken = false;
};

struct LLMsTxtSection {
  std::string Name;
  std::vector<LLMsTxtLink> Links;
};

struct LLMsTxtReport {
  std::string BaseURL;   // scheme and host of the audited URL
  bool Found = false;    // /llms.txt answered 200
  std::string Location;  // BaseURL + "/llms.txt"
  bool HasFullVersion = false;
  std::string FullLocation;  // BaseURL + "/llms-full.txt" when it answered 200
  std::string Title;
  std::string Summary;
  std::vector<LLMsTxtSection> Sections;  // in file order
  int TotalLinks = 0;                    // links recognised in the file
  int BrokenLinks = 0;                   // probed links judged broken
  std::vector<std::string> LintErrors;
  std::vector<db::AuditIssue> DetectedIssues;
};

// "description" is left out when empty and "status_code" when 0; lists are
// always arrays, never null.
core::Json ToJson(const LLMsTxtLink& link);
core::Json ToJson(const LLMsTxtSection& section);
core::Json ToJson(const LLMsTxtReport& report);

// Fills Title, Summary, Sections and TotalLinks of report from the text of
// an llms.txt file. Line by line, each trimmed, empty ones skipped: the first
// "# " line is the title, the first ">" line the summary, "## " opens a
// section, and any other line contributes its first Markdown link
// "[text](target)" with an optional ": note" (links before any section go
// to "General"). Targets beginning with "/" get base_url in front. A line
// longer than kMaxLLMsTxtLine ends the reading; what came before is kept.
void ParseLLMsTxt(std::string_view text, std::string_view base_url, LLMsTxtReport& report);

inline constexpr size_t kMaxLLMsTxtLine = 64 * 1024;

struct LLMsTxtAuditorOptions {
  std::chrono::milliseconds timeout{10'000};  // per request
  // Sent with the fetch of /llms.txt.
  std::string fetch_user_agent = "Vantrel/1.0 (+https://vantrel.app)";
  // Sent with the link probes.
  std::string probe_user_agent = "Vantrel/1.0 (+https://vantrel.app/source)";
  // Cap on the bytes of /llms.txt that are read; a longer file is parsed up
  // to its last complete line within the cap.
  size_t max_body_bytes = 1024 * 1024;
  int max_redirects = 9;
  int max_probed_links = 25;
  int max_probes_in_flight = 8;
  // Fetch only public addresses (the file and the link probes): for audits
  // that strangers ask for.
  bool public_only = false;
};

class LLMsTxtAuditor {
 public:
  explicit LLMsTxtAuditor(LLMsTxtAuditorOptions options = {});
  ~LLMsTxtAuditor();
  LLMsTxtAuditor(LLMsTxtAuditor&&) noexcept;
  LLMsTxtAuditor& operator=(LLMsTxtAuditor&&) noexcept;

  // Audits site_url's /llms.txt; findings carry crawl_id and the file's
  // location. A missing file (no answer, or a status other than 200) is a
  // report with Found false and one LLMS_TXT_MISSING finding, not an error.
  //
  // Errors: a site URL that does not parse ("parse seed url: <cause>"), and
  // a request URL that cannot be sent at all (the site URL has no scheme).
  // In the second case the report built so far (BaseURL and Location) is
  // stored in *partial when partial is not null; callers that only want
  // complete reports pass nothing.
  //
  // Safe to call from several threads at once.
  core::Result<LLMsTxtReport> Audit(const core::Context& ctx, std::string_view site_url, std::string_view crawl_id,
                                    LLMsTxtReport* partial = nullptr) const;

  const LLMsTxtAuditorOptions& Options() const { return options_; }

 private:
  LLMsTxtAuditorOptions options_;
  std::unique_ptr<core::HttpClient> client_;
};

// An auditor with the default user agents whose client waits at most
// timeout per request; public_only as in LLMsTxtAuditorOptions.
LLMsTxtAuditor NewLLMsTxtAuditor(std::chrono::milliseconds timeout, bool public_only = false);

// A fresh llms.txt for the site at base_url from its crawled nodes: title
// and summary fall back to the home page (then the host, then "Site
// Documentation"); every indexable 200 page of the same host is listed under
// a section chosen by its first path segment, "Overview" first, the others
// by name, pages by link score. site_name and summary may be empty. The
// text ends with exactly one line feed.
std::string GenerateLLMsTxt(std::string_view site_name, std::string_view summary, std::string_view base_url,
                            const std::vector<db::CrawlNode>& nodes);

}  // namespace vantrel::audit
