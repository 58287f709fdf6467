// The DevTools connection against a scripted peer on a socket pair: framing,
// reply routing, refusals, target events and the end of the connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "headless/devtools_client.h"

namespace vantrel::headless {
namespace {

using namespace std::chrono_literals;

// The browser's side of the pipe: reads NUL-terminated commands, writes raw
// bytes back.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { ::close(fd_); }

  core::Json ReadCommand() {
    std::string text;
    char c;
    while (::recv(fd_, &c, 1, 0) == 1 && c != '\0') text.push_back(c);
    auto parsed = core::ParseJSON(text);
    return parsed ? *parsed : core::Json();
  }
  void Write(const std::string& bytes, size_t piece = 0) {
    if (piece == 0) piece = bytes.size();
    for (size_t off = 0; off < bytes.size(); off += piece) {
      ::send(fd_, bytes.data() + off, std::min(piece, bytes.size() - off), MSG_NOSIGNAL);
      if (piece < bytes.size()) std::this_thread::sleep_for(1ms);
    }
  }
  void Close() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

std::string Frame(const core::Json& msg) { return core::DumpJSON(msg) + std::string(1, '\0'); }

struct Connected {
  Connected() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    client = std::make_unique<DevToolsClient>(fds[0], [] { return core::Error("browser exited with status 3"); });
    peer = std::make_unique<Peer>(fds[1]);
  }
  std::unique_ptr<DevToolsClient> client;
  std::unique_ptr<Peer> peer;
};

const core::Context bg = core::Context::Background();

TEST(DevToolsClient, RoutesRepliesByIdWhateverTheirOrderAndFraming) {
  Connected c;
  auto first = std::async(std::launch::async, [&] { return c.client->Call(bg, "Runtime.evaluate", {{"x", 1}}, "S1"); });
  auto cmd1 = c.peer->ReadCommand();
  auto second = std::async(std::launch::async, [&] { return c.client->Call(bg, "Browser.getVersion", {}); });
  auto cmd2 = c.peer->ReadCommand();

  EXPECT_EQ(cmd1["method"], "Runtime.evaluate");
  EXPECT_EQ(cmd1["params"]["x"], 1);
  EXPECT_EQ(cmd1["sessionId"], "S1");
  EXPECT_FALSE(cmd2.contains("sessionId"));
  EXPECT_NE(cmd1["id"], cmd2["id"]);

  // Second answered first; a stray event, a reply for an unknown id and
  // garbage in between; the first reply arrives a few bytes at a time.
  std::string big(300000, 'x');  // spans several reads
  c.peer->Write(Frame({{"id", cmd2["id"]}, {"result", {{"product", big}}}}) +
                Frame({{"method", "Page.frameNavigated"}, {"params", core::Json::object()}}) +
                Frame({{"id", 9999}, {"result", core::Json::object()}}) + "not json" + std::string(1, '\0'));
  c.peer->Write(Frame({{"id", cmd1["id"]}, {"result", {{"value", "one"}}}, {"sessionId", "S1"}}), 7);

  auto r2 = second.get();
  ASSERT_TRUE(r2.has_value()) << r2.error().Message();
  EXPECT_EQ((*r2)["product"].get<std::string>().size(), big.size());
  auto r1 = first.get();
  ASSERT_TRUE(r1.has_value()) << r1.error().Message();
  EXPECT_EQ((*r1)["value"], "one");
}

TEST(DevToolsClient, RefusedCommandsSessionsThatGoAwayAndCancelledCalls) {
  Connected c;
  auto refused = std::async(std::launch::async, [&] { return c.client->Call(bg, "Page.navigate", {}, "S1"); });
  auto cmd = c.peer->ReadCommand();
  c.peer->Write(
      Frame({{"id", cmd["id"]}, {"error", {{"code", -32000}, {"message", "Cannot navigate to invalid URL"}}}}));
  auto r = refused.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "Cannot navigate to invalid URL (-32000)");

  // A crashed target fails the calls of its session at once, and later ones
  // without asking the browser; other sessions are untouched.
  c.peer->Write(Frame({{"method", "Target.attachedToTarget"},
                       {"params", {{"sessionId", "S1"}, {"targetInfo", {{"targetId", "T1"}}}}}}));
  auto waiting = std::async(std::launch::async, [&] { return c.client->Call(bg, "Runtime.evaluate", {}, "S1"); });
  c.peer->ReadCommand();
  c.peer->Write(Frame({{"method", "Target.targetCrashed"}, {"params", {{"targetId", "T1"}}}}));
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  auto crashed = waiting.get();
  ASSERT_FALSE(crashed.has_value());
  EXPECT_EQ(crashed.error().Message(), "tab crashed");
  auto again = c.client->Call(bg, "Runtime.evaluate", {}, "S1");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message(), "tab crashed");

  // A call nobody answers ends with its context.
  auto [ctx, cancel] = core::WithTimeout(bg, 200ms);
  auto unanswered = c.client->Call(ctx, "Runtime.evaluate", {}, "S2");
  ASSERT_FALSE(unanswered.has_value());
  EXPECT_TRUE(core::IsDeadlineExceeded(unanswered.error()));
  c.peer->ReadCommand();
}

TEST(DevToolsClient, EndOfConnection) {
  {
    // The browser goes away: waiting and later calls get its reason.
    Connected c;
    auto waiting = std::async(std::launch::async, [&] { return c.client->Call(bg, "Runtime.evaluate", {}); });
    c.peer->ReadCommand();
    c.peer->Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    auto r = waiting.get();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "browser exited with status 3");
    EXPECT_TRUE(c.client->Closed());
    EXPECT_EQ(c.client->Call(bg, "Browser.getVersion", {}).error().Message(), "browser exited with status 3");
  }
  {
    // Closing from this side fails waiting calls with a fixed text.
    Connected c;
    auto waiting = std::async(std::launch::async, [&] { return c.client->Call(bg, "Runtime.evaluate", {}); });
    c.peer->ReadCommand();
    c.client->Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get().error().Message(), "browser connection closed");
    c.client->Close();
  }
}

}  // namespace
}  // namespace vantrel::headless
