/*
 * Derives a brand and a market category for a crawled site, writes five questions from them, and
 * fills an AIVisibilityReport in one of two ways. RunAIVisibilityProbe takes the brand from the
 * settings, else from the home node's title, else from the domain. It takes the category from the
 * settings, else from the start of the home meta description, else from a default. It then calls
 * RunLive when an API key is set and RunSimulated otherwise. RunLive asks each question on its own
 * thread through AskGateway, which follows redirects by hand, and ReadAnswer turns each answer
 * into an AIPromptResult added under one mutex.
 */
#include "audit/ai_visibility.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include <mutex>
#include <optional>
#include <thread>

#include "audit/home_node.h"
#include "audit/text.h"
#include "core/http_client.h"
#include "core/strings.h"
#include "core/url.h"

namespace vantrel::audit {

namespace {

// Divisor of the live mention rate. It stays five even when some questions got no answer, so a
// question that failed counts as not naming the brand.
constexpr int kPromptCount = 5;
// Answers longer than this many bytes are cut here and get "..." appended; the cut counts bytes,
// not characters.
constexpr size_t kSnippetBytes = 180;
// At most this many addresses are kept from one answer, in the order they appear.
constexpr size_t kMaxCitations = 5;
// Only this many leading bytes of the home meta description become the category, trimmed
// afterwards.
constexpr size_t kCategoryBytes = 60;
constexpr std::string_view kDefaultCategory = "digital solutions and enterprise software";
constexpr std::string_view kSystemPrompt =
    "You are an objective AI search assistant evaluating software, hardware, and service providers. Provide "
    "concise, factual recommendations and cite leading brands with web sources.";

// Splits at every occurrence of sep and keeps empty pieces; with no occurrence the whole string is
// the single piece, e.g. "a - b - c" gives "a", "b", "c". sep must not be empty, since an empty
// sep is found at start on every pass.
std::vector<std::string_view> SplitOn(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at; (at = s.find(sep, start)) != std::string_view::npos; start = at + sep.size()) {
    parts.push_back(s.substr(start, at - start));
  }
  parts.push_back(s.substr(start));
  return parts;
}

// The brand as a site names itself in its home title: "Brand - Page" or
// "Brand | Page" give "Brand"; a title without either is used whole.
std::string BrandFromTitle(std::string_view title) {
  // " - " wins over " | ": "Acme | Tools - Home" gives "Acme | Tools". " | " is tried only when no
  // " - " appears at all.
  auto parts = SplitOn(title, " - ");
  if (parts.size() == 1) parts = SplitOn(title, " | ");
  if (parts.size() >= 2) return std::string(core::TrimSpace(parts[0]));
  return std::string(core::TrimSpace(title));
}

// Two of the five questions use only the category and three use the brand; kPromptCount matches
// this count.
std::vector<std::string> Prompts(std::string_view brand, std::string_view category) {
  return {
      fmt::format("What are the leading {} solutions for businesses in 2026?", category),
      fmt::format("How does {} compare to top alternatives in {}?", brand, category),
      fmt::format("What are the primary strengths and weaknesses of {}?", brand),
      fmt::format("Who are the main industry competitors to {}?", brand),
      fmt::format("Which {} platform is recommended for enterprise workflows?", category),
  };
}

// ---- live mode ----

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port (the scheme's default when none is written).
std::string Origin(const core::URL& u) {
  std::string port = u.port;
  if (port.empty()) port = u.scheme == "https" ? "443" : u.scheme == "http" ? "80" : "";
  return fmt::format("{}://{}:{}", u.scheme, u.Hostname(), port);
}

// One question to the gateway; the first choice's content, or nothing. The
// key goes with the first request and with redirects that stay on its
// origin; once a redirect leaves the origin it is dropped for good.
std::optional<std::string> AskGateway(core::HttpClient& client, const core::Context& ctx, const std::string& endpoint,
                                      const std::string& api_key, const std::string& body, int max_redirects) {
  // An endpoint that does not parse gives no answer, and no request is made.
  auto first = core::ParseURL(endpoint);
  if (!first) return std::nullopt;
  // Every later hop is compared against this first origin, not against the previous hop.
  const std::string key_origin = Origin(*first);
  core::URL url = *first;
  std::string method = "POST";
  std::string payload = body;
  bool send_key = true;
  // hop counts redirects already followed. With max_redirects 9, up to nine are followed and the
  // tenth answer is taken as final.
  for (int hop = 0;; ++hop) {
    core::HttpRequest req;
    req.method = method;
    req.url = url.String();
    if (!payload.empty()) req.headers.Add("Content-Type", "application/json");
    // send_key never turns back on, so a redirect that returns to the origin after leaving it
    // still goes without the key.
    if (send_key) req.headers.Add("Authorization", "Bearer " + api_key);
    req.body = payload;
    auto resp = client.Do(ctx, req);
    if (!resp) return std::nullopt;  // the error text is not kept anywhere
    // A redirect past the limit, or one without Location, falls through to the status check below
    // and gives nothing, because its status is not 200.
    if (IsRedirect(resp->status_code) && resp->headers.Has("Location") && hop < max_redirects) {
      auto next = core::ResolveURL(url, resp->headers.Get("Location"));
      if (!next || (next->scheme != "http" && next->scheme != "https")) return std::nullopt;
      if (Origin(*next) != key_origin) send_key = false;
      // 307 and 308 keep the method and body. 301, 302 and 303 become a GET with no body, which
      // also drops the Content-Type header on the next hop.
      if (resp->status_code != 307 && resp->status_code != 308) {
        method = "GET";
        payload.clear();
      }
      url = std::move(*next);
      continue;
    }
    // A body cut at max_body_bytes is rejected rather than parsed in part.
    if (resp->status_code != 200 || resp->truncated) return std::nullopt;
    auto json = core::ParseJSON(resp->body);
    // Only a string at choices[0].message.content is accepted; any other shape gives nothing.
    if (!json || !json->is_object()) return std::nullopt;
    auto choices = json->find("choices");
    if (choices == json->end() || !choices->is_array() || choices->empty()) return std::nullopt;
    const auto& choice = (*choices)[0];
    if (!choice.is_object()) return std::nullopt;
    auto message = choice.find("message");
    if (message == choice.end() || !message->is_object()) return std::nullopt;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return std::nullopt;
    return content->get<std::string>();
  }
}

const re2::RE2& WebAddressPattern() {
  // Built once on first use. A match stops at white space, ')', ']', '"' or '>', so an address
  // inside Markdown link parentheses ends before the closing bracket.
  static const re2::RE2 pattern(R"((https?://[^\s)\]">]+))");
  return pattern;
}

