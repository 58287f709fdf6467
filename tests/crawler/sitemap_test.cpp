// Sitemap discovery against a real HTTP server, the audit against a crawl
// and the clean sitemap from a real store.
#include "crawler/sitemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "crawler/gunzip.h"
#include "db/sqlite_store.h"
#include "support/fixture_server.h"

namespace vantrel::crawler {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;
using testing::GzipCompress;

// Each loc is pasted in without XML escaping, so callers pass plain URLs only.
std::string URLSet(const std::vector<std::string>& locs) {
  std::string xml = "<?xml version=\"1.0\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
  for (const auto& loc : locs) xml += "<url><loc>" + loc + "</loc><priority>0.5</priority></url>";
  return xml + "</urlset>";
}

// Each loc is padded with a newline and spaces, so the files listed in the expected Files only
// match if discovery trims text around loc.
std::string Index(const std::vector<std::string>& locs) {
  std::string xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
  for (const auto& loc : locs) xml += "<sitemap><loc>\n  " + loc + "  \n</loc></sitemap>";
  return xml + "</sitemapindex>";
}

// Body and type are moved into the handler, which keeps them after Serve returns; the type
// defaults to application/xml.
void Serve(FixtureServer& s, const std::string& path, std::string body, std::string type = "application/xml") {
  s.Handle(path, [body = std::move(body), type = std::move(type)](const FixtureRequest&) {
    return FixtureResponse::Text(body, type);
  });
}

// Takes its argument by value and sorts the copy, for checks where the order of found URLs is not
// pinned.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The seed has a path and a query; the default-file test shows requests still go to the root. On
// failure the error is recorded and an empty discovery is returned so the calling test can carry
// on.
SitemapDiscovery Discover(const FixtureServer& s, const std::vector<std::string>& robots_sitemaps) {
  auto found = NewSitemapEngine()->DiscoverAndParse(core::Context::Background(), s.URL("/page?x=1"), robots_sitemaps);
  EXPECT_TRUE(found) << (found ? "" : found.error().Message());
  return found ? *found : SitemapDiscovery{};
}

// The index lists eight entries, including a duplicate of pages.xml.gz and missing.xml with no
// handler.
TEST(SitemapDiscovery, FollowsIndexesToTheDepthCapAndSkipsBadFiles) {
  FixtureServer s;
  Serve(s, "/index.xml",
        Index({s.URL("/pages.xml.gz"), s.URL("/typed"), s.URL("/encoded.xml"), s.URL("/plain.xml.gz"),
               s.URL("/broken.xml"), s.URL("/missing.xml"), s.URL("/nested.xml"), s.URL("/pages.xml.gz")}));
  // The gzip body is recognised by the .gz name alone, since its type says octet-stream.
  Serve(s, "/pages.xml.gz", GzipCompress(URLSet({s.URL("/a"), s.URL("/b")})), "application/octet-stream");
  // Here no .gz name is present, so the x-gzip content type alone must trigger decompression.
  Serve(s, "/typed", GzipCompress(URLSet({s.URL("/c")})), "application/x-gzip");
  s.Handle("/encoded.xml", [&](const FixtureRequest&) {
    auto r = FixtureResponse::Text(URLSet({s.URL("/d"), s.URL("/a")}), "application/xml");
    r.gzip = true;  // transfer encoding, undone by the client
    return r;
  });
  Serve(s, "/plain.xml.gz", URLSet({s.URL("/never-1")}));  // named .gz but not compressed
  Serve(s, "/broken.xml", "<urlset><url><loc>" + s.URL("/never-2") + "</loc></url>");
  // Depth 1 and 2 indexes are read; the URL set at depth 3 is not.
  Serve(s, "/nested.xml", Index({s.URL("/deeper.xml"), s.URL("/deep-pages.xml")}));
  // Elements carry an "s:" prefix, so entries are matched by local name.
  Serve(s, "/deep-pages.xml", "<s:urlset xmlns:s=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><s:url><s:loc>" +
                                  s.URL("/e") + "</s:loc></s:url></s:urlset>");
  Serve(s, "/deeper.xml", Index({s.URL("/too-deep.xml")}));
  Serve(s, "/too-deep.xml", URLSet({s.URL("/never-3")}));

  // Only the index is named, as if listed in robots.txt; everything else is reached through it.
  SitemapDiscovery found = Discover(s, {s.URL("/index.xml")});
  // /a appears in two files but once here, so found URLs are deduplicated.
  EXPECT_EQ(Sorted(found.URLs), Sorted({s.URL("/a"), s.URL("/b"), s.URL("/c"), s.URL("/d"), s.URL("/e")}));
  // broken.xml and plain.xml.gz are listed although they yield no URLs, while missing.xml is
  // absent, so Files records only fetched files.
  EXPECT_EQ(found.Files, (std::vector<std::string>{s.URL("/index.xml"), s.URL("/pages.xml.gz"), s.URL("/typed"),
                                                   s.URL("/encoded.xml"), s.URL("/plain.xml.gz"), s.URL("/broken.xml"),
                                                   s.URL("/nested.xml"), s.URL("/deeper.xml"),
                                                   s.URL("/deep-pages.xml")}));
  // The duplicate index entry is fetched once.
  EXPECT_EQ(s.Hits("/pages.xml.gz"), 1);
  // too-deep.xml sits one level below the last index that is still read, so it is never requested.
  EXPECT_EQ(s.Hits("/too-deep.xml"), 0);
  for (const auto& req : s.Requests()) EXPECT_EQ(req.Header("User-Agent"), kSitemapUserAgent);
}

TEST(SitemapDiscovery, SameSiteOnlyNeverRequestsOtherHosts) {
  FixtureServer site, other;
  // A second server on another port counts as a different site, though both are localhost.
  const std::string elsewhere = "http://localhost:" + std::to_string(other.Port());
  Serve(site, "/index.xml",
        Index({site.URL("/a.xml"), elsewhere + "/b.xml", site.URL("/away.xml"), site.URL("/hop.xml")}));
  Serve(site, "/a.xml", URLSet({site.URL("/a")}));
  site.Handle("/away.xml", [&](const FixtureRequest&) { return FixtureResponse::Redirect(302, elsewhere + "/c.xml"); });
  site.Handle("/hop.xml", [&](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/pages.xml"); });
  Serve(site, "/pages.xml", URLSet({site.URL("/p")}));
  // Any request to the other server would add its /x to the results, so leaking shows up in the
  // URLs as well as in its request log.
  other.HandlePrefix("/", [&](const FixtureRequest&) { return FixtureResponse::Text(URLSet({elsewhere + "/x"})); });

  SitemapFetchOptions options;
  options.SameSiteOnly = true;
  auto found = NewSitemapEngine(options)->DiscoverAndParse(core::Context::Background(), site.URL("/"),
                                                           {site.URL("/index.xml"), elsewhere + "/robots-named.xml"});
  ASSERT_TRUE(found);
  // /hop.xml redirects on the same site and is followed to /pages.xml; /away.xml redirects off the
  // site and is dropped.
  EXPECT_EQ(Sorted(found->URLs), Sorted({site.URL("/a"), site.URL("/p")})) << "redirects on the site are followed";
  EXPECT_EQ(other.Requests().size(), 0u) << "no file of another host is requested, by index, robots or redirect";

  // Without the option the same index reads the other host too.
  auto open = NewSitemapEngine()->DiscoverAndParse(core::Context::Background(), site.URL("/"), {site.URL("/index.xml")});
  ASSERT_TRUE(open);
  EXPECT_GT(other.Requests().size(), 0u);
}

TEST(SitemapDiscovery, DefaultFilesAtTheSeedRoot) {
  FixtureServer s;
  // With no robots sitemaps, each default root file is tried once; finding neither is an empty
  // result, not an error.
  SitemapDiscovery none = Discover(s, {});
  EXPECT_TRUE(none.URLs.empty());
  EXPECT_TRUE(none.Files.empty());
  EXPECT_EQ(s.Hits("/sitemap.xml"), 1);
  EXPECT_EQ(s.Hits("/sitemap_index.xml"), 1);

  // A URL set served under the index name is still read, so the content decides the file's kind,
  // not its name.
  Serve(s, "/sitemap_index.xml", URLSet({s.URL("/home")}));
  EXPECT_EQ(Discover(s, {}).URLs, std::vector<std::string>{s.URL("/home")});

  // An unparsable seed, here a non-numeric port, fails the whole call.
  auto bad = NewSitemapEngine()->DiscoverAndParse(core::Context::Background(), "http://host:port/", {});
  EXPECT_FALSE(bad);
}

TEST(SitemapDiscovery, CapsOnSizeAndURLCount) {
  FixtureServer s;
  // A small file that inflates to 64 MiB: reading stops at the cap and the
  // cut-off document is not a sitemap.
  std::string huge = "<urlset>" + std::string(64 << 20, ' ') + "<url><loc>" + s.URL("/x") + "</loc></url></urlset>";
  Serve(s, "/bomb.xml.gz", GzipCompress(huge), "application/gzip");
  std::vector<std::string> many;
  for (int i = 0; i < 50'010; ++i) many.push_back(s.URL("/p" + std::to_string(i)));
  Serve(s, "/many.xml", URLSet(many));
  Serve(s, "/after.xml", URLSet({s.URL("/late")}));

  // The bomb is still listed in Files; many.xml holds 50,010 URLs and fills the cap.
  SitemapDiscovery found = Discover(s, {s.URL("/bomb.xml.gz"), s.URL("/many.xml"), s.URL("/after.xml")});
  EXPECT_EQ(found.URLs.size(), kMaxSitemapURLs);
  // The cap keeps URLs in document order: the first 50,000 are /p0 to /p49999, and the remaining
  // ten are dropped.
  EXPECT_EQ(found.URLs.back(), s.URL("/p49999"));
  EXPECT_EQ(found.Files, (std::vector<std::string>{s.URL("/bomb.xml.gz"), s.URL("/many.xml")}));
  // Once the URL cap is reached, later files are not requested at all.
  EXPECT_EQ(s.Hits("/after.xml"), 0);
}

// An index of indexes of sitemaps fans out to hundreds of files; discovery
// stops at its file limit or its time limit and keeps what it read.
TEST(SitemapDiscovery, StopsAtTheFileAndTimeLimits) {
  FixtureServer s;
  // Atomic because the handler reads the delay while the test loop changes it between cases.
  std::atomic<int> delay_ms{0};
  s.HandlePrefix("/fan/", [&](const FixtureRequest& req) {
    std::vector<std::string> locs;
    const bool top = req.path == "/fan/index.xml";
    // The top index lists 30 .idx files, each of which answers with 30 .xml entries, and each .xml
    // holds one page, giving 1 + 30 + 900 files in all.
    for (int i = 0; i < 30; ++i) locs.push_back(s.URL(req.path + "-" + std::to_string(i) + (top ? ".idx" : ".xml")));
    FixtureResponse r = FixtureResponse::Text(req.path.ends_with(".xml") && !top ? URLSet({s.URL(req.path + "/page")})
                                                                               : Index(locs),
                                              "application/xml");
    r.delay = std::chrono::milliseconds(delay_ms.load());
    return r;
  });
  struct Case {
    int max_files;
    int delay_ms;
    std::chrono::milliseconds time_limit;
    std::string stopped_by;
  } cases[] = {
      {20, 0, std::chrono::seconds(60), "file limit"},
      {1000, 150, std::chrono::milliseconds(1000), "time limit"},
  };
  for (const Case& c : cases) {
    delay_ms = c.delay_ms;
    // The server's request log spans both cases, so requests are counted as the difference from
    // this start value.
    const int before = static_cast<int>(s.Requests().size());
    int hooked = 0, reported = 0;
    SitemapFetchOptions options;
    options.MaxFiles = c.max_files;
    options.TimeLimit = c.time_limit;
    // The pre-increment is always positive, so the hook counts calls and never blocks a request.
    options.BeforeRequest = [&](const core::Context&, const std::string&) { return ++hooked > 0; };
    // Holds only the last count reported, which must equal the final total.
    options.OnRequest = [&](int files) { reported = files; };
    auto found = NewSitemapEngine(options)->DiscoverAndParse(core::Context::Background(), s.URL("/"),
                                                             {s.URL("/fan/index.xml")});
    ASSERT_TRUE(found);
    const int made = static_cast<int>(s.Requests().size()) - before;
    EXPECT_EQ(found->StoppedBy, c.stopped_by);
    EXPECT_LE(found->FilesRequested, c.max_files);
    EXPECT_LE(made, found->FilesRequested) << "no request beyond the count";
    EXPECT_EQ(hooked, found->FilesRequested) << "every request waited for the rate limit first";
    EXPECT_EQ(reported, found->FilesRequested);
    EXPECT_FALSE(found->URLs.empty()) << "URLs read before the stop are kept";
  }
}

TEST(Gunzip, StopsAtTheCapAndRejectsBadInput) {
  const std::string text(1 << 20, 'a');
  const std::string gz = GzipCompress(text);
  // One MiB of 'a' with a 1000-byte cap returns exactly the first 1000 bytes as a success, not an
  // error.
  auto capped = GunzipLimited(gz, 1000);
  ASSERT_TRUE(capped);
  EXPECT_EQ(*capped, text.substr(0, 1000));
  // Two concatenated gzip members decode as one stream, since the 2 MiB cap exceeds their total.
  auto two = GunzipLimited(gz + GzipCompress("tail"), 2 << 20);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, text + "tail");
  // Plain text, empty input and a stream cut in half all fail.
  EXPECT_FALSE(GunzipLimited("<urlset/>", 1000));
  EXPECT_FALSE(GunzipLimited("", 1000));
  EXPECT_FALSE(GunzipLimited(gz.substr(0, gz.size() / 2), 2 << 20));
}

TEST(SitemapXML, MatchesLocalNamesAndRejectsOtherDocuments) {
  // The CDATA loc keeps its '&' raw, the &amp; entity is decoded, and lastmod and the unknown
  // element are skipped.
  auto set = ParseURLSet("<x:urlset xmlns:x='u'><x:url><x:loc><![CDATA[https://s.test/?a=1&b=2]]></x:loc></x:url>"
                         "<url><lastmod>2024</lastmod><loc>https://s.test/&amp;</loc></url><other/></x:urlset>");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->URLs.size(), 2u);
  EXPECT_EQ(set->URLs[0].Loc, "https://s.test/?a=1&b=2");
  EXPECT_EQ(set->URLs[1].Loc, "https://s.test/&");
  // Each parser checks the root element, and an unclosed document is rejected.
  EXPECT_FALSE(ParseURLSet("<sitemapindex/>"));
  EXPECT_FALSE(ParseURLSet("<urlset><url>"));
  EXPECT_FALSE(ParseSitemapIndex("<urlset/>"));
  auto index = ParseSitemapIndex("<sitemapindex><sitemap><loc>a</loc></sitemap></sitemapindex>");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->Sitemaps.size(), 1u);
}

// CrawlID "c" matches the crawl ID passed to GenerateCleanSitemapXML below, and URL and normalised
// URL are set equal.
db::CrawlNode Node(const std::string& url, int64_t status = 200, bool indexable = true) {
  db::CrawlNode n;
  n.CrawlID = "c";
  n.URL = n.NormalizedURL = url;
  n.StatusCode = status;
  n.IsIndexable = indexable;
  return n;
}

// One string per issue lets the vector comparison print every differing field at once.
std::vector<std::string> Lines(const std::vector<db::AuditIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) {
    out.push_back(i.RuleID + " " + i.Severity + " " + i.URL + " | " + i.Message + " | " + i.Details);
  }
  return out;
}

