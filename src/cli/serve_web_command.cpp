/*
 * Parses the public web service's options into a WebServerConfig and runs the service on its own
 * store until a stop signal. Parsing goes through ParseServiceOptions and the public options
 * first, then checks the public URL, the contact e-mail and the operator token in that order. It
 * returns at the first failure with the status ServiceOptionError gives. Only a configuration with
 * no exit status reaches RunServeWeb's store and server. A failed start and a server that stops
 * with an error are told apart by the two levels of the result ServeUntilStopSignal returns.
 */
#include "cli/serve_web_command.h"

#include <fmt/format.h>

#include <cstdlib>

#include "cli/data_dir.h"
#include "cli/service_options.h"
#include "cli/stop_signal.h"
#include "core/options.h"
#include "web/operator_token.h"
#include "web/service_identity.h"

namespace vantrel::cli {

ServeWebOptions ParseServeWebOptions(const std::vector<std::string>& args, std::FILE* err) {
  core::OptionSet options("serve-web");
  int64_t* port = options.Int("port", 8080, "HTTP port to bind the web server");
  std::string* web_dir = options.String("web-dir", "web", "Directory containing static web assets (index.html)");
  std::string* downloads = options.String("downloads-dir", "downloads", "Directory containing desktop releases");
  std::string* webhook = options.String("webhook", "", "Webhook URL to forward captured leads");
  const PublicServiceOptions public_options(options);
  std::string* public_url = options.String(
      "public-url", "",
      "Public base URL of the service, named in its user agent and absolute links (default: the address it listens on)");
  std::string* admin_token_file = options.String(
      "admin-token-file", "",
      "File whose first line is the operator token (else VANTREL_ADMIN_TOKEN); without one the operator routes are off");
  std::string* contact_email = options.String("contact-email", std::string(web::kDefaultContactEmail),
                                              "General contact e-mail address shown by the service");
  ServeWebOptions out;
  out.exit_status = ParseServiceOptions(options, args, err);
  if (out.exit_status) return out;
  out.exit_status = public_options.Apply(*port, out.config, err);
  if (out.exit_status) return out;
  web::WebServerConfig& config = out.config;
  // An empty value leaves PublicURL as Apply set it; only a given value is checked, and the
  // checked form is what is stored.
  if (!public_url->empty()) {
    auto checked = web::CheckPublicURL(*public_url);
    if (!checked) {
      out.exit_status = ServiceOptionError(options, "invalid value for -public-url: " + checked.error().Message(), err);
      return out;
    }
    config.PublicURL = *checked;
  }
  // Unlike the public URL, the contact address is always checked, the default included.
  auto contact = web::CheckContactEmail(*contact_email);
  if (!contact) {
    out.exit_status = ServiceOptionError(options, "invalid value for -contact-email: " + contact.error().Message(), err);
    return out;
  }
  config.ContactEmail = *contact;
  // A missing environment variable is passed on as an empty string; LoadOperatorToken receives
  // both sources and decides between them.
  const char* env_token = std::getenv(web::kOperatorTokenEnv);
  auto token = web::LoadOperatorToken(env_token ? env_token : "", *admin_token_file);
  // A token source that fails to load stops the service before it starts; the token is moved into
  // the configuration only on success.
  if (!token) {
    out.exit_status = ServiceOptionError(options, "operator token: " + token.error().Message(), err);
    return out;
  }
  config.AdminToken = std::move(*token);
  // The directories and the webhook are copied as given; nothing here checks that they exist or
  // are valid.
  config.WebDir = *web_dir;
  config.DownloadsDir = *downloads;
  config.WebhookURL = *webhook;
  return out;
}

int RunServeWeb(const std::vector<std::string>& args, std::FILE* err) {
  ServeWebOptions parsed = ParseServeWebOptions(args, err);
  // Options are settled before the store is opened, so help and option errors leave the database
  // untouched.
  if (parsed.exit_status) return *parsed.exit_status;
  web::WebServerConfig& config = parsed.config;
  auto opened = OpenStoreForMode(Mode::kServeWeb);
  if (!opened) {
    fmt::print(err, "Failed to initialize Vantrel database: {}\n", opened.error().Message());
    return 1;
  }
  auto served = ServeUntilStopSignal(err, [&](const core::Context& ctx) {
    return web::StartWebServer(ctx, config, opened->store.get());
  });
  // The outer error is a failed start: the store is closed and the status is 1.
  if (!served) {
    fmt::print(err, "serve-web: {}\n", served.error().Message());
    (void)opened->store->Close();
    return 1;
  }
  // An error the running server ends with is only reported; the exit status stays 0.
  if (!*served) fmt::print(err, "Web server exited: {}\n", served->error().Message());
  // The service's store is kept, fallback included: graded crawls stay
  // readable after a restart.
  if (opened->store) (void)opened->store->Close();
  return 0;
}

}  // namespace vantrel::cli
