// Limits that keep abusive clients from holding the service: header,
// target and body caps, and clients that drip their headers.
#include <gtest/gtest.h>

#include "web/client_key.h"
#include "web/client_limits.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

// The status code sits at offsets 9 to 11 of a line like "HTTP/1.1 414 ...". A reply of 12 bytes
// or fewer, such as an empty one from a closed socket, gives 0.
int StatusOf(const std::string& raw) { return raw.size() > 12 ? std::stoi(raw.substr(9, 3)) : 0; }

TEST(LimitsTest, OversizedRequestsAreRefused) {
  WebService web([](WebServerConfig& c) {
    c.Limits.max_body_bytes = 1024;
    c.Limits.max_target_bytes = 2048;
    c.Limits.max_header_bytes = 8192;
  });
  // A target of 3001 bytes is over the 2048 cap and gives 414. A 10000-byte header is over the
  // 8192 cap and gives 431.
  EXPECT_EQ(StatusOf(RawRequest(web.Port(), "GET", "/" + std::string(3000, 'a'))), 414);
  EXPECT_EQ(StatusOf(RawRequest(web.Port(), "GET", "/", "X-Big: " + std::string(10000, 'b') + "\r\n")), 431);
  // 5000 bytes is over the 1024 body cap and gives 413. The small ping after it shows the route
  // still works within the caps.
  auto big = web.Send("POST", "/api/mcp", std::string(5000, ' '));
  EXPECT_EQ(big.status_code, 413);
  EXPECT_EQ(web.Send("POST", "/api/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status_code, 200);
}

TEST(LimitsTest, DrippedHeadersAreDroppedWithoutStarvingOthers) {
  WebService web([](WebServerConfig& c) { c.Limits.header_timeout = std::chrono::milliseconds(500); });
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Each of the twenty connections sends a request head without the closing blank line, so the
  // server must keep waiting for the rest of the head.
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
    // Allows 20 s, far past the 500 ms header timeout, for the server to close the socket.
    c->ReadUntilClosed(std::chrono::seconds(20), &closed);
    EXPECT_TRUE(closed) << "a client that never finishes its head is disconnected";
  }
}

TEST(ClientLimitsTest, RateLimiterAndGate) {
  // Each client has a bucket of 2 tokens with one refilled per hour. 0 means granted. A refusal
  // returns a nonzero wait, which the test expects to be at least 3000.
  ClientRateLimiter limit(std::chrono::hours(1), 2);
  EXPECT_EQ(limit.TryTake("a"), 0);
  EXPECT_EQ(limit.TryTake("a"), 0);
  EXPECT_GE(limit.TryTake("a"), 3000) << "the next token is about an hour away";
  EXPECT_EQ(limit.TryTake("b"), 0) << "buckets are per client";
  // A zero interval refills at once, so every call is granted.
  ClientRateLimiter off(std::chrono::milliseconds(0), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(off.TryTake("a"), 0);

  // With a burst of 3, asking for 4 is refused and takes nothing, so 3 are still granted. The
  // bucket is then empty, and one more is refused.
  ClientRateLimiter batch(std::chrono::hours(1), 3);
  EXPECT_GT(batch.TryTake("a", 4), 0) << "more than the burst is never granted";
  EXPECT_EQ(batch.TryTake("a", 3), 0) << "a refused request took nothing";
  EXPECT_GT(batch.TryTake("a", 1), 0);
}

// Records what a gate answered each request.
struct GateProbe {
  std::vector<AdmissionGate::Ticket> held;
  std::vector<std::string> log;
  // Returns the gate's id for the request. A granted ticket is kept in held because the run lasts
  // as long as the ticket does. A refusal is logged by using the enum's numeric value to index
  // kWhy.
  uint64_t Enter(AdmissionGate& gate, const std::string& key, const std::string& name) {
    return gate.Enter(
        key,
        [this, name](AdmissionGate::Ticket t) {
          held.push_back(std::move(t));
          log.push_back(name + " runs");
        },
        [this, name](AdmissionGate::Refusal why) {
          static const char* kWhy[] = {"busy", "closed", "withdrawn"};
          log.push_back(name + " " + kWhy[static_cast<int>(why)]);
        });
  }
};

TEST(ClientLimitsTest, GateCountsPerKeyAndHandsTurnsToWaiters) {
  // One running and one waiting per key, as the log shows: a1 runs, a2 waits, a3 is refused as
  // busy, and b1 runs under its own key.
  AdmissionGate gate(1, 1);
  GateProbe p;
  p.Enter(gate, "a", "a1");
  uint64_t a2 = p.Enter(gate, "a", "a2");
  p.Enter(gate, "a", "a3");
  p.Enter(gate, "b", "b1");
  EXPECT_EQ(p.log, (std::vector<std::string>{"a1 runs", "a3 busy", "b1 runs"})) << "keys are counted apart";
  EXPECT_NE(a2, 0u);
  EXPECT_EQ(gate.Waiting("a"), 1);
  {
    // The ticket is moved out of held and dies at the closing brace, which ends a1.
    AdmissionGate::Ticket a1 = std::move(p.held.front());
    p.held.erase(p.held.begin());
  }  // a1 ends: its turn goes straight to a2
  EXPECT_EQ(p.log.back(), "a2 runs");
  EXPECT_EQ(gate.Running("a"), 1);
  gate.Withdraw(a2);  // already answered: no effect
  uint64_t a4 = p.Enter(gate, "a", "a4");
  gate.Withdraw(a4);
  EXPECT_EQ(p.log.back(), "a4 withdrawn");
  EXPECT_EQ(gate.Waiting("a"), 0);
  // a5 waits behind a2. Close refuses it, and any Enter after Close is refused at once.
  p.Enter(gate, "a", "a5");
  gate.Close();
  EXPECT_EQ(p.log.back(), "a5 closed") << "waiters are refused when the gate closes";
  p.Enter(gate, "c", "c1");
  EXPECT_EQ(p.log.back(), "c1 closed");
  // Dropping the held tickets ends their runs, so the running counts return to zero.
  p.held.clear();
  EXPECT_EQ(gate.Running("a"), 0);
  EXPECT_EQ(gate.Running("b"), 0);
}

TEST(ClientKeyTest, KeysForwardedAddressesAndRanges) {
  // Entries may be separated by commas or spaces, and each may be one address or a CIDR range.
  auto trusted = TrustedProxies::Parse("10.0.0.0/8, ::1 2001:db8::/32");
  ASSERT_TRUE(trusted) << trusted.error().Message();
  // Each case gives the socket peer, the X-Forwarded-For value, the expected client address and
  // the expected key. The header is used only when the peer is trusted. It is read right to left,
  // skipping trusted entries. An unparsable entry met before an untrusted one falls back to the
  // peer, while garbage left of the chosen entry is never read. An IPv6 key covers its /64, and an
  // IPv4-mapped address keys as plain IPv4.
  struct Case {
    std::string peer, forwarded, address, key;
  } cases[] = {
      {"203.0.113.9", "", "203.0.113.9", "203.0.113.9"},
      {"203.0.113.9", "198.51.100.1", "203.0.113.9", "203.0.113.9"},  // not a proxy: the header is ignored
      {"10.1.2.3", "198.51.100.1", "198.51.100.1", "198.51.100.1"},
      {"10.1.2.3", "1.1.1.1, 198.51.100.1, 10.9.9.9", "198.51.100.1", "198.51.100.1"},  // right-most untrusted
      {"10.1.2.3", "garbage, 198.51.100.1", "198.51.100.1", "198.51.100.1"},
      {"10.1.2.3", "198.51.100.1, garbage", "10.1.2.3", "10.1.2.3"},
      {"::1", "2a00:1:2:3:4:5:6:7", "2a00:1:2:3:4:5:6:7", "2a00:1:2:3::/64"},
      {"2a00:1:2:3:ffff::1", "", "2a00:1:2:3:ffff::1", "2a00:1:2:3::/64"},  // one /64, one client
      {"::ffff:192.0.2.7", "", "::ffff:192.0.2.7", "192.0.2.7"},
  };
  for (const Case& c : cases) {
    std::string address = ClientAddress(c.peer, c.forwarded, *trusted);
    EXPECT_EQ(address, c.address) << c.peer << " / " << c.forwarded;
    EXPECT_EQ(ClientKey(address), c.key) << address;
  }
  // Rejected: a prefix over 32, a host name, an empty prefix length, and a prefix over 128. An
  // empty string parses to an empty set.
  for (const char* bad : {"10.0.0.0/33", "example.com", "1.2.3.4/", "::1/129"}) {
    EXPECT_FALSE(TrustedProxies::Parse(bad)) << bad;
  }
  EXPECT_TRUE(TrustedProxies::Parse("")->Empty());
}

}  // namespace
}  // namespace vantrel::web