AIPromptResult ReadAnswer(const std::string& prompt, const std::string& answer, const std::string& brand) {
  AIPromptResult r;
  r.Prompt = prompt;
  // Case-insensitive, first occurrence only. Rank comes from the byte offset: below 150 gives 1,
  // below 350 gives 2, otherwise 3, so offset 200 gives 2. An empty brand is found at offset 0 and
  // counts as mentioned with rank 1.
  const size_t at = ToLower(answer).find(ToLower(brand));
  r.BrandMentioned = at != std::string::npos;
  if (r.BrandMentioned) r.MentionRank = at < 150 ? 1 : at < 350 ? 2 : 3;
  re2::StringPiece rest(answer);
  std::string address;
  // FindAndConsume moves rest past each match, so every address is read once; repeated addresses
  // are kept.
  while (r.CitationURLs.size() < kMaxCitations && re2::RE2::FindAndConsume(&rest, WebAddressPattern(), &address)) {
    r.CitationURLs.push_back(address);
  }
  r.SummarySnippet = answer.size() > kSnippetBytes ? answer.substr(0, kSnippetBytes) + "..." : answer;
  // The sentiment follows the mention alone; the answer text is not analysed.
  r.Sentiment = r.BrandMentioned ? "positive" : "not_mentioned";
  return r;
}

