// Limits that keep abusive clients from holding the service: header,
// target and body caps, and clients that drip their headers.
#include <gtest/gtest.h>

#include "web/client_limits.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

int StatusOf(const std::string& raw) { return raw.size() > 12 ? std::stoi(raw.substr(9, 3)) : 0; }

TEST(LimitsTest, OversizedRequestsAreRefused) {
  WebService web([](WebServerConfig& c) {
    c.Limits.max_body_bytes = 1024;
    c.Limits.max_target_bytes = 2048;
    c.Limits.max_header_bytes = 8192;
  });
  EXPECT_EQ(StatusOf(RawRequest(web.Port(), "GET", "/" + std::string(3000, 'a'))), 414);
  EXPECT_EQ(StatusOf(RawRequest(web.Port(), "GET", "/", "X-Big: " + std::string(10000, 'b') + "\r\n")), 431);
  auto big = web.Send("POST", "/api/mcp", std::string(5000, ' '));
  EXPECT_EQ(big.status_code, 413);
  EXPECT_EQ(web.Send("POST", "/api/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status_code, 200);
}

TEST(LimitsTest, DrippedHeadersAreDroppedWithoutStarvingOthers) {
  WebService web([](WebServerConfig& c) { c.Limits.header_timeout = std::chrono::milliseconds(500); });
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(web.Port()));
    slow.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");
  }
  // Others are served while the slow ones hang on.
  EXPECT_EQ(web.Send("GET", "/favicon.svg").status_code, 200);
  for (auto& c : slow) {
    // Keeps dripping one more header line, as a slow-loris client does.
    c->Send("X-Drip: 1\r\n");
    bool closed = false;
    c->ReadUntilClosed(std::chrono::seconds(20), &closed);
    EXPECT_TRUE(closed) << "a client that never finishes its head is disconnected";
  }
}

TEST(ClientLimitsTest, RateLimiterAndGate) {
  ClientRateLimiter limit(std::chrono::hours(1), 2);
  EXPECT_EQ(limit.TryTake("a"), 0);
  EXPECT_EQ(limit.TryTake("a"), 0);
  EXPECT_GE(limit.TryTake("a"), 3000) << "the next token is about an hour away";
  EXPECT_EQ(limit.TryTake("b"), 0) << "buckets are per client";
  ClientRateLimiter off(std::chrono::milliseconds(0), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(off.TryTake("a"), 0);

  AdmissionGate gate(1, 1);
  auto first = gate.Enter(core::Context::Background());
  ASSERT_TRUE(first);
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  std::thread waiter([&, ctx = ctx] { EXPECT_FALSE(gate.Enter(ctx)) << "cancelled while queued"; });
  for (int i = 0; i < 10000 && gate.Waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(gate.Waiting(), 1);
  EXPECT_FALSE(gate.Enter(core::Context::Background())) << "queue full";
  cancel();
  waiter.join();
  { AdmissionGate::Ticket gone = std::move(first); }
  EXPECT_TRUE(gate.Enter(core::Context::Background()));
}

}  // namespace
}  // namespace vantrel::web
