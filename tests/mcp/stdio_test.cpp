// The stdio transport: line framing with its buffer limit, and the loop
// that answers line after line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mcp/mcp.h"
#include "mcp/store_fixture.h"

namespace vantrel::mcp {
namespace {

// Serves `input` in reads of at most `chunk` bytes, then the end (or an
// error when `fail_at_end`).
ReadFunc StringReader(std::string input, size_t chunk = 4096, bool fail_at_end = false) {
  // Data and read position sit behind a shared_ptr, so every copy of the returned function
  // advances the same position.
  auto state = std::make_shared<std::pair<std::string, size_t>>(std::move(input), 0);
  return [state, chunk, fail_at_end](char* buffer, size_t size) -> core::Result<size_t> {
    auto& [data, pos] = *state;
    // Each read gives the smallest of the caller's space, the chunk size and what remains; at the
    // end it gives 0 bytes, or an error when fail_at_end is set.
    size_t n = std::min({size, chunk, data.size() - pos});
    if (n == 0 && fail_at_end) return core::Fail("input went away");
    std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return n;
  };
}

// Collects lines until Next fails, recording EOF for end of input or else the error text; the cap
// of 100 stops a reader that never ends.
std::vector<std::string> AllLines(LineReader& reader, std::string& end) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    auto line = reader.Next();
    if (!line) {
      end = core::IsEndOfInput(line.error()) ? "EOF" : line.error().Message();
      return lines;
    }
    lines.push_back(*line);
  }
  end = "too many lines";
  return lines;
}

// max_buffer must hold a line plus its line feed: with 9 bytes an 8-byte line and its feed fit, a
// 9-byte line does not, and an unterminated 9-byte last line fails too. Only the CR directly
// before the LF is dropped, so b\r\r\n keeps one CR, and a lone trailing CR yields an empty line.
TEST(LineReaderTest, SplitsLinesAsTheFramingRequires) {
  struct Case {
    const char* name;
    std::string input;
    size_t max_buffer;
    std::vector<std::string> lines;
    std::string end;
  } cases[] = {
      {"plain", "a\nbb\n", 16, {"a", "bb"}, "EOF"},
      {"CR LF loses only the CR", "a\r\nb\r\r\n\r\n", 16, {"a", "b\r", ""}, "EOF"},
      {"last line without line feed", "a\nlast", 16, {"a", "last"}, "EOF"},
      {"last line of a lone CR", "a\n\r", 16, {"a", ""}, "EOF"},
      {"empty input", "", 16, {}, "EOF"},
      {"line and its line feed fill the buffer", "12345678\n9", 9, {"12345678", "9"}, "EOF"},
      {"unterminated last line one short of the buffer", "x\n12345678", 9, {"x", "12345678"}, "EOF"},
      {"line one byte too long", "ok\n123456789\nnever\n", 9, {"ok"},
       "read input: line longer than the 9-byte buffer"},
      {"unterminated line as long as the buffer", "123456789", 9, {},
       "read input: line longer than the 9-byte buffer"},
  };
  for (const Case& c : cases) {
    // Reads of 1, 3 and 4096 bytes make lines cross read boundaries in different places.
    for (size_t chunk : {1, 3, 4096}) {
      LineReader reader(StringReader(c.input, chunk), c.max_buffer);
      std::string end;
      EXPECT_EQ(AllLines(reader, end), c.lines) << c.name << " chunk " << chunk;
      EXPECT_EQ(end, c.end) << c.name << " chunk " << chunk;
      // Once the end is reached, Next keeps failing.
      EXPECT_FALSE(reader.Next()) << "the end stays the end";
    }
  }
}

TEST(LineReaderTest, ReadFailureIsReportedWithItsCause) {
  // The unterminated partial line is not returned: the read error is reported with the read input
  // prefix.
  LineReader reader(StringReader("a\npartial", 4096, /*fail_at_end=*/true));
  EXPECT_EQ(*reader.Next(), "a");
  auto next = reader.Next();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Message(), "read input: input went away");
}

class RunTest : public StoreFixture {
 protected:
  // Runs a server over `input`; every write is one element of `writes_`.
  core::Status Run(std::string input, const core::Context& ctx = core::Context::Background()) {
    // Input arrives in reads of 1000 bytes, and each call of the write callback becomes one
    // element of writes_.
    auto server = NewMCPServer(store_.get(), StringReader(std::move(input), 1000),
                               [this](std::string_view bytes) { writes_.emplace_back(bytes); });
    return server->Run(ctx);
  }

  std::vector<std::string> writes_;
};