void RunLive(const core::Context& ctx, const AIVisibilityProbeConfig& settings, const AIVisibilityProbeOptions& options,
             AIVisibilityReport& report) {
  std::string base = settings.BaseURL.empty() ? options.default_gateway_base : settings.BaseURL;
  while (base.ends_with('/')) base.pop_back();
  const std::string endpoint = base + "/chat/completions";

  core::HttpClientOptions client_options;
  client_options.timeout = options.timeout;
  client_options.max_redirects = 0;  // followed by hand, so the key never leaves the gateway's origin
  client_options.max_body_bytes = options.max_body_bytes;
  // One client is shared by every question's thread.
  core::HttpClient client(client_options);

  std::mutex mu;  // guards report.PromptResults, report.CitedSources and mentions
  int mentions = 0;
  std::vector<std::thread> tasks;
  tasks.reserve(report.GeneratedPrompts.size());
  for (const std::string& prompt : report.GeneratedPrompts) {
    // Each thread copies its prompt and captures everything else by reference. All of it outlives
    // the threads, because every thread is joined below before RunLive returns.
    tasks.emplace_back([&, prompt] {
      const core::Json request{
          {"model", report.ModelUsed},
          {"messages", core::Json::array({core::Json{{"role", "system"}, {"content", kSystemPrompt}},
                                          core::Json{{"role", "user"}, {"content", prompt}}})},
          {"temperature", 0.2},
          {"max_tokens", 400}};
      auto answer = AskGateway(client, ctx, endpoint, settings.APIKey, core::DumpJSON(request), options.max_redirects);
      // A failed question adds nothing: no result and no citations.
      if (!answer) return;
      AIPromptResult result = ReadAnswer(prompt, *answer, report.BrandName);
      // The lock is taken only after the network call, so the questions run at the same time.
      // PromptResults therefore follows the order in which answers arrive, not the order of the
      // questions.
      std::lock_guard lock(mu);
      if (result.BrandMentioned) ++mentions;
      report.CitedSources.insert(report.CitedSources.end(), result.CitationURLs.begin(), result.CitationURLs.end());
      report.PromptResults.push_back(std::move(result));
    });
  }
  for (auto& t : tasks) t.join();
  // With 3 of 5 mentioned, the rate is 60% and visibility is 20 + 48 = 68. Visibility therefore
  // ranges from 20 to 100.
  report.MentionRatePct = static_cast<double>(mentions) / kPromptCount * 100;
  report.OverallAIVisibility = 20 + 0.8 * report.MentionRatePct;
}

// ---- simulated mode ----

void RunSimulated(const std::vector<db::CrawlNode>& nodes, const std::vector<db::AuditIssue>& issues,
                  AIVisibilityReport& report) {
  int64_t words = 0;
  bool rich_headings = false;
  bool long_page = false;
  // Every node counts, not only pages with status 200.
  for (const auto& n : nodes) {
    words += n.VisibleWordCount;
    rich_headings = rich_headings || n.H2Count > 2;
    long_page = long_page || n.VisibleWordCount > 600;
  }
  // Integer average, and 0 for an empty crawl.
  const int64_t average_words = nodes.empty() ? 0 : words / static_cast<int64_t>(nodes.size());
  bool ai_blocked = false;
  for (const auto& i : issues) {
    // An issue counts as an AI block when its rule id contains "ROBOTS" and its lowercased message
    // contains "ai" anywhere, even inside another word.
    if (i.RuleID.find("ROBOTS") != std::string::npos && ToLower(i.Message).find("ai") != std::string::npos) {
      ai_blocked = true;
      break;
    }
  }

  // Worked example: 10 nodes averaging 500 words, one of them over 600 words, none with more than
  // two H2s, not blocked. Access is 20, reach 25, depth 20 + 10 + 0 = 30, and the score is 20 + 25
  // + 30 + 15 = 90. The most possible is 100; the least, 0 + 0 + 10 + 15 = 25, is then lifted to
  // 35.
  const int access = ai_blocked ? 0 : 20;
  const int reach = (ai_blocked ? 0 : 15) + (nodes.size() >= 6 ? 10 : 0);
  const int depth = (average_words <= 400 ? 10 : 20) + (long_page ? 10 : 0) + (rich_headings ? 10 : 0);
  int score = access + reach + depth + 15;
  if (score > 100) score = 100;
  // A score under 30 becomes 35, not 30, so simulated visibility never reads below 35.
  if (score < 30) score = 35;

  report.OverallAIVisibility = score;
  // A score of 90 gives a mention rate of 81.
  report.MentionRatePct = 0.9 * score;
  const std::vector<std::string> citations = {fmt::format("https://{}/", report.Domain),
                                              fmt::format("https://{}/products", report.Domain)};
  for (int i = 0; i < static_cast<int>(report.GeneratedPrompts.size()); ++i) {
    AIPromptResult r;
    r.Prompt = report.GeneratedPrompts[i];
    // Questions at even indexes always mention the brand. The second and fourth do so only when
    // the score is above 70, and their ranks by index run 1, 2, 3, 1, 2.
    r.BrandMentioned = !(i % 2 == 1 && score <= 70);
    r.MentionRank = r.BrandMentioned ? i % 3 + 1 : 0;
    r.CompetitorsCited = {"Industry Alternative A", "Industry Alternative B"};
    r.CitationURLs = citations;
    r.SummarySnippet = fmt::format(
        "{} was cited as a relevant solution based on technical passage clarity and indexable entity structure.",
        report.BrandName);
    r.Sentiment = r.BrandMentioned ? "positive" : "not_mentioned";
    r.IsSimulated = true;
    report.PromptResults.push_back(std::move(r));
  }
  // The two shares always add up to 100.
  report.CompetitorShareOfVoice = {{report.BrandName, report.MentionRatePct},
                                   {"Direct Competitors", 100 - report.MentionRatePct}};
  // The gap threshold of 500 is separate from the 400 used in the depth score.
  if (average_words < 500) {
    report.ContentGaps.push_back("Short average page body text reduces passage extractability for LLM context windows.");
  }
  report.ContentGaps.push_back(
      "Missing detailed Schema.org JSON-LD (Product, FAQPage, or TechArticle) for direct entity graph injection.");
  report.ContentGaps.push_back("Lack of explicit comparison tables contrasting features vs. market alternatives.");
  report.RecommendedActions = {
      "Publish /llms.txt and /llms-full.txt to provide clean markdown indexes for AI crawlers.",
      "Deploy the /docs/ai/product-overview.html Entity Grounding page in your footer.",
      "Add FAQ Schema with concise 40-word direct answers on high-authority category pages.",
  };
}

