// The App's live checks: each goes to the network at call time with a
// client of its own. The desktop is the user's own machine, so they fetch
// what the user asks for, private and loopback addresses included.
#include <fmt/format.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/crawl_options.h"
#include "audit/ai_visibility.h"
#include "audit/bot_parity.h"
#include "audit/llms_txt.h"
#include "core/strings.h"
#include "core/url.h"
#include "service/crawl_loader.h"

namespace vantrel::app {

namespace {

constexpr std::chrono::seconds kLiveCheckTimeout{10};
constexpr int kProbeIssueLimit = 200;

bool LoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

// The key must not travel in the clear: a gateway is taken only over https,
// or over http to this machine itself (a local model server).
core::Status CheckGatewayAddress(const std::string& base_url) {
  const std::string trimmed(core::TrimSpace(base_url));
  if (trimmed.empty()) return core::Ok();
  auto url = core::ParseURL(trimmed);
  if (url && url->scheme == "https" && !url->host.empty()) return core::Ok();
  if (url && url->scheme == "http" && LoopbackHost(url->Hostname())) return core::Ok();
  return core::Fail("the AI gateway address must be an https URL (http only on a loopback address)");
}

}  // namespace

core::Result<audit::BotParityReport> App::AuditBotParity(const std::string& url) {
  if (!store_) return core::Fail("store not initialized");
  const auto auditor = audit::NewBotParityAuditor(kLiveCheckTimeout);
  return auditor.AuditURL(live_.first, NormalizeStartURL(url), ActiveCrawlID());
}

core::Result<audit::LLMsTxtReport> App::AuditLLMsTxt(const std::string& url) {
  if (!store_) return core::Fail("store not initialized");
  const auto auditor = audit::NewLLMsTxtAuditor(kLiveCheckTimeout);
  return auditor.Audit(live_.first, NormalizeStartURL(url), ActiveCrawlID());
}

core::Result<audit::AIVisibilityReport> App::RunAIVisibilityProbe(const std::string& crawlID,
                                                                  const std::string& apiKey,
                                                                  const std::string& baseURL,
                                                                  const std::string& modelName,
                                                                  const std::string& brandName,
                                                                  const std::string& category,
                                                                  const std::string& competitor) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  if (!apiKey.empty()) {
    if (auto ok = CheckGatewayAddress(baseURL); !ok) return core::Fail(ok.error());
  }
  const core::Context bg = core::Context::Background();
  auto summary = (*store)->GetSummary(bg, crawlID);
  if (!summary) return core::Fail("crawl session not found");
  auto nodes = (*store)->GetAllNodes(bg, crawlID);
  if (!nodes) return core::Fail(nodes.error());
  std::vector<db::AuditIssue> issues;
  if (auto got = service::LoadCrawlData(bg, **store, crawlID, service::kIssues, "fetch", kProbeIssueLimit)) {
    issues = std::move(got->issues);
  }
  // The settings live for this call only: the key is in no field of the
  // App, no log line and no error text.
  const audit::AIVisibilityProbeConfig settings{.APIKey = apiKey,
                                                .BaseURL = baseURL,
                                                .ModelName = modelName,
                                                .BrandName = brandName,
                                                .Category = category,
                                                .Competitor = competitor};
  return audit::RunAIVisibilityProbe(live_.first, settings, summary->SeedURL, *nodes, issues);
}

}  // namespace vantrel::app
