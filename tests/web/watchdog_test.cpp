// The watchdog over real fixture sites on 127.0.0.1: each incident and
// status, notices to a local receiver, history, removal during a check,
// the loop, Stop, the storage file across restarts, registration rules.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/json.h"
#include "support/fixture_server.h"
#include "web/watchdog.h"

namespace vantrel::web {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using namespace std::chrono_literals;

// The 20 ms tick and one-second minimum interval let loop tests see several checks within seconds.
// An empty storage path is used by tests that never read a file back.
WatchdogOptions TestOptions(const std::string& path = "") {
  WatchdogOptions o;
  o.storage_path = path;
  o.fetch.public_only = false;  // the fixture sites are on loopback
  o.tick = 20ms;
  o.min_interval_seconds = 1;
  return o;
}

// Unless a test needs a second owner, every registration comes from this one client key, so the
// per-client cap shown in RegistrationRules applies to it.
const WatchdogCaller kAlice{.client_key = "198.51.100.7"};

// Waits (bounded) until pred holds.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
  // Polls every 10 ms until the deadline. It then gives pred a last try, so a condition met just
  // as time runs out still counts.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

// The /down case reports the main probe's 503, not the bots' 403, so the main probe is a request
// carrying "Chrome/130". Every other request counts as a bot probe.
bool IsBot(const FixtureRequest& r) { return r.Header("User-Agent").find("Chrome/130") == std::string::npos; }

TEST(WatchdogTest, EachIncidentAndStatus) {
  testing::FixtureServer site;
  site.Handle("/ok", [](const FixtureRequest&) { return FixtureResponse::Html("<title>fine</title>"); });
  site.Handle("/down", [](const FixtureRequest& r) { return FixtureResponse::Html("", IsBot(r) ? 403 : 503); });
  site.Handle("/slow", [](const FixtureRequest& r) {
    auto resp = FixtureResponse::Html("<p>slow</p>");
    // Only the main probe waits 400 ms, which is over its 100 ms threshold, while bot probes
    // answer at once.
    if (!IsBot(r)) resp.delay = 400ms;
    return resp;
  });
  site.Handle("/xrobots", [](const FixtureRequest&) {
    auto resp = FixtureResponse::Html("<p>hi</p>");
    // "None" in mixed case is still the none directive, and the reason reports it in lower case.
    resp.headers.emplace_back("X-Robots-Tag", "None");
    return resp;
  });
  site.Handle("/meta", [](const FixtureRequest&) {
    // Upper-case tag and attribute names are recognised, and noindex among other directives is
    // enough.
    return FixtureResponse::Html(R"(<head><META NAME="robots" CONTENT="noindex,follow"></head>)");
  });
  site.Handle("/deep-meta", [](const FixtureRequest&) {
    // The tag follows 128 KiB of spaces and the page is expected HEALTHY, so markup this deep is
    // not inspected.
    return FixtureResponse::Html(std::string(131072, ' ') + R"(<meta name="robots" content="noindex">)");
  });
  site.Handle("/bots", [](const FixtureRequest& r) {
    const bool gpt = r.Header("User-Agent").find("GPTBot") != std::string::npos;
    const bool claude = r.Header("User-Agent").find("ClaudeBot") != std::string::npos;
    // GPTBot gets 403 and ClaudeBot 503, and the message lists both with their codes in that
    // order.
    return FixtureResponse::Html("<p>x</p>", gpt ? 403 : claude ? 503 : 200);
  });
  // The redirect is followed, so the noindex found on /meta is reported for /hop.
  site.Handle("/hop", [&](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/meta"); });

  struct Case {
    std::string path;
    int64_t threshold;
    std::vector<std::string> incidents;
    std::string status;
    std::string reason;
    std::string message;
  };
  // Downtime and noindex make the target INCIDENT, while slowness and blocked bots make it
  // WARNING. Only noindex cases have a reason, and is_indexable is true exactly when the reason is
  // empty.
  const Case cases[] = {
      {"/ok", 0, {}, "HEALTHY", "", ""},
      {"/down", 0, {"DOWNTIME"}, "INCIDENT", "", "Website returned HTTP 503 or is unreachable"},
      {"/slow", 100, {"LATENCY_SPIKE"}, "WARNING", "", "(threshold: 100ms)"},
      {"/xrobots", 0, {"ACCIDENTAL_NOINDEX"}, "INCIDENT", "X-Robots-Tag contains none",
       "Accidental noindex detected: X-Robots-Tag contains none"},
      {"/meta", 0, {"ACCIDENTAL_NOINDEX"}, "INCIDENT", "Meta robots tag contains noindex", ""},
      {"/hop", 0, {"ACCIDENTAL_NOINDEX"}, "INCIDENT", "Meta robots tag contains noindex", ""},
      {"/deep-meta", 0, {}, "HEALTHY", "", ""},
      {"/bots", 0, {"AI_BOT_BLOCKED"}, "WARNING", "",
       "AI bots blocked by WAF/Cloudflare: GPTBot (403), ClaudeBot (503)"},
  };
  WatchdogService watchdog(TestOptions());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case registers its own URL, so incidents never carry over from one case to the next.
    auto reg = watchdog.RegisterTarget(site.URL(c.path), "", 0, c.threshold, kAlice);
    ASSERT_TRUE(reg) << reg.error().message;
    auto result = watchdog.CheckTarget(core::Context::Background(), reg->target.id);
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(result->incidents_triggered, c.incidents);
    EXPECT_EQ(result->noindex_reason, c.reason);
    EXPECT_EQ(result->is_indexable, c.reason.empty());
    auto target = watchdog.FindTarget(reg->target.id);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->current_status, c.status);
    ASSERT_EQ(target->active_incidents.size(), c.incidents.size());
    if (!c.message.empty()) EXPECT_NE(target->active_incidents[0].message.find(c.message), std::string::npos)
        << target->active_incidents[0].message;
    if (c.path != "/down") {
      // Four bots are asked on every reachable page, and OAI-SearchBot is not among them.
      EXPECT_EQ(result->bot_statuses.size(), 4u);
      EXPECT_FALSE(result->bot_statuses.contains("OAI-SearchBot"));
    } else {
      EXPECT_EQ(result->status_code, 503);
    }
  }
  // A site that does not answer at all is downtime with status 0, and no
  // bot is asked.
  int closed_port;
  { testing::FixtureServer gone; closed_port = gone.Port(); }
  auto reg = watchdog.RegisterTarget("http://127.0.0.1:" + std::to_string(closed_port) + "/", "", 0, 0, kAlice);
  ASSERT_TRUE(reg);
  // The check looks the target up by URL here, so CheckTarget accepts a URL or an ID. An unknown
  // key gives "target not found".
  auto result = watchdog.CheckTarget(core::Context::Background(), reg->target.url);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status_code, 0);
  EXPECT_EQ(result->incidents_triggered, std::vector<std::string>{"DOWNTIME"});
  EXPECT_TRUE(result->bot_statuses.empty());
  EXPECT_EQ(watchdog.CheckTarget(core::Context::Background(), "nope").error().Message(), "target not found: nope");
}

