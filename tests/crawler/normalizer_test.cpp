/*
 * Tests URL normalisation by table: each case feeds a string, an optional base URL and a
 * NormalizerConfig into NormalizeURL and compares the result or the error text. expectNormalized
 * also normalises every output a second time with no base and requires the same string back.
 * Further tables cover the trailing-slash switches, resolution against a base, the
 * hasFileExtension helper and IsInternalURL with and without subdomain matching.
 */
#include "crawler/normalizer.h"

#include <gtest/gtest.h>

#include "crawler/frontier.h"

namespace vantrel::crawler {
namespace {

// The settings come from the frontier's default config, so the default-configuration cases pin
// exactly what a crawl starts with.
NormalizerConfig defaults() { return DefaultFrontierConfig().NormalizerConfig; }

// One row type serves both the success and the error tables; only the helper that reads it decides
// which meaning want has.
struct Case {
  const char* input;
  const char* want;  // the normalised URL, or the error text
};

// A failed ASSERT returns from this helper only, so the calling loop still runs the remaining
// cases, and SCOPED_TRACE tags each failure with its input.
void expectNormalized(const Case& c, const core::URL* base, const NormalizerConfig& cfg) {
  SCOPED_TRACE(c.input);
  auto got = NormalizeURL(c.input, base, cfg);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, c.want);
  // The output is a fixed point.
  auto again = NormalizeURL(*got, nullptr, cfg);
  // The second pass has no base, so every expected output must already be absolute.
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *got);
}

TEST(NormalizeURL, DefaultConfiguration) {
  // Worked first case: scheme and host are lowercased, :443 is dropped for https, "./" and "b/.."
  // collapse /a/./b/../c/ to /a/c/, utm_source is removed, a=1 and b=2 are sorted and the fragment
  // goes. A default port is dropped only for its own scheme, and ":080" reads as 80. Tracking
  // names match without case (UTM_Medium), a repeated name is ordered by value (b=1&b=2), and a
  // bare name gains "=".
  const Case cases[] = {
      {"HTTPS://WWW.Example.COM:443/a/./b/../c/?utm_source=x&b=2&a=1#frag", "https://www.example.com/a/c/?a=1&b=2"},
      {"http://example.com:80", "http://example.com/"},
      {"http://example.com:080/", "http://example.com/"},
      {"http://example.com:8080/x", "http://example.com:8080/x"},
      {"https://example.com:80/", "https://example.com:80/"},
      {"http://example.com:443/", "http://example.com:443/"},
      {"  http://example.com/x\u00a0", "http://example.com/x"},
      {"http://example.com/?utm_source=a&UTM_Medium=b&gclid=c&_ga=1", "http://example.com/"},
      {"http://example.com/?", "http://example.com/"},
      {"http://example.com/a#", "http://example.com/a"},
      {"http://example.com//a///b/", "http://example.com/a/b/"},
      {"http://example.com/a/..", "http://example.com/"},
      {"http://example.com/a/.", "http://example.com/a/"},
      {"http://example.com/?b=2&a=3&b=1", "http://example.com/?a=3&b=1&b=2"},
      {"http://example.com/?q=a+b&r=%7E&s=%2a&t=a%2Bb", "http://example.com/?q=a+b&r=~&s=%2A&t=a%2Bb"},
      {"http://example.com/?q=café", "http://example.com/?q=caf%C3%A9"},
      {"http://example.com/?flag", "http://example.com/?flag="},
      {"http://example.com/?a=100%&b=1", "http://example.com/?a=100%25&b=1"},
      {"http://example.com/?a=1;b=2", "http://example.com/?a=1%3Bb%3D2"},
      {"http://example.com/a b/é", "http://example.com/a%20b/%C3%A9"},
      {"http://user:pw@Example.com/", "http://user:pw@example.com/"},
      {"http://[::1]:80/", "http://[::1]/"},
  };
  // The escaping rows show '+' and %2B kept, %7E decoded to '~', hex digits uppercased, a stray
  // '%' written as %25, ';' escaped as plain value text, and non-ASCII text percent-encoded as
  // UTF-8.
  const auto cfg = defaults();
  for (const auto& c : cases) expectNormalized(c, nullptr, cfg);
}

