/*
 * Checks FindBrowser against a fake environment and real temporary directories. Each case sets
 * PATH and sometimes VANTREL_CHROME, and expects either an exact file path or an error. A
 * non-empty VANTREL_CHROME wins, whether it is a path or a bare name looked up on PATH, and an
 * empty one is ignored. On PATH, the name chromium is tried in every directory before
 * chromium-browser, and files that are not executable are skipped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

#include "headless/browser_locator.h"
#include "support/fixture_server.h"

namespace vantrel::headless {
namespace {

// Unset names come back as nullopt, while a key mapped to "" still counts as set; the "empty
// setting" case relies on that difference.
EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Only the mode differs between the files the locator should accept and the ones it should skip.
void MakeFile(const std::string& path, mode_t mode) {
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), mode);
}

TEST(FindBrowser, SettingThenKnownNamesOnPath) {
  testing::TempDir first, second, empty;
  MakeFile(first.File("chromium-browser"), 0755);
  MakeFile(first.File("chromium"), 0644);  // not executable: skipped
  MakeFile(second.File("chromium"), 0755);
  MakeFile(second.File("my-browser"), 0755);
  // PATH is searched left to right, so first is searched before second.
  const std::string path = first.Path() + ":" + second.Path();

  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string want;  // empty: an error is expected
  };
  const Case cases[] = {
      {"chromium before other names, across PATH", {{"PATH", path}}, second.File("chromium")},
      {"next name when chromium is missing", {{"PATH", first.Path()}}, first.File("chromium-browser")},
      {"setting with a path",
       {{"PATH", path}, {"VANTREL_CHROME", second.File("my-browser")}},
       second.File("my-browser")},
      {"setting with a bare name", {{"PATH", path}, {"VANTREL_CHROME", "my-browser"}}, second.File("my-browser")},
      {"empty setting is ignored", {{"PATH", path}, {"VANTREL_CHROME", ""}}, second.File("chromium")},
      {"setting to a missing file", {{"PATH", path}, {"VANTREL_CHROME", empty.File("chrome")}}, ""},
      {"setting to a directory", {{"PATH", path}, {"VANTREL_CHROME", empty.Path()}}, ""},
      {"nothing on PATH", {{"PATH", empty.Path()}}, ""},
      {"no PATH at all", {}, ""},
  };
  for (const auto& c : cases) {
    auto got = FindBrowser(FakeEnv(c.env));
    if (c.want.empty()) {
      // Prints the path that was found, if any.
      EXPECT_FALSE(got.has_value()) << c.name << ": found " << got.value_or("");
    } else {
      // An ASSERT failure returns from the whole test, so the cases after it are not run; error()
      // is read only when the assertion fails.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantrel::headless