TEST_F(RunTest, AnswersInOrderOneWholeLinePerWrite) {
  // Blank lines, a notification and garbage come first; only the three requests with ids and the
  // garbage line are answered, in input order. The last line has no line feed and is still
  // answered, and list_crawls on an empty store gives the text null.
  auto status = Run(
      "\n   \n"
      "{\"method\":\"notifications/initialized\"}\n"
      "{\"id\":1,\"method\":\"ping\"}\r\n"
      "garbage\n"
      "\xEF\xBB\xBF{\"id\":2,\"method\":\"ping\"}\n"
      "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"list_crawls\",\"arguments\":{}}}");
  ASSERT_TRUE(status) << status.error().Message();
  ASSERT_EQ(writes_.size(), 4u);
  EXPECT_EQ(writes_[0], "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
  // The parse error carries no id, since none could be read from the line.
  EXPECT_TRUE(writes_[1].starts_with("{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"Parse error: "));
  EXPECT_EQ(writes_[2], "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
  EXPECT_EQ(writes_[3],
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"null\"}],"
            "\"isError\":false}}\n");
  // Each answer is written whole, with its single line feed, in one call.
  for (const std::string& w : writes_) EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
}

TEST_F(RunTest, LinesOfSeveralMegabytesAreAnsweredAndAnOverlongLineEndsTheLoop) {
  // 9 << 20 is 9,437,184 bytes of params, under the 10,485,760-byte buffer named in the expected
  // error, so this line is answered.
  const std::string big_ping = "{\"id\":1,\"method\":\"ping\",\"params\":\"" + std::string(9 << 20, 'x') + "\"}\n";
  // With its line feed this line needs one byte more than the buffer holds.
  const std::string too_long = std::string(kMaxLineBuffer, ' ') + "\n";
  // The overlong line ends Run with an error, so the ping after it is never answered.
  auto status = Run(big_ping + too_long + "{\"id\":2,\"method\":\"ping\"}\n");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message(), "read input: line longer than the 10485760-byte buffer");
  ASSERT_EQ(writes_.size(), 1u);
  EXPECT_EQ(writes_[0], "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST_F(RunTest, CancelledContextEndsTheLoopBeforeTheNextLine) {
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  // Cancelled before Run starts, so the loop stops before answering even the first line.
  cancel();
  auto status = Run("{\"id\":1,\"method\":\"ping\"}\n", ctx);
  ASSERT_FALSE(status);
  EXPECT_TRUE(core::IsCanceled(status.error()));
  EXPECT_TRUE(writes_.empty());
}

TEST_F(RunTest, EmptyInputEndsWithoutError) {
  // End of input with no lines at all is success.
  EXPECT_TRUE(Run(""));
  EXPECT_TRUE(writes_.empty());
}


TEST_F(RunTest, AStartedCrawlReportsProgressWhenTheCallAsksForIt) {
  testing::FixtureServer site;
  std::string home = "<html><head><title>Home page of the site</title></head><body>";
  // Six linked pages plus home make seven pages, which the last progress value must reach.
  for (int i = 0; i < 6; ++i) home += "<a href=\"/p" + std::to_string(i) + "\">page</a>";
  site.Handle("/", [home](const testing::FixtureRequest&) { return testing::FixtureResponse::Html(home + "</body>"); });
  site.HandlePrefix("/p", [](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html("<html><head><title>A page</title></head><body>text</body></html>");
  });
  const std::string call = "{\"name\":\"start_crawl\",\"arguments\":{\"seed_url\":\"" + site.URL("/") +
                           "\",\"max_urls\":20,\"concurrency\":2}";
  // Only the first call carries _meta.progressToken in its params; the second is the same call
  // without it.
  auto status = Run("{\"id\":1,\"method\":\"tools/call\",\"params\":" + call + ",\"_meta\":{\"progressToken\":\"t-1\"}}}\n" +
                    "{\"id\":2,\"method\":\"tools/call\",\"params\":" + call + "}}\n");
  ASSERT_TRUE(status) << status.error().Message();
  ASSERT_GE(writes_.size(), 3u);
  // The first call: progress notices, growing, then its answer; the second
  // asked for none.
  double last = 0;
  size_t notices = 0;
  // Leading writes without an id are progress notices; the first write with an id ends them.
  for (; notices < writes_.size(); ++notices) {
    auto j = nlohmann::ordered_json::parse(writes_[notices]);
    if (j.contains("id")) break;
    EXPECT_EQ(j["method"], "notifications/progress");
    EXPECT_EQ(j["params"]["progressToken"], "t-1");
    // Progress must grow strictly from one notice to the next.
    EXPECT_GT(j["params"]["progress"].get<double>(), last);
    last = j["params"]["progress"].get<double>();
    EXPECT_TRUE(j["params"]["message"].is_string());
  }
  EXPECT_GE(notices, 1u);
  EXPECT_GE(last, 7);  // every page was counted before the answer
  // After the notices come exactly two answers in request order, so the second call sent no
  // notices.
  ASSERT_EQ(writes_.size(), notices + 2);
  EXPECT_EQ(nlohmann::ordered_json::parse(writes_[notices])["id"], 1);
  EXPECT_EQ(nlohmann::ordered_json::parse(writes_[notices + 1])["id"], 2);
}

}  // namespace
}  // namespace vantrel::mcp
