// The serve-web options that name the service: its public base URL and
// its contact address, checked before they reach a header or a page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/serve_web_command.h"

namespace vantrel::cli {
namespace {

// Rewinds first, since writing leaves the position at the end, then appends 4096-byte chunks until
// fread returns zero.
std::string Drain(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  return out;
}

// A trailing slash on the public URL is dropped, and a successful parse writes nothing to the
// stream. A URL with CR LF or with no scheme, and an address without @, each exit with 1 and an
// error naming the option in its single-dash form.
TEST(ServeWebIdentityTest, PublicURLAndContactAddress) {
  std::FILE* sink = std::tmpfile();
  auto defaults = ParseServeWebOptions({}, sink);
  ASSERT_FALSE(defaults.exit_status);
  EXPECT_EQ(defaults.config.PublicURL, "") << "empty: the address the service listens on";
  EXPECT_EQ(defaults.config.ContactEmail, "contact@vantrel.app");

  auto set = ParseServeWebOptions({"--public-url", "https://seo.example.com/", "--contact-email=hi@seo.example.com"},
                                  sink);
  ASSERT_FALSE(set.exit_status);
  EXPECT_EQ(set.config.PublicURL, "https://seo.example.com");
  EXPECT_EQ(set.config.ContactEmail, "hi@seo.example.com");
  EXPECT_EQ(Drain(sink), "");
  std::fclose(sink);

  // A value that could not go into a header or a page ends the mode.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"--public-url", "https://x.example/\r\nX-Evil: 1"}, "invalid value for -public-url"},
      {{"--public-url", "x.example"}, "invalid value for -public-url"},
      {{"--contact-email", "nobody"}, "invalid value for -contact-email"},
  };
  for (const auto& [args, message] : bad) {
    std::FILE* err = std::tmpfile();
    auto parsed = ParseServeWebOptions(args, err);
    const std::string said = Drain(err);
    std::fclose(err);
    // args[1] is the rejected value, shown when the check fails.
    EXPECT_EQ(parsed.exit_status, 1) << args[1];
    EXPECT_NE(said.find(message), std::string::npos) << said;
  }

  // Help exits 0 and lists both options with their descriptions.
  std::FILE* help = std::tmpfile();
  EXPECT_EQ(ParseServeWebOptions({"-help"}, help).exit_status, 0);
  const std::string usage = Drain(help);
  EXPECT_NE(usage.find("-public-url"), std::string::npos) << usage;
  EXPECT_NE(usage.find("Public base URL of the service"), std::string::npos);
  EXPECT_NE(usage.find("-contact-email"), std::string::npos);
  EXPECT_NE(usage.find("General contact e-mail address"), std::string::npos);
  std::fclose(help);
}

}  // namespace
}  // namespace vantrel::cli