TEST(WatchdogTest, OneNoticePerStatusChangeAndTwentyChecksNewestFirst) {
  testing::FixtureServer site;
  // The test thread changes it between checks while handlers read it on server threads, so it is
  // atomic.
  std::atomic<int> mode{0};  // 0 healthy, 1 bots blocked
  site.Handle("/", [&](const FixtureRequest& r) {
    return FixtureResponse::Html("<p>x</p>", mode == 1 && IsBot(r) ? 403 : 200);
  });
  std::mutex mu;
  std::vector<core::Json> notices;
  // Notices are delivered here on server threads, and the mutex guards the vector the test thread
  // reads.
  site.Handle("/hook", [&](const FixtureRequest& r) {
    std::lock_guard lock(mu);
    notices.push_back(*core::ParseJSON(r.body));
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // The 302 must not be followed; /hook-again is later asserted to have no hits.
    return FixtureResponse::Redirect(302, "/hook-again");  // never followed
  });
  const auto notice_count = [&] {
    std::lock_guard lock(mu);
    return notices.size();
  };
  WatchdogService watchdog(TestOptions());
  auto reg = watchdog.RegisterTarget(site.URL("/"), site.URL("/hook"), 0, 0, kAlice);
  ASSERT_TRUE(reg);
  const std::string id = reg->target.id;
  const auto check = [&] { ASSERT_TRUE(watchdog.CheckTarget(core::Context::Background(), id)); };
  check();  // HEALTHY stays HEALTHY: no notice
  mode = 1;
  check();  // HEALTHY -> WARNING
  // Delivery is not synchronous with the check, so the count is polled.
  ASSERT_TRUE(Eventually([&] { return notice_count() == 1; }));
  check();  // WARNING again: none
  mode = 0;
  check();  // WARNING -> HEALTHY
  ASSERT_TRUE(Eventually([&] { return notice_count() == 2; }));
  // Seventeen more checks make 21 in all, one more than the history keeps.
  for (int i = 0; i < 17; ++i) check();
  std::this_thread::sleep_for(100ms);  // a stray notice would have arrived by now
  ASSERT_EQ(notice_count(), 2u);
  EXPECT_EQ(site.Hits("/hook-again"), 0);
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(notices[0]["status"], "WARNING");
    EXPECT_EQ(notices[0]["source"], "Vantrel 24/7 Watchdog");
    EXPECT_EQ(notices[0]["target_url"], site.URL("/"));
    EXPECT_EQ(notices[0]["incidents"][0]["type"], "AI_BOT_BLOCKED");
    // Every bot probe got 403, so all four bots appear as blocked.
    EXPECT_EQ(notices[0]["incidents"][0]["details"]["blocked_bots"].size(), 4u);
    EXPECT_EQ(notices[1]["status"], "HEALTHY");
    EXPECT_TRUE(notices[1]["incidents"].empty());
  }
  auto target = watchdog.FindTarget(id);
  // check_count counts every check, while recent_checks keeps only the newest 20, newest first, so
  // timestamps never rise down the list.
  EXPECT_EQ(target->check_count, 21);
  ASSERT_EQ(target->recent_checks.size(), 20u);
  for (size_t i = 1; i < target->recent_checks.size(); ++i) {
    EXPECT_GE(target->recent_checks[i - 1].timestamp, target->recent_checks[i].timestamp);
  }
  // The oldest kept is the second check (the blocked one); the first fell off.
  EXPECT_EQ(target->recent_checks.back().incidents_triggered, std::vector<std::string>{"AI_BOT_BLOCKED"});
}

