// The serve-grader mode's options and its own database.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/data_dir.h"
#include "cli/serve_grader_command.h"
#include "support/fixture_server.h"

namespace vantrel::cli {
namespace {

// Defaults, a full set of values, then help and error cases. Help exits 0 and errors exit 1, and
// each one writes both the usage header and the port line naming the 8089 default. A webhook must
// be an absolute http or https URL: a javascript: link, a bare path and an ftp address are all
// refused.
TEST(ServeGraderOptionsTest, DefaultsValuesHelpAndErrors) {
  // Takes the output of the two successful parses; its content is never checked.
  std::FILE* sink = std::tmpfile();
  auto defaults = ParseServeGraderOptions({}, sink);
  EXPECT_FALSE(defaults.exit_status);
  EXPECT_EQ(defaults.server.Port, 8089);
  EXPECT_FALSE(defaults.server.AllowPrivateTargets);
  EXPECT_EQ(defaults.site.AgencyName, "AI Search & Technical SEO Advisory");
  EXPECT_EQ(defaults.site.ContactEmail, "audits@example.com");
  EXPECT_EQ(defaults.site.WebhookURL, "");

  auto set = ParseServeGraderOptions({"-port=9001", "--agency-name", "Acme", "--email=hi@acme.example", "-webhook",
                                      "https://hooks.example/x", "--allow-private-targets", "--trusted-proxy", "10.0.0.0/8"},
                                     sink);
  EXPECT_FALSE(set.exit_status);
  EXPECT_EQ(set.server.Port, 9001);
  EXPECT_TRUE(set.server.AllowPrivateTargets);
  EXPECT_EQ(set.site.AgencyName, "Acme");
  EXPECT_EQ(set.site.ContactEmail, "hi@acme.example");
  EXPECT_EQ(set.site.WebhookURL, "https://hooks.example/x");

  struct Case {
    std::vector<std::string> args;
    int exit_status;
  } cases[] = {
      {{"-h"}, 0},          {{"--help"}, 0},        {{"--port", "9000", "-help"}, 0}, {{"--nope"}, 1},
      {{"--port", "x"}, 1}, {{"--port", "70000"}, 1}, {{"--port=-1"}, 1},            {{"--email"}, 1},
      {{"--trusted-proxy", "10.0.0.0/99"}, 1},  {{"--webhook", "javascript:alert(1)"}, 1},
      {{"--webhook", "/api/lead-capture"}, 1},   {{"--webhook=ftp://hooks.example/x"}, 1},
  };
  for (const auto& c : cases) {
    std::FILE* err = std::tmpfile();
    auto parsed = ParseServeGraderOptions(c.args, err);
    EXPECT_EQ(parsed.exit_status, c.exit_status) << ::testing::PrintToString(c.args);
    std::rewind(err);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), err));
    EXPECT_NE(text.find("Usage of serve-grader:"), std::string::npos) << ::testing::PrintToString(c.args);
    EXPECT_NE(text.find("HTTP port to bind the live grader server (default 8089)"), std::string::npos);
    std::fclose(err);
  }
  std::fclose(sink);
}

// Sets and restores HOME by hand. The grader mode must open vantrel_grader.db under HOME/.vantrel,
// which is neither a fallback nor the desktop database.
TEST(ServeGraderOptionsTest, TheGraderHasItsOwnDatabase) {
  testing::TempDir home;
  const char* saved = std::getenv("HOME");
  // A missing HOME is kept as an empty string so it can be passed back to setenv.
  const std::string saved_home = saved ? saved : "";
  setenv("HOME", home.Path().c_str(), 1);
  auto opened = OpenStoreForMode(Mode::kServeGrader);
  ASSERT_TRUE(opened) << opened.error().Message();
  EXPECT_FALSE(opened->is_fallback);
  EXPECT_EQ(opened->path, home.Path() + "/.vantrel/vantrel_grader.db");
  EXPECT_NE(opened->path, DatabasePath()) << "strangers' crawls never land in the desktop's database";
  (void)opened->store->Close();
  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace vantrel::cli