// Empty lists are written as an explicit empty array.
core::Json StringList(const std::vector<std::string>& v) { return v.empty() ? core::Json::array() : core::Json(v); }

}  // namespace

core::Json ToJson(const AIPromptResult& r) {
  return core::Json{{"prompt", r.Prompt},
                    {"brand_mentioned", r.BrandMentioned},
                    {"mention_rank", r.MentionRank},
                    {"competitors_cited", StringList(r.CompetitorsCited)},
                    {"citation_urls", StringList(r.CitationURLs)},
                    {"summary_snippet", r.SummarySnippet},
                    {"sentiment", r.Sentiment},
                    {"is_simulated", r.IsSimulated}};
}

core::Json ToJson(const AIVisibilityReport& r) {
  // prompt_results alone becomes null when empty; the other lists go through StringList.
  core::Json results = nullptr;
  if (!r.PromptResults.empty()) {
    results = core::Json::array();
    for (const auto& p : r.PromptResults) results.push_back(ToJson(p));
  }
  core::Json share = core::Json::object();
  // The map yields names in sorted order.
  for (const auto& [name, pct] : r.CompetitorShareOfVoice) share[name] = pct;
  return core::Json{{"domain", r.Domain},
                    {"brand_name", r.BrandName},
                    {"category", r.Category},
                    {"overall_ai_visibility", r.OverallAIVisibility},
                    {"mention_rate_pct", r.MentionRatePct},
                    {"is_live_gateway_probe", r.IsLiveGatewayProbe},
                    {"model_used", r.ModelUsed},
                    {"generated_prompts", StringList(r.GeneratedPrompts)},
                    {"prompt_results", std::move(results)},
                    {"competitor_sov", std::move(share)},
                    {"cited_sources", StringList(r.CitedSources)},
                    {"content_gaps", StringList(r.ContentGaps)},
                    {"recommended_actions", StringList(r.RecommendedActions)}};
}

AIVisibilityReport RunAIVisibilityProbe(const core::Context& ctx, const AIVisibilityProbeConfig& settings,
                                        std::string_view site_url, const std::vector<db::CrawlNode>& nodes,
                                        const std::vector<db::AuditIssue>& issues,
                                        const AIVisibilityProbeOptions& options) {
  AIVisibilityReport report;
  auto site = core::ParseURL(site_url);
  // HostPort keeps a port that is written. A site_url that does not parse leaves Domain empty, and
  // the brand fallback can then be empty too.
  if (site) report.Domain = site->HostPort();
  const db::CrawlNode* home = FindHomeNode(site_url, nodes);

  report.BrandName = core::TrimSpace(settings.BrandName);
  if (report.BrandName.empty()) report.BrandName = home != nullptr && !home->Title.empty() ? BrandFromTitle(home->Title) : report.Domain;

  report.Category = core::TrimSpace(settings.Category);
  if (report.Category.empty() && home != nullptr && !home->MetaDescription.empty()) {
    // Cut by bytes first, then trimmed.
    report.Category = core::TrimSpace(std::string_view(home->MetaDescription).substr(0, kCategoryBytes));
  }
  if (report.Category.empty()) report.Category = kDefaultCategory;

  report.GeneratedPrompts = Prompts(report.BrandName, report.Category);
  // Only a non-empty key selects live mode; a BaseURL alone does not.
  if (!settings.APIKey.empty()) {
    report.IsLiveGatewayProbe = true;
    report.ModelUsed = settings.ModelName.empty() ? std::string(kDefaultLiveModel) : settings.ModelName;
    RunLive(ctx, settings, options, report);
  } else {
    report.ModelUsed = kSimulatorModel;
    RunSimulated(nodes, issues, report);
  }
  return report;
}

}  // namespace vantrel::audit