// A target removed while its probe is in flight must not be put back when the probe ends.
TEST(WatchdogTest, RemovalDuringACheckStaysRemoved) {
  testing::FixtureServer site;
  std::promise<void> arrived;
  std::atomic<bool> once{false};
  site.Handle("/", [&](const FixtureRequest&) {
    // exchange lets only the first request fulfil the promise; a second set_value on it would
    // throw.
    if (!once.exchange(true)) arrived.set_value();
    auto resp = FixtureResponse::Html("<p>x</p>");
    // The delay keeps the check in flight while the removal runs.
    resp.delay = 300ms;
    return resp;
  });
  testing::TempDir dir;
  const std::string file = dir.File("watchdog_targets.json");
  WatchdogService watchdog(TestOptions(file));
  auto reg = watchdog.RegisterTarget(site.URL("/"), "", 0, 0, kAlice);
  ASSERT_TRUE(reg);
  auto running = std::async(std::launch::async, [&] { return watchdog.CheckTarget(core::Context::Background(), reg->target.id); });
  arrived.get_future().wait();
  // The URL is padded with spaces, so DeregisterTarget trims its argument.
  EXPECT_TRUE(watchdog.DeregisterTarget(" " + reg->target.url + " "));
  auto result = running.get();
  ASSERT_TRUE(result) << "the check still answers";
  EXPECT_EQ(result->status_code, 200);
  EXPECT_FALSE(watchdog.FindTarget(reg->target.id));
  watchdog.Flush();
  // Once Flush has run, the storage file holds an empty collection.
  EXPECT_EQ(core::ParseJSON(std::string(std::istreambuf_iterator<char>(std::ifstream(file).rdbuf()), {}))->size(), 0u);
}

TEST(WatchdogTest, LoopChecksDueTargetsAndStopEndsProbesAtOnce) {
  testing::FixtureServer site;
  site.Handle("/quick", [](const FixtureRequest&) { return FixtureResponse::Html("<p>x</p>"); });
  std::atomic<int> slow_started{0};
  site.Handle("/stuck", [&](const FixtureRequest&) {
    ++slow_started;
    auto resp = FixtureResponse::Html("<p>x</p>");
    resp.delay = 30s;
    return resp;
  });
  testing::TempDir dir;
  WatchdogOptions options = TestOptions(dir.File("w.json"));
  // Two workers let /stuck hold one for its 30 s delay while the other keeps checking /quick.
  options.concurrency = 2;
  WatchdogService watchdog(options);
  // An interval of 1 s is accepted because TestOptions lowers the minimum to one second.
  auto quick = watchdog.RegisterTarget(site.URL("/quick"), "", 1, 0, kAlice);
  auto stuck = watchdog.RegisterTarget(site.URL("/stuck"), "", 1, 0, kAlice);
  ASSERT_TRUE(quick && stuck);
  watchdog.Start(core::Context::Background());
  // The stuck target holds one worker; the other keeps the quick one on
  // its one-second interval.
  EXPECT_TRUE(Eventually([&] { return watchdog.FindTarget(quick->target.id)->check_count >= 3; }, 20s));
  ASSERT_TRUE(Eventually([&] { return slow_started >= 1; }));
  const auto before = std::chrono::steady_clock::now();
  watchdog.Stop();
  // Stop must not wait out the 30 s response; 10 s is the bound allowed.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "Stop waited for a probe";
  auto after = watchdog.FindTarget(stuck->target.id);
  EXPECT_EQ(after->check_count, 0) << "a probe cut short by Stop records no downtime";
  // CheckSoon on a stopped service returns false.
  EXPECT_FALSE(watchdog.CheckSoon(quick->target.id)) << "stopping is final";
}

