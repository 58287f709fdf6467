/*
 * Tests OptionSet command-line parsing through a helper that defines four typed options, parses
 * one argument list and captures everything printed into an in-memory buffer. The cases cover one
 * and two dashes, name=value and separate values, and where parsing stops. They also check the
 * texts printed for errors and for help.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/options.h"

using namespace vantrel::core;

namespace {
struct Parsed {
  std::string host;
  int64_t port;
  bool verbose;
  double rate;
  std::vector<std::string> rest;
  bool ok;
  std::string output;
};

// fmemopen writes into buf, and its size leaves out the last byte, which stays NUL, so buf
// converts to a string after fclose. The option values are read through the returned pointers
// after Parse.
Parsed ParseArgs(std::vector<std::string> args) {
  OptionSet set("serve-web");
  auto* host = set.String("host", "0.0.0.0", "address to listen on");
  auto* port = set.Int("port", 8080, "port to listen on");
  auto* verbose = set.Bool("verbose", false, "log more");
  auto* rate = set.Float("rate", 1.5, "requests per second");
  char buf[4096] = {};
  std::FILE* f = fmemopen(buf, sizeof buf - 1, "w");
  bool ok = set.Parse(args, f).has_value();
  std::fclose(f);
  return {*host, *port, *verbose, *rate, set.Rest(), ok, buf};
}
}  // namespace

// Parsing stops at the first argument that is not an option, at --, or at a lone -, and the
// remaining arguments go to Rest untouched. A boolean takes a value only as -verbose=false; a
// separate false is just the first leftover argument.
TEST(OptionsTest, Forms) {
  struct Case {
    std::vector<std::string> args;
    std::string host;
    int64_t port;
    bool verbose;
    std::vector<std::string> rest;
  } cases[] = {
      {{"--port", "9000"}, "0.0.0.0", 9000, false, {}},
      {{"-port=9001", "-host", "127.0.0.1"}, "127.0.0.1", 9001, false, {}},
      {{"-verbose", "x", "--port", "1"}, "0.0.0.0", 8080, true, {"x", "--port", "1"}},
      {{"--verbose=false", "--", "-port", "2"}, "0.0.0.0", 8080, false, {"-port", "2"}},
      {{"-verbose", "false"}, "0.0.0.0", 8080, true, {"false"}},
      {{"-", "-port", "3"}, "0.0.0.0", 8080, false, {"-", "-port", "3"}},
  };
  for (const auto& c : cases) {
    Parsed p = ParseArgs(c.args);
    EXPECT_TRUE(p.ok) << p.output;
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.verbose, c.verbose);
    EXPECT_EQ(p.rest, c.rest);
  }
}

// Parse stops at the unknown flag, so port keeps 9000 and host keeps its default. A bad int, a
// missing value and -h each fail too, and -h prints the usage text first.
TEST(OptionsTest, ErrorsPrintMessageAndUsageAndKeepEarlierValues) {
  Parsed p = ParseArgs({"--port", "9000", "--nope", "--host", "h"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.port, 9000) << "values before the error stay";
  EXPECT_EQ(p.host, "0.0.0.0");
  EXPECT_NE(p.output.find("flag provided but not defined: -nope"), std::string::npos);
  EXPECT_NE(p.output.find("Usage of serve-web:"), std::string::npos);
  EXPECT_NE(p.output.find("  -port int\n    \tport to listen on (default 8080)"), std::string::npos);
  EXPECT_NE(p.output.find("  -host string\n    \taddress to listen on (default \"0.0.0.0\")"), std::string::npos);
  EXPECT_NE(p.output.find("  -rate float\n    \trequests per second (default 1.5)"), std::string::npos);

  EXPECT_NE(ParseArgs({"-port", "abc"}).output.find("invalid value \"abc\" for flag -port: parse error"), std::string::npos);
  EXPECT_NE(ParseArgs({"-port"}).output.find("flag needs an argument: -port"), std::string::npos);
  Parsed help = ParseArgs({"-h"});
  EXPECT_FALSE(help.ok);
  EXPECT_EQ(help.output.rfind("Usage of serve-web:", 0), 0u);
}
