/*
 * Builds the stand-alone grader's configuration from the command line and runs its server on the
 * grader's own store until a stop signal. ParseServeGraderOptions defines the grader's own options
 * on one OptionSet, parses and then checks in order, stopping at the first exit status that gets
 * set. RunServeGrader opens the store only after parsing has succeeded, so an option error never
 * touches the database.
 */
#include "cli/serve_grader_command.h"

#include <fmt/format.h>

#include "cli/data_dir.h"
#include "cli/service_options.h"
#include "cli/stop_signal.h"
#include "core/options.h"
#include "export/agency_brand.h"

namespace vantrel::cli {

ServeGraderOptions ParseServeGraderOptions(const std::vector<std::string>& args, std::FILE* err) {
  core::OptionSet options("serve-grader");
  int64_t* port = options.Int("port", 8089, "HTTP port to bind the live grader server");
  std::string* webhook = options.String("webhook", "", "Webhook URL to forward captured leads");
  std::string* agency = options.String("agency-name", std::string(exports::kDefaultAgencyName), "Agency display name");
  std::string* email = options.String("email", std::string(exports::kDefaultAgencyEmail), "Contact email");
  const PublicServiceOptions public_options(options);
  ServeGraderOptions out;
  out.exit_status = ParseServiceOptions(options, args, err);
  // A status set here, including 0 after a help request, ends parsing, and the caller returns it
  // unchanged.
  if (out.exit_status) return out;
  out.exit_status = public_options.Apply(*port, out.server, err);
  if (out.exit_status) return out;
  // The result page would silently drop any other target, so say so now.
  if (!webhook->empty() && (webhook->starts_with('/') || !exports::SafeWebhookURL(*webhook))) {
    out.exit_status =
        ServiceOptionError(options, "invalid value for -webhook: not an http:// or https:// URL", err);
    return out;
  }
  out.site.AgencyName = *agency;
  out.site.ContactEmail = *email;
  out.site.WebhookURL = *webhook;
  return out;
}

int RunServeGrader(const std::vector<std::string>& args, std::FILE* err) {
  ServeGraderOptions parsed = ParseServeGraderOptions(args, err);
  if (parsed.exit_status) return *parsed.exit_status;
  auto opened = OpenStoreForMode(Mode::kServeGrader);
  if (!opened) {
    fmt::print(err, "Failed to initialize Vantrel database: {}\n", opened.error().Message());
    return 1;
  }
  auto served = ServeUntilStopSignal(err, [&](const core::Context& ctx) {
    return web::StartGraderServer(ctx, parsed.server, parsed.site, opened->store.get());
  });
  // The outer error means the server could not be started: the store is closed and the status is
  // 1.
  if (!served) {
    fmt::print(err, "serve-grader: {}\n", served.error().Message());
    (void)opened->store->Close();
    return 1;
  }
  // An error the running server ends with is only reported; the exit status stays 0.
  if (!*served) fmt::print(err, "Server exited: {}\n", served->error().Message());
  // The grader's store is kept, fallback included: graded crawls stay
  // readable after a restart.
  (void)opened->store->Close();
  return 0;
}

}  // namespace vantrel::cli
