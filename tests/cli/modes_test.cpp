/*
 * Tests how the command line chooses a mode, which words are passed on to that mode, where each
 * mode's database lives under HOME, and the serve-web options. HomeTest points HOME at a fresh
 * temporary directory for each test and puts the old value back afterwards, so database files land
 * in that directory rather than the real home.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/data_dir.h"
#include "cli/modes.h"
#include "cli/serve_web_command.h"
#include "support/fixture_server.h"

using namespace vantrel::cli;
using vantrel::testing::TempDir;

// Serve-web in either form wins wherever it stands, even over serve-grader or a leading -h, and
// serve-grader is also found in any position. Mcp, ci and the help words count only as the first
// argument, and MCP in capitals is not recognised; everything else is the desktop mode.
TEST(ModesTest, ModeSelection) {
  struct Case {
    std::vector<std::string> args;
    Mode want;
  } cases[] = {
      {{}, Mode::kDesktop},
      {{"x", "mcp"}, Mode::kDesktop},
      {{"mcp", "serve-web"}, Mode::kMCP},
      {{"ci", "serve-grader"}, Mode::kServeGrader},
      {{"--port", "9000", "serve-web"}, Mode::kServeWeb},
      {{"serve-grader", "--serve-web"}, Mode::kServeWeb},
      {{"ci", "https://example.com"}, Mode::kCI},
      {{"https://example.com", "ci"}, Mode::kDesktop},
      {{"MCP"}, Mode::kDesktop},
      {{"--serve-grader"}, Mode::kServeGrader},
      {{"--help"}, Mode::kHelp},
      {{"-h"}, Mode::kHelp},
      {{"help"}, Mode::kHelp},
      {{"x", "--help"}, Mode::kDesktop},
      {{"-h", "serve-web"}, Mode::kServeWeb},  // the service's own help
  };
  for (const auto& c : cases) EXPECT_EQ(SelectMode(c.args), c.want) << ::testing::PrintToString(c.args);
}

// Both forms of the chosen mode's word are removed wherever they stand, and all other words, even
// another mode's, are kept in order.
TEST(ModesTest, ModeOptionsDropTheModeWords) {
  EXPECT_TRUE(ModeOptions(Mode::kServeWeb, {"serve-web", "--serve-web"}).empty());
  EXPECT_EQ(ModeOptions(Mode::kServeWeb, {"--port", "9000", "serve-web"}),
            (std::vector<std::string>{"--port", "9000"}));
  EXPECT_EQ(ModeOptions(Mode::kServeGrader, {"ci", "serve-grader", "-x"}), (std::vector<std::string>{"ci", "-x"}));
}

class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) saved_ = h;
    setenv("HOME", home_.Path().c_str(), 1);
  }
  void TearDown() override { setenv("HOME", saved_.c_str(), 1); }
  TempDir home_;
  std::string saved_;
};

// After DatabasePath the .vantrel directory exists with mode 0755, and opening the MCP store
// creates the database file there. With HOME unset, the home directory becomes ".".
TEST_F(HomeTest, DataDirectoryAndHomeDatabase) {
  EXPECT_EQ(DatabasePath(), home_.Path() + "/.vantrel/vantrel.db");
  EXPECT_TRUE(std::filesystem::is_directory(home_.Path() + "/.vantrel"));
  auto perms = std::filesystem::status(home_.Path() + "/.vantrel").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms(0755));
  auto opened = OpenStoreForMode(Mode::kMCP);
  ASSERT_TRUE(opened) << opened.error().Message();
  EXPECT_FALSE(opened->is_fallback);
  EXPECT_TRUE(std::filesystem::exists(home_.Path() + "/.vantrel/vantrel.db"));

  unsetenv("HOME");
  EXPECT_EQ(HomeDirectory(), ".");
}

// The MCP and desktop modes fail outright, while the web, grader and CI modes fall back to a
// database whose file name starts with a mode-specific prefix.
TEST_F(HomeTest, FallbackDatabasesPerMode) {
  // A file where the data directory should be makes the home database fail.
  std::ofstream(home_.Path() + "/.vantrel") << "not a directory";
  EXPECT_FALSE(OpenStoreForMode(Mode::kMCP));
  EXPECT_FALSE(OpenStoreForMode(Mode::kDesktop));
  struct Case {
    Mode mode;
    const char* prefix;
  } cases[] = {{Mode::kServeWeb, "vantrel_web_"}, {Mode::kServeGrader, "vantrel_grader_"}, {Mode::kCI, "vantrel_ci_"}};
  for (const auto& c : cases) {
    auto opened = OpenStoreForMode(c.mode);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->is_fallback);
    auto name = std::filesystem::path(opened->path).filename().string();
    EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
    // The store is closed before its file and the -wal and -shm files beside it are removed.
    opened->store->Close();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(opened->path + suffix);
  }
}

TEST_F(HomeTest, WebServiceHasItsOwnDatabase) {
  auto web = OpenStoreForMode(Mode::kServeWeb);
  ASSERT_TRUE(web) << web.error().Message();
  EXPECT_FALSE(web->is_fallback);
  EXPECT_EQ(web->path, home_.Path() + "/.vantrel/vantrel_web.db");
  EXPECT_NE(web->path, DatabasePath()) << "strangers' crawls never land in the desktop's database";
  web->store->Close();
}

// Defaults first, then every option set at once in single-dash, double-dash and name=value forms.
// The trusted proxies are a comma list that mixes a CIDR range and a bare address.
TEST(ServeWebOptionsTest, OptionsAndDefaults) {
  std::FILE* sink = std::tmpfile();
  auto defaults = ParseServeWebOptions({}, sink);
  ASSERT_FALSE(defaults.exit_status);
  EXPECT_EQ(defaults.config.Port, 8080);
  EXPECT_EQ(defaults.config.WebDir, "web");
  EXPECT_EQ(defaults.config.DownloadsDir, "downloads");
  EXPECT_EQ(defaults.config.WebhookURL, "");
  EXPECT_FALSE(defaults.config.AllowPrivateTargets);
  EXPECT_TRUE(defaults.config.WatchdogStoragePath.empty());
  EXPECT_TRUE(defaults.config.TrustedProxyRanges.Empty());

  auto set = ParseServeWebOptions(
      {"-port=9000", "--web-dir", "site", "--downloads-dir=rel", "--webhook", "https://hooks.example/x",
       "--allow-private-targets", "--trusted-proxy", "10.0.0.0/8,::1"},
      sink);
  ASSERT_FALSE(set.exit_status);
  EXPECT_EQ(set.config.Port, 9000);
  EXPECT_EQ(set.config.WebDir, "site");
  EXPECT_EQ(set.config.DownloadsDir, "rel");
  EXPECT_EQ(set.config.WebhookURL, "https://hooks.example/x");
  EXPECT_TRUE(set.config.AllowPrivateTargets);
  EXPECT_TRUE(set.config.TrustedProxyRanges.Contains("10.2.3.4"));
  EXPECT_TRUE(set.config.TrustedProxyRanges.Contains("::1"));
  std::fclose(sink);
}

// Help in any position exits with 0 and errors exit with 1, and both print the usage. A port above
// 65535 and an IPv4 prefix length over 32 count as errors.
TEST(ServeWebOptionsTest, HelpAndErrorsEndTheModeWithUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-h"}, 0},
      {{"--help"}, 0},
      {{"--port", "9001", "-help"}, 0},
      {{"--prot", "9000"}, 1},
      {{"--port"}, 1},
      {{"--port", "x"}, 1},
      {{"--port", "70000"}, 1},
      {{"--trusted-proxy", "10.0.0.0/40"}, 1},
  };
  for (const Case& c : cases) {
    std::FILE* err = std::tmpfile();
    auto parsed = ParseServeWebOptions(c.args, err);
    std::rewind(err);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), err));
    std::fclose(err);
    EXPECT_EQ(parsed.exit_status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_NE(text.find("Usage of serve-web:"), std::string::npos) << text;
  }
}