TEST(WatchdogTest, RestartRestoresTargetsAndKeepsADamagedFileAside) {
  testing::FixtureServer site;
  site.Handle("/", [](const FixtureRequest&) { return FixtureResponse::Html("<p>x</p>", 503); });
  testing::TempDir dir;
  const std::string file = dir.File("data/watchdog_targets.json");
  std::vector<WatchTarget> before;
  {
    WatchdogService watchdog(TestOptions(file));
    auto a = watchdog.RegisterTarget(site.URL("/"), site.URL("/hook"), 120, 900, kAlice);
    auto b = watchdog.RegisterTarget(site.URL("/other"), "", 0, 0, kAlice);
    ASSERT_TRUE(a && b);
    // Target a is checked twice against a 503 site and b never, so the history holds two entries
    // in total.
    ASSERT_TRUE(watchdog.CheckTarget(core::Context::Background(), a->target.id));
    ASSERT_TRUE(watchdog.CheckTarget(core::Context::Background(), a->target.id));
    before = watchdog.ListTargets();
  }
  // The file has mode 0644 and contains no management key, since only key_hash is kept.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));
  std::string text(std::istreambuf_iterator<char>(std::ifstream(file).rdbuf()), {});
  EXPECT_EQ(text.find("management_key"), std::string::npos);
  {
    WatchdogService watchdog(TestOptions(file));
    auto after = watchdog.ListTargets();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // key_hash and owner are compared separately, besides the JSON form.
      EXPECT_EQ(ToJson(after[i], true), ToJson(before[i], true));
      EXPECT_EQ(after[i].key_hash, before[i].key_hash);
      EXPECT_EQ(after[i].owner, before[i].owner);
    }
    EXPECT_EQ(after[0].recent_checks.size() + after[1].recent_checks.size(), 2u);
  }
  // A file cut off mid-way is kept aside, not silently dropped; what
  // decodes whole is kept.
  std::ofstream(file, std::ios::trunc) << text.substr(0, text.size() / 2);
  {
    WatchdogService watchdog(TestOptions(file));
    auto salvaged = watchdog.ListTargets();
    // Half a file yields fewer targets, and each one kept must equal an original.
    EXPECT_LT(salvaged.size(), before.size());
    for (const WatchTarget& t : salvaged) {
      EXPECT_TRUE(std::ranges::any_of(before, [&](const WatchTarget& b) { return ToJson(b, true) == ToJson(t, true); }));
    }
    // Registration still succeeds after a salvage. The loop below then checks that the damaged
    // copy survived and that no temporary file was left.
    ASSERT_TRUE(watchdog.RegisterTarget(site.URL("/new"), "", 0, 0, kAlice));
  }
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("data"))) {
    const std::string name = entry.path().filename().string();
    // The copy is named after the storage file plus ".damaged-" and a suffix, and it holds exactly
    // the truncated text.
    if (name.starts_with("watchdog_targets.json.damaged-")) {
      ++aside;
      std::string kept(std::istreambuf_iterator<char>(std::ifstream(entry.path()).rdbuf()), {});
      EXPECT_EQ(kept, text.substr(0, text.size() / 2));
    }
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "no temporary file left";
  }
  EXPECT_EQ(aside, 1);
}

