#include "service/live_checks.h"

#include "core/context.h"

namespace vantrel::service {

std::optional<audit::LLMsTxtReport> CheckLLMsTxt(const std::string& site_url, const std::string& crawl_id,
                                                 std::chrono::milliseconds timeout) {
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), timeout);
  auto auditor = audit::NewLLMsTxtAuditor(timeout);
  auto report = auditor.Audit(ctx, site_url, crawl_id);
  cancel();
  if (!report) return std::nullopt;
  return std::move(*report);
}

}  // namespace vantrel::service
