// Downloads over the real loopback bridge: the text arrives whole as an
// attachment, a failure before the first byte answers as a call does, one
// after it cuts the transfer short (never a whole-looking file), and a
// client that leaves stops the export.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/bridge.h"
#include "app/method_table.h"
#include "core/http_client.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;

MethodEntry Download(std::string name,
                     std::function<core::Status(const core::Json&, const service::ByteSink&)> write) {
  MethodEntry e{std::move(name), {"crawlID"}, [](const core::Json&) -> core::Result<core::Json> {
                  return core::Json("whole text");
                }};
  e.download = MethodEntry::Download{"text/plain; charset=utf-8",
                                     [](const core::Json& args) { return args[0].get<std::string>() + ".txt"; },
                                     std::move(write)};
  return e;
}

class BridgeDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    methods_.Add(Download("Pieces", [](const core::Json& args, const service::ByteSink& sink) -> core::Status {
      for (int i = 0; i < 3; ++i) sink(fmt::format("{}-{};", args[0].get<std::string>(), i));
      return core::Ok();
    }));
    methods_.Add(Download("FailsFirst", [](const core::Json&, const service::ByteSink&) -> core::Status {
      return core::Fail("crawl not found: x");
    }));
    methods_.Add(Download("FailsLater", [](const core::Json&, const service::ByteSink& sink) -> core::Status {
      sink("the first part;");
      return core::Fail("fetch nodes: disk gone");
    }));
    methods_.Add(Download("Endless", [this](const core::Json&, const service::ByteSink& sink) -> core::Status {
      const std::string piece(64 * 1024, 'x');
      for (int i = 0; i < 100000; ++i) {
        if (!sink(piece)) {
          stopped_ = true;
          return core::Fail("gone");
        }
      }
      return core::Ok();
    }));
    // Without a writer of its own, the download is the method's text.
    methods_.Add(Download("Text", nullptr));
    ASSERT_TRUE(bridge_.Start());
  }

  std::string URL(const std::string& method, const std::string& args = "[\"c1\"]", bool token = true) {
    std::string q = "args=" + args;
    for (auto [from, to] : {std::pair{"[", "%5B"}, {"]", "%5D"}, {"\"", "%22"}}) {
      for (size_t at; (at = q.find(from)) != std::string::npos;) q.replace(at, 1, to);
    }
    if (token) q += "&token=" + bridge_.Token();
    return fmt::format("http://127.0.0.1:{}/download/{}?{}", bridge_.Port(), method, q);
  }

  std::atomic<bool> stopped_{false};
  MethodTable methods_;
  Bridge bridge_{{.methods = &methods_}};
  core::HttpClient client_;
  const core::Context bg_ = core::Context::Background();
};

TEST_F(BridgeDownloadTest, TheTextArrivesWholeAsAnAttachment) {
  for (const auto& [method, body] : {std::pair{"Pieces", "c1-0;c1-1;c1-2;"}, {"Text", "whole text"}}) {
    auto res = client_.Get(bg_, URL(method));
    ASSERT_TRUE(res) << res.error().Message();
    EXPECT_EQ(res->status_code, 200);
    EXPECT_EQ(res->body, body);
    EXPECT_EQ(res->headers.Get("Content-Disposition"), "attachment; filename=\"c1.txt\"");
    EXPECT_EQ(res->headers.Get("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST_F(BridgeDownloadTest, FailuresAreNeverAWholeFile) {
  auto before = client_.Get(bg_, URL("FailsFirst"));
  ASSERT_TRUE(before) << before.error().Message();
  EXPECT_EQ(before->status_code, 500);
  EXPECT_EQ(before->body, R"({"error":"crawl not found: x"})");

  // The first part went out with a 200: the missing last chunk is what
  // tells the client the file is not whole.
  auto later = client_.Get(bg_, URL("FailsLater"));
  EXPECT_FALSE(later) << later->body;

  const std::pair<std::string, int> refused[] = {
      {URL("Pieces", "[\"c1\"]", false), 403},
      {URL("NoSuchExport"), 404},
      {URL("Pieces", "[\"c1\",\"c2\"]"), 400},
      {URL("Pieces", "not-json"), 400},
  };
  for (const auto& [url, status] : refused) {
    auto res = client_.Get(bg_, url);
    ASSERT_TRUE(res) << url;
    EXPECT_EQ(res->status_code, status) << url;
  }
}

TEST_F(BridgeDownloadTest, AClientThatLeavesStopsTheExport) {
  core::HttpClient reader({.max_body_bytes = 1 << 20});
  auto res = reader.Get(bg_, URL("Endless"));
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_TRUE(res->truncated);
  // The export learns of it at its next pieces, long before its end.
  for (int i = 0; i < 400 && !stopped_; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(stopped_);
}

}  // namespace
}  // namespace vantrel::app
