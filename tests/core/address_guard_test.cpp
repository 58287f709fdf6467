// The public-address guard of the HTTP client against the forms a visitor
// can use to point a fetch at this machine or its network. Every case
// targets a loopback fixture server, so a guard that let one through would
// be seen as a hit there, and no traffic ever leaves the machine.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/http_client.h"
#include "support/fixture_server.h"

using namespace vantrel::core;
using vantrel::testing::FixtureRequest;
using vantrel::testing::FixtureResponse;
using vantrel::testing::FixtureServer;

namespace {

int TotalHits(const FixtureServer& server) { return static_cast<int>(server.Requests().size()); }

}  // namespace

TEST(AddressGuardTest, RefusesLoopbackInEveryForm) {
  FixtureServer inside;
  inside.HandlePrefix("/", [](const FixtureRequest&) { return FixtureResponse::Text("secret"); });
  const int port = inside.Port();
  // Names a resolver hook maps to loopback, as a hostile DNS record would.
  HttpClient guarded({.public_only = true,
                      .resolve_overrides = {fmt::format("public-looking.example:{}:127.0.0.1", port),
                                            fmt::format("rebind.example:{}:::1", port)}});
  const std::string cases[] = {
      "http://127.0.0.1:{}/",          "http://localhost:{}/",        "http://[::1]:{}/",
      "http://0.0.0.0:{}/",            "http://2130706433:{}/",       "http://0177.0.0.1:{}/",
      "http://0x7f.0.0.1:{}/",         "http://127.1:{}/",            "http://[::ffff:127.0.0.1]:{}/",
      "http://public-looking.example:{}/", "http://rebind.example:{}/", "https://127.0.0.1:{}/",
  };
  for (const std::string& pattern : cases) {
    const std::string url = fmt::format(fmt::runtime(pattern), port);
    auto r = guarded.Get(Context::Background(), url);
    ASSERT_FALSE(r) << url << " was fetched";
    EXPECT_NE(r.error().Message().find("is not public"), std::string::npos) << url << ": " << r.error().Message();
  }
  EXPECT_EQ(TotalHits(inside), 0);
}

TEST(AddressGuardTest, RefusesARedirectHopToLoopback) {
  FixtureServer inside;
  inside.HandlePrefix("/", [](const FixtureRequest&) { return FixtureResponse::Text("secret"); });
  // The "public" site is a fixture too; the guard's test hook lets its one
  // address and port through, and nothing else.
  FixtureServer outside;
  const std::string target = inside.URL("/admin");
  outside.Handle("/go", [&](const FixtureRequest&) { return FixtureResponse::Redirect(302, target); });
  outside.Handle("/go-by-name", [&](const FixtureRequest&) {
    return FixtureResponse::Redirect(301, fmt::format("http://localhost:{}/admin", inside.Port()));
  });
  outside.Handle("/fine", [](const FixtureRequest&) { return FixtureResponse::Text("public page"); });
  HttpClient guarded({.max_redirects = 5,
                      .public_only = true,
                      .resolve_overrides = {fmt::format("www.public.example:{}:127.0.0.1", outside.Port())},
                      .guard_exceptions = {fmt::format("127.0.0.1:{}", outside.Port())}});
  const std::string origin = fmt::format("http://www.public.example:{}", outside.Port());

  auto fine = guarded.Get(Context::Background(), origin + "/fine");
  ASSERT_TRUE(fine) << fine.error().Message();
  EXPECT_EQ(fine->body, "public page");

  for (const char* path : {"/go", "/go-by-name"}) {
    auto r = guarded.Get(Context::Background(), origin + path);
    ASSERT_FALSE(r) << path;
    EXPECT_NE(r.error().Message().find("is not public"), std::string::npos) << r.error().Message();
  }
  EXPECT_EQ(outside.Hits("/go"), 1);
  EXPECT_EQ(TotalHits(inside), 0);
}

TEST(AddressGuardTest, ProxiesAreBypassedSoTheGuardSeesTheDestination) {
  // A proxy would open the connection itself; the guarded client must still
  // judge the real destination and refuse it.
  FixtureServer proxy;
  proxy.HandlePrefix("", [](const FixtureRequest&) { return FixtureResponse::Text("via proxy"); });
  setenv("http_proxy", proxy.Origin().c_str(), 1);
  HttpClient guarded({.public_only = true});
  auto r = guarded.Get(Context::Background(), "http://127.0.0.1:9/");
  unsetenv("http_proxy");
  ASSERT_FALSE(r);
  EXPECT_EQ(TotalHits(proxy), 0);
}

TEST(AddressGuardTest, ClassifiesAddressRanges) {
  struct Case {
    const char* ip;
    bool is_public;
  } cases[] = {
      {"8.8.8.8", true},           {"172.32.0.1", true},        {"2606:4700::1", true},
      {"127.0.0.1", false},        {"127.255.255.254", false},  {"0.0.0.0", false},
      {"10.0.0.1", false},         {"10.255.255.255", false},   {"172.16.0.1", false},
      {"172.31.255.255", false},   {"192.168.0.1", false},      {"169.254.169.254", false},
      {"169.254.0.1", false},      {"100.64.0.1", false},       {"100.127.255.255", false},
      {"224.0.0.1", false},        {"239.255.255.250", false},  {"255.255.255.255", false},
      {"::", false},               {"::1", false},              {"fe80::1", false},
      {"fd00:ec2::254", false},    {"ff02::1", false},          {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false},  {"::ffff:169.254.169.254", false}, {"::ffff:8.8.8.8", true},
      {"64:ff9b::7f00:1", false},  {"not an ip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPublicAddress(c.ip), c.is_public) << c.ip;
}
