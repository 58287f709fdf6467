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

TEST(WatchdogRoutesTest, NumbersOutsideTheRangeAreRefusedOrHarmless) {
  WebService web([](WebServerConfig& c) {
    c.AllowPrivateTargets = true;
    c.Limits.watchdog_tick = std::chrono::milliseconds(20);
  });
  const std::pair<std::string, int> cases[] = {
      {R"({"url": "http://127.0.0.1:9/a", "interval_seconds": 1e300})", 400},
      {R"({"url": "http://127.0.0.1:9/b", "interval_seconds": 18446744073709551615})", 400},
      {R"({"url": "http://127.0.0.1:9/c", "interval_seconds": "60"})", 400},
      {R"({"url": "http://127.0.0.1:9/d", "latency_threshold_ms": 9.5})", 400},
      // The largest interval there is: the loop's arithmetic must not overflow.
      {R"({"url": "http://127.0.0.1:9/e", "interval_seconds": 9223372036854775807})", 201},
      {R"({"url": "http://127.0.0.1:9/f", "interval_seconds": 1.2e2, "latency_threshold_ms": -9223372036854775808})", 201},
  };
  for (const auto& [body, status] : cases) {
    SCOPED_TRACE(body);
    auto r = web.Send("POST", "/api/watchdog", body);
    EXPECT_EQ(r.status_code, status) << r.body;
  }
  // Both checked once (the port is closed) and then left alone.
  auto listed = [&] { return *core::ParseJSON(web.Send("GET", "/api/watchdog").body); };
  for (int i = 0; i < 500 && !(listed().size() == 2 && listed()[0]["check_count"] == 1 && listed()[1]["check_count"] == 1); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const auto& t : listed()) EXPECT_EQ(t["check_count"], 1) << t["url"];
}

}  // namespace
}  // namespace vantrel::web