TEST(WatchdogTest, RegistrationRules) {
  WatchdogOptions options = TestOptions();
  // public_only is switched back on so the private-address refusals below apply.
  options.fetch.public_only = true;
  options.min_interval_seconds = 60;
  options.max_targets_per_client = 3;
  options.max_targets = 5;
  WatchdogService watchdog(options);
  auto bare = watchdog.RegisterTarget("  Example.com/Page ", "", 0, -5, kAlice);
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(bare->target.url, "https://Example.com/Page");
  EXPECT_EQ(bare->target.interval_seconds, 300);
  EXPECT_EQ(bare->target.latency_threshold_ms, 2000);
  // The ID hashes the lower-cased URL, so the same address in any case maps to one target.
  EXPECT_EQ(bare->target.id, hashURL("https://example.com/page"));
  // The 32-character key is returned only at creation; the target stores a key_hash that differs
  // from it.
  EXPECT_EQ(bare->management_key.size(), 32u);
  EXPECT_NE(bare->target.key_hash, bare->management_key);

  // Changing it needs its key (or the operator); the history stays.
  auto stranger = watchdog.RegisterTarget("example.com/Page", "https://evil.example/hook", 600, 0,
                                          {.client_key = "203.0.113.9"});
  // The same URL from another client without the key is refused with 403.
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error().status, 403);
  auto owner = watchdog.RegisterTarget("example.com/Page", "https://hooks.example/w", 600, 0,
                                       {.client_key = "203.0.113.9", .management_key = bare->management_key});
  ASSERT_TRUE(owner);
  // An update returns no new key and keeps created_at.
  EXPECT_TRUE(owner->management_key.empty());
  EXPECT_EQ(owner->target.interval_seconds, 600);
  EXPECT_EQ(owner->target.created_at, bare->target.created_at);
  EXPECT_TRUE(watchdog.MayManage(bare->target.id, {.management_key = bare->management_key}));
  std::string near_key = bare->management_key;
  // Changing one character of the key must be enough to make it fail.
  near_key[0] = near_key[0] == '0' ? '1' : '0';
  EXPECT_FALSE(watchdog.MayManage(bare->target.id, {.management_key = near_key}));
  // The operator may manage without a key, looked up here by URL.
  EXPECT_TRUE(watchdog.MayManage(bare->target.url, {.is_operator = true}));

  struct Refused {
    const char* url;
    const char* webhook;
    int64_t interval;
    int status;
    const char* message;
  };
  // Hex-dotted and IPv4-mapped forms and .localhost names count as non-public, and so do the
  // webhook URLs.
  const Refused refused[] = {
      {"   ", "", 0, 400, "target url cannot be empty"},
      {"http://[zz]/", "", 0, 400, "url must be an http or https URL"},
      {"http://127.0.0.1:8080/", "", 0, 400, "url must be on a public address"},
      {"http://0x7f.1/", "", 0, 400, "url must be on a public address"},
      {"http://[::ffff:10.0.0.1]/", "", 0, 400, "url must be on a public address"},
      {"http://app.localhost/", "", 0, 400, "url must be on a public address"},
      {"example.org", "http://127.0.0.1:9/hook", 0, 400, "webhook_url must be on a public address"},
      {"example.org", "http://192.168.1.1/hook", 0, 400, "webhook_url must be on a public address"},
      {"example.org", "javascript:alert(1)", 0, 400, "webhook_url must be an http or https URL"},
      {"example.org", "", 59, 400, "interval_seconds must be at least 60"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.url);
    auto got = watchdog.RegisterTarget(r.url, r.webhook, r.interval, 0, kAlice);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().status, r.status);
    EXPECT_EQ(got.error().message, r.message);
  }
  // Three per client address, five in all.
  ASSERT_TRUE(watchdog.RegisterTarget("a.example", "", 60, 0, kAlice));
  ASSERT_TRUE(watchdog.RegisterTarget("b.example", "", 60, 0, kAlice));
  auto fourth = watchdog.RegisterTarget("c.example", "", 60, 0, kAlice);
  ASSERT_FALSE(fourth);
  EXPECT_EQ(fourth.error().status, 429);
  EXPECT_EQ(fourth.error().message, "At most 3 watched URLs per client address");
  const WatchdogCaller bob{.client_key = "192.0.2.1"};
  ASSERT_TRUE(watchdog.RegisterTarget("c.example", "", 60, 0, bob));
  ASSERT_TRUE(watchdog.RegisterTarget("d.example", "", 60, 0, bob));
  // Page, a, b, c and d make five targets, so e hits the overall cap, also with 429.
  auto full = watchdog.RegisterTarget("e.example", "", 60, 0, bob);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().status, 429);
  // Removing by URL works only in its stored form (any case); by ID always.
  EXPECT_FALSE(watchdog.DeregisterTarget("a.example"));
  EXPECT_TRUE(watchdog.DeregisterTarget("HTTPS://A.EXAMPLE"));
  EXPECT_TRUE(watchdog.DeregisterTarget(hashURL("https://b.example")));
  // Five targets minus the two removed leave three.
  EXPECT_EQ(watchdog.ListTargets().size(), 3u);
}

}  // namespace
}  // namespace vantrel::web
