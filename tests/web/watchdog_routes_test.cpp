// The watchdog's routes over HTTP in this process: on-demand checks are
// budgeted per client, and the key opens the check from any address.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

TEST(WatchdogRoutesTest, OnDemandChecksAreBudgetedPerClient) {
  testing::FixtureServer site;
  site.Handle("/", [](const testing::FixtureRequest&) { return testing::FixtureResponse::Html("<p>x</p>"); });
  WebService web([](WebServerConfig& c) {
    c.AllowPrivateTargets = true;
    c.Limits.watchdog_check_burst = 2;
    c.Limits.watchdog_check_interval = std::chrono::hours(1);
  });
  auto created = web.Send("POST", "/api/watchdog", R"({"url": ")" + site.URL("/") + R"("})");
  ASSERT_EQ(created.status_code, 201) << created.body;
  auto target = *core::ParseJSON(created.body);
  core::HttpHeaders key;
  key.Add("X-Watchdog-Key", target["management_key"].get<std::string>());
  const std::string path = "/api/watchdog/check?id=" + target["id"].get<std::string>();
  // Refusals for a missing key cost nothing of the budget.
  EXPECT_EQ(web.Send("GET", path).status_code, 403);
  for (int i = 0; i < 2; ++i) {
    auto r = web.Send("POST", path, "", key);
    ASSERT_EQ(r.status_code, 200) << r.body;
    EXPECT_EQ((*core::ParseJSON(r.body))["status_code"], 200);
    EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), "*");
  }
  auto refused = web.Send("GET", path, "", key);
  EXPECT_EQ(refused.status_code, 429);
  EXPECT_NE(refused.headers.Get("Retry-After"), "");
}

}  // namespace
}  // namespace vantrel::web