TEST(SitemapAudit, ListedURLsAgainstTheCrawl) {
  auto moved = Node("https://s.test/old", 301, false);
  moved.IndexabilityReason = "Redirected";
  auto shop = Node("https://s.test/Shop");
  auto lonely = Node("https://s.test/lonely");
  auto linked = Node("https://s.test/linked");
  auto unlinked = Node("https://s.test/unlinked");
  auto unscored = Node("https://s.test/unscored");
  const std::vector<db::CrawlNode> nodes = {moved, shop, lonely, linked, unlinked, unscored};
  // Only lonely and unlinked carry {true, 0}; unscored has no entry at all.
  const audit::LinkResults links = {{lonely.URL, {true, 0}},
                                     {linked.URL, {false, 2}},
                                     {unlinked.URL, {true, 0}},
                                     {shop.URL, {false, 1}}};
  // The listed "shop/" matches the crawled /Shop, so no issue arises for either despite the case
  // and slash differences.
  const std::vector<std::string> listed = {"https://s.test/old", "https://s.test/shop/", "https://s.test/lonely",
                                           "https://s.test/ghost"};
  // Traced: old is listed but a 301, giving a critical issue with its reason; lonely is listed
  // with 0 inlinks; ghost is listed but never crawled. linked and unscored are unlisted indexable
  // pages and are reported missing, while unlinked, unlisted with {true, 0}, is not.
  EXPECT_EQ(Lines(AuditSitemapVsCrawl("c1", listed, true, nodes, links)),
            (std::vector<std::string>{
                "SITEMAP_NON_INDEXABLE_URL critical https://s.test/old | Non-indexable URL included in XML Sitemap | "
                "Sitemap URL returned status 301 (Redirected)",
                "SITEMAP_ORPHAN_URL warning https://s.test/lonely | Sitemap orphan page (0 internal incoming links) | "
                "URL is present in XML Sitemap but has 0 internal inlinks discovered during crawl.",
                "SITEMAP_ORPHAN_URL warning https://s.test/ghost | Sitemap URL never discovered in crawl (unlinked "
                "orphan) | URL is listed in the XML Sitemap but was not reachable from seed internal links.",
                "SITEMAP_MISSING_INDEXABLE_URL info https://s.test/linked | Indexable internal page missing from XML "
                "Sitemap | Page is indexable and has internal inlinks, but is omitted from site XML Sitemaps.",
                "SITEMAP_MISSING_INDEXABLE_URL info https://s.test/unscored | Indexable internal page missing from XML "
                "Sitemap | Page is indexable and has internal inlinks, but is omitted from site XML Sitemaps.",
            }));
  // An empty list yields no issues whichever value the flag has.
  EXPECT_TRUE(AuditSitemapVsCrawl("c1", {}, false, nodes, links).empty());
  EXPECT_TRUE(AuditSitemapVsCrawl("c1", {}, true, nodes, links).empty());
}