// Whitespace-only input is reported as empty, so trimming runs before the emptiness check; a
// relative URL with no base fails as an unsupported scheme, not with an error of its own.
TEST(NormalizeURL, Errors) {
  const Case cases[] = {
      {"", "url is empty"},
      {" \t\n ", "url is empty"},
      {"ftp://example.com/", "unsupported URL scheme (only http and https supported)"},
      {"mailto:someone@example.com", "unsupported URL scheme (only http and https supported)"},
      {"/relative/without/base", "unsupported URL scheme (only http and https supported)"},
      {"http://example.com:99999/", "parse \"http://example.com:99999/\": invalid port \"99999\" after host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = NormalizeURL(c.input, nullptr, defaults());
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // Only the "parse " prefix is pinned here, leaving the rest of the host error message free to
  // change.
  auto bad_host = NormalizeURL("http://exa mple.com/", nullptr, defaults());
  ASSERT_FALSE(bad_host.has_value());
  EXPECT_TRUE(bad_host.error().Message().starts_with("parse ")) << bad_host.error().Message();
}

TEST(NormalizeURL, ConfigurationSwitches) {
  struct SwitchCase {
    NormalizerConfig cfg;
    Case c;
  };
  NormalizerConfig none;  // everything off
  // add and strip differ from the defaults only in TrailingSlashMode, so each row isolates that
  // one switch.
  NormalizerConfig add = defaults();
  add.TrailingSlashMode = TrailingSlashAdd;
  NormalizerConfig strip = defaults();
  strip.TrailingSlashMode = TrailingSlashStrip;
  // With add, "/docs" and "/v1.2/api" gain a slash before the query while "/file.pdf" does not, so
  // only the last segment is checked for an extension. With strip, "/a//" loses every trailing
  // slash but the root keeps its own. With none, tracking parameters and the fragment survive
  // untouched.
  const SwitchCase cases[] = {
      // Unsorted values keep their order; names are still sorted.
      {none, {"http://example.com/?b=2&a=3&b=1", "http://example.com/?a=3&b=2&b=1"}},
      {none, {"http://example.com/?utm_source=x&a=1", "http://example.com/?a=1&utm_source=x"}},
      {none, {"http://example.com/a#Frag%20x", "http://example.com/a#Frag%20x"}},
      {add, {"http://example.com/docs", "http://example.com/docs/"}},
      {add, {"http://example.com/docs/", "http://example.com/docs/"}},
      {add, {"http://example.com/file.pdf", "http://example.com/file.pdf"}},
      {add, {"http://example.com", "http://example.com/"}},
      {add, {"http://example.com/v1.2/api?x=1", "http://example.com/v1.2/api/?x=1"}},
      {strip, {"http://example.com/docs/", "http://example.com/docs"}},
      {strip, {"http://example.com/", "http://example.com/"}},
      {strip, {"http://example.com/a//", "http://example.com/a"}},
  };
  // The fixed-point check in expectNormalized runs under the same config as the case.
  for (const auto& s : cases) expectNormalized(s.c, nullptr, s.cfg);
}

TEST(NormalizeURL, ResolvesAgainstBase) {
  // The base ends in a slash, so relative references resolve inside /blog/post/.
  auto base = core::ParseURL("https://example.com/blog/post/");
  ASSERT_TRUE(base.has_value());
  // Traced: "../about" climbs one level to /blog/about, "//cdn…" takes the base's https scheme, a
  // query alone keeps the base path and still loses utm_medium, a fragment alone gives the base
  // itself, an absolute URL ignores the base, and backslashes act as slashes.
  const Case cases[] = {
      {"../about", "https://example.com/blog/about"},
      {"//cdn.example.com/x.js", "https://cdn.example.com/x.js"},
      {"?page=2&utm_medium=mail", "https://example.com/blog/post/?page=2"},
      {"#top", "https://example.com/blog/post/"},
      {"/", "https://example.com/"},
      {"http://Other.com:80/../x", "http://other.com/x"},
      {"\\img\\a.png", "https://example.com/img/a.png"},
  };
  for (const auto& c : cases) expectNormalized(c, &*base, defaults());
  // A non-http scheme is refused even when a base is supplied.
  auto js = NormalizeURL("javascript:void(0)", &*base, defaults());
  ASSERT_FALSE(js.has_value());
  EXPECT_EQ(js.error().Message(), "unsupported URL scheme (only http and https supported)");
}

TEST(HasFileExtension, Table) {
  const struct {
    const char* path;
    bool want;
  } cases[] = {
      {"", true},         {"/", false},      {"///", false},       {"/docs", false}, {"/file.pdf", true},
      {"/a.b/c", false},  {"/a.b/c/", false}, {"/dir.v2/", true},  {"file.txt", true}, {"/.hidden", true},
  };
  for (const auto& c : cases) EXPECT_EQ(hasFileExtension(c.path), c.want) << c.path;
}

TEST(IsInternalURL, Table) {
  auto base = core::ParseURL("https://example.com/start");
  auto www_base = core::ParseURL("https://www.example.com/");
  ASSERT_TRUE(base.has_value() && www_base.has_value());
  const struct {
    const core::URL* base;
    const char* url;
    bool subdomains;
    bool want;
  } cases[] = {
      {&*base, "/about", false, true},
      {&*base, "about", false, true},
      {&*base, "https://example.com/x", false, true},
      {&*base, "http://EXAMPLE.com:8443/x", false, true},
      {&*base, "https://www.example.com/", false, true},
      {&*www_base, "https://example.com/", false, true},
      {&*www_base, "https://blog.example.com/", true, true},
      {&*base, "https://blog.example.com/", false, false},
      {&*base, "https://blog.example.com/", true, true},
      {&*base, "https://www.blog.example.com/", true, true},
      {&*base, "https://notexample.com/", true, false},
      {&*base, "https://example.com.evil.net/", true, false},
      {&*base, "//other.org/x", false, false},
      {&*base, "http://exa mple.com/", true, false},
      {nullptr, "/about", true, false},
  };
  for (const auto& c : cases) {
    // The message prints the URL, the flag and the base so a failing row can be told apart from
    // its neighbours.
    EXPECT_EQ(IsInternalURL(c.url, c.base, c.subdomains), c.want)
        << c.url << " subdomains=" << c.subdomains << " base=" << (c.base ? c.base->String() : "none");
  }
}

}  // namespace
}  // namespace vantrel::crawler
