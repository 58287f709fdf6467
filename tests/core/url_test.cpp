#include "core/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::core {
namespace {

struct ParseCase {
  const char* input;
  const char* want;  // serialised form
};

TEST(URLParse, WritesTheStandardEscapedForm) {
  const ParseCase cases[] = {
      {"HTTP://Example.COM/a b", "http://example.com/a%20b"},
      {"http://example.com", "http://example.com/"},
      {"  http://example.com/\t\na  ", "http://example.com/a"},
      {"https://example.com:0443/x", "https://example.com:443/x"},
      {"http://example.com:/x", "http://example.com/x"},
      {"http://user:p@ss@example.com/", "http://user:p%40ss@example.com/"},
      {"http://[2001:DB8:0:0:0:0:0:1]:8080/", "http://[2001:db8::1]:8080/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http:\\\\example.com\\a\\b?x\\y", "http://example.com/a/b?x%5Cy"},
      {"http:///example.com/", "http://example.com/"},
      {"http://bücher.de/", "http://xn--bcher-kva.de/"},
      {"http://例子.测试/", "http://xn--fsqu00a.xn--0zwm56d/"},
      {"http://EX%41MPLE.com./", "http://example.com./"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://example.com/%7euser/%e2%82%ac", "http://example.com/~user/%E2%82%AC"},
      {"http://example.com/100%/x%zz", "http://example.com/100%25/x%25zz"},
      {"http://example.com/a/./b/../c/%2e%2E/d", "http://example.com/a/d"},
      {"http://example.com/é?q=é \"x\"#é", "http://example.com/%C3%A9?q=%C3%A9%20%22x%22#%C3%A9"},
      {"http://example.com/?", "http://example.com/?"},
      {"http://example.com/#", "http://example.com/#"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"javascript:void(0)", "javascript:void(0)"},
      {"foo://Host/x/../y", "foo://host/y"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"//cdn.example.com/lib.js", "//cdn.example.com/lib.js"},
      {"\\\\cdn.example.com\\lib.js", "//cdn.example.com/lib.js"},
      {"../a:b", "../a:b"},
      {"./a:b", "./a:b"},
      {"?q=1", "?q=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto u = ParseURL(c.input);
    ASSERT_TRUE(u.has_value()) << u.error().Message();
    EXPECT_EQ(u->String(), c.want);
    // The standard form reads back as the same URL.
    auto again = ParseURL(u->String());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *u);
  }
}

TEST(URLParse, RejectsHostsAndPortsThatCannotBeRepaired) {
  const char* cases[] = {
      "http://example.com:abc/", "http://example.com:70000/", "http://exa mple.com/",
      "http://[::1/",           "http://[1:2:3]/",           "http://[::1]x/",
      "http://",                "http://a%zzb/",             "http://1.2.3.256/",
      "http://user@:80/",       "https://exa<mple.com/",     "http://[1::2::3]/",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    auto u = ParseURL(c);
    ASSERT_FALSE(u.has_value()) << u->String();
    EXPECT_TRUE(u.error().Message().starts_with("parse \"")) << u.error().Message();
  }
}

TEST(URLParse, Accessors) {
  auto u = ParseURL("https://bob:secret@[::1]:8443/p/q?x=1#top");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->Hostname(), "::1");
  EXPECT_EQ(u->Port(), "8443");
  EXPECT_EQ(u->HostPort(), "[::1]:8443");
  EXPECT_EQ(u->RequestURI(), "/p/q?x=1");
  EXPECT_EQ(u->userinfo, "bob:secret");
  u->StripUserinfo();
  EXPECT_EQ(u->String(), "https://[::1]:8443/p/q?x=1#top");

  auto rel = ParseURL("page.html");
  ASSERT_TRUE(rel.has_value());
  EXPECT_FALSE(rel->IsAbsolute());
  EXPECT_EQ(rel->Hostname(), "");
}

TEST(URLResolve, ReferenceResolution) {
  // RFC 3986 section 5.4 examples, then what pages write in practice.
  const ParseCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http://a/b/c/g"},
      {"HTTP:g", "http://a/b/c/g"},
      {"http:", "http://a/b/c/d;p?q"},
      {"https:g", "https://g/"},
      {"%2e%2e/g", "http://a/b/g"},
      {"\\\\evil.com\\x", "http://evil.com/x"},
      {"\\g\\h", "http://a/g/h"},
      {"  /a b/é  ", "http://a/a%20b/%C3%A9"},
      {"https://Other.com", "https://other.com/"},
      {"mailto:x@y.z", "mailto:x@y.z"},
  };
  auto base = ParseURL("http://a/b/c/d;p?q");
  ASSERT_TRUE(base.has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto u = ResolveURL(*base, c.input);
    ASSERT_TRUE(u.has_value()) << u.error().Message();
    EXPECT_EQ(u->String(), c.want);
  }
  EXPECT_FALSE(ResolveURL(*base, "//exa mple.com/").has_value());
}

TEST(URLResolve, BaseWithoutPath) {
  URL base;
  base.scheme = "http";
  base.host = "a";
  base.has_authority = true;
  auto ref = ParseURL("g");
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(ResolveReference(base, *ref).String(), "http://a/g");
}

TEST(URLRemoveDotSegments, Table) {
  const ParseCase cases[] = {
      {"/a/b/c/./../../g", "/a/g"}, {"mid/content=5/../6", "mid/6"}, {"/..", "/"}, {"/.", "/"},
      {"../x", "x"},                {".", ""},                        {"/a//../b", "/a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveDotSegments(c.input), c.want) << c.input;
}

TEST(URLQuery, ParsesDecodedPairsInOrder) {
  struct Case {
    const char* query;
    std::vector<QueryPair> want;
  };
  const Case cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"b=2&a=1&b=0", {{"b", "2"}, {"a", "1"}, {"b", "0"}}},
      {"a=1&&b", {{"a", "1"}, {"b", ""}}},
      {"q=a+b%20c&r=%C3%A9", {{"q", "a b c"}, {"r", "é"}}},
      {"x=%zz&y=1&%4=2", {{"y", "1"}}},
      {"=v&a=1=2", {{"", "v"}, {"a", "1=2"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseQuery(c.query), c.want) << c.query;
}

}  // namespace
}  // namespace vantrel::core