TEST(CleanSitemap, IndexableSelfCanonicalPagesByPriority) {
  testing::TempDir dir;
  auto opened = db::SQLiteStore::Open(dir.File("v.db"));
  ASSERT_TRUE(opened) << opened.error().Message();
  auto& store = **opened;
  const core::Context ctx = core::Context::Background();
  auto page = [](const std::string& url, int64_t depth, double score) {
    db::CrawlNode n = Node(url);
    n.Depth = depth;
    n.LinkScore = score;
    return n;
  };
  auto home = page("https://s.test/", 0, 0);
  auto a = page("https://s.test/a?x=1&y='2'", 1, 37);
  auto b = page("https://s.test/b", 2, 3);
  auto c = page("https://s.test/c", 2, 0);
  auto d = page("https://s.test/d", 2, 0);
  d.Canonical = "https://s.test/D/";
  auto elsewhere = page("https://s.test/e", 1, 90);
  elsewhere.Canonical = "https://s.test/";
  auto gone = Node("https://s.test/gone", 404, false);
  auto noindex = Node("https://s.test/noindex", 200, false);
  // Nodes are saved out of order, so the output order comes from the generator.
  ASSERT_TRUE(store.SaveNodesBatch(ctx, {b, c, elsewhere, a, gone, noindex, d, home}));

  auto xml = GenerateCleanSitemapXML(ctx, &store, "c");
  ASSERT_TRUE(xml) << xml.error().Message();
  // gone, noindex and e, whose canonical points elsewhere, are left out, while d is kept since its
  // canonical differs only in case and slash. Entries run by falling priority, and the quotes and
  // '&' in a's URL are escaped.
  EXPECT_EQ(*xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url>\n    <loc>https://s.test/</loc>\n    <priority>1.0</priority>\n  </url>\n"
            "  <url>\n    <loc>https://s.test/c</loc>\n    <priority>0.5</priority>\n  </url>\n"
            "  <url>\n    <loc>https://s.test/d</loc>\n    <priority>0.5</priority>\n  </url>\n"
            "  <url>\n    <loc>https://s.test/a?x=1&amp;y=&#39;2&#39;</loc>\n    <priority>0.4</priority>\n  </url>\n"
            "  <url>\n    <loc>https://s.test/b</loc>\n    <priority>0.1</priority>\n  </url>\n"
            "</urlset>\n");

  // A null store is rejected with an error rather than dereferenced.
  auto none = GenerateCleanSitemapXML(ctx, nullptr, "c");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "store not initialized");
}

}  // namespace
}  // namespace vantrel::crawler
