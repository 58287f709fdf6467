/*
 * Serves a fixed site from a FixtureServer. The constructor registers one handler per path, and
 * each handler builds its answer with Layout and Words. Layout wraps content in a page shell with
 * shared nav and footer links. Words makes filler text of a chosen length. The chain-2,
 * canonical-header and sitemap.xml handlers capture this to build absolute URLs from the server's
 * address, so they rely on the TestSite outliving the server's requests. ReachablePaths is the
 * list tests compare a default crawl of the seed against.
 */
#include "support/test_site.h"

#include <chrono>

namespace vantrel::testing {

namespace {

using namespace std::chrono_literals;

// Every page built here links to /, /about, /products/, /blog/, /contact and /legal.pdf through
// its header and footer. Each of these is therefore reachable from any Layout page. The title is
// repeated in the title tag, the meta description and the h1. Extra tags in head go just before
// </head>.
std::string Layout(const std::string& title, const std::string& content, const std::string& head = "") {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><meta name=\"description\" content=\"" + title +
         ": a page of the test site with enough words to describe it properly for a search snippet.\">" + head +
         "</head><body><header><nav><a href=\"/\">Home</a> <a href=\"/about\">About</a> "
         "<a href=\"/products/\">Products</a> <a href=\"/blog/\">Blog</a></nav></header><main><h1>" +
         title + "</h1>" + content +
         "</main><footer><a href=\"/contact\">Contact</a> <a href=\"/legal.pdf\">Legal</a></footer></body></html>";
}

// Cycles through the eight words with a stride of 7; since 7 and 8 share no factor, each word
// appears once in any 8 in a row (i=0 gives crawler, i=1 gives content). Every twelfth word (i=11,
// 23, ...) ends with a full stop.
std::string Words(int n) {
  static const char* kWords[] = {"crawler", "audit", "page", "site", "search", "index", "link", "content"};
  std::string out = "<p>";
  for (int i = 0; i < n; ++i) out += std::string(kWords[(i * 7) % 8]) + (i % 12 == 11 ? ". " : " ");
  return out + "</p>";
}

}  // namespace

// Built once on first call and shared after that. It has no entry for /orphan, which only the
// sitemap names. It also leaves out robots.txt, sitemap.xml and llms.txt.
const std::vector<std::string>& TestSite::ReachablePaths() {
  static const std::vector<std::string> paths = {
      "/", "/about", "/products/", "/blog/", "/contact", "/legal.pdf", "/products/widget", "/products/gadget",
      "/blog/first-post", "/blog/second-post", "/old-page", "/chain-1", "/chain-2", "/chain-3", "/loop-a", "/loop-b",
      "/gone", "/error", "/noindex-header", "/canonical-header", "/slow", "/reset", "/huge", "/private/",
      "/feed.xml", "/image.png"};
  return paths;
}

TestSite::TestSite() {
  FixtureServer& s = server_;
  // Two groups: every agent is kept out of /private/, and only the agent named Vantrel is kept out
  // of /blog/second-post. The sitemap is given as a path relative to the site.
  s.Handle("/robots.txt", [](const FixtureRequest&) {
    return FixtureResponse::Text("User-agent: *\nDisallow: /private/\n\nUser-agent: Vantrel\nDisallow: /blog/second-post\n"
                                 "\nSitemap: /sitemap.xml\n");
  });
  // Besides the shared links, the home page links once to each special path. It also has an image,
  // a link to an image, a second link to the widget with a query string, and a nofollow link to
  // /about, which the nav also links without nofollow.
  s.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html(Layout(
        "Test Site Home",
        Words(260) +
            "<p><a href=\"/products/widget\">Widget</a> <a href=\"/old-page\">Old page</a> "
            "<a href=\"/chain-1\">Chain</a> <a href=\"/loop-a\">Loop</a> <a href=\"/gone\">Gone</a> "
            "<a href=\"/error\">Error</a> <a href=\"/noindex-header\">Noindex</a> "
            "<a href=\"/canonical-header\">Canonical</a> <a href=\"/slow\">Slow</a> <a href=\"/reset\">Reset</a> "
            "<a href=\"/huge\">Huge</a> <a href=\"/private/\">Private</a> <a href=\"/feed.xml\">Feed</a> "
            "<img src=\"/image.png\"> <a href=\"/image.png\">click here</a> "
            "<a href=\"/products/widget?utm_source=home\">Widget again</a> <a rel=\"nofollow\" href=\"/about\">About</a></p>"));
  });
  s.Handle("/about", [](const FixtureRequest&) { return FixtureResponse::Html(Layout("About Us", Words(320))); });
  s.Handle("/contact", [](const FixtureRequest&) { return FixtureResponse::Html(Layout("Contact", Words(40))); });
  s.Handle("/products/", [](const FixtureRequest&) {
    // The hrefs are relative. Against the directory /products/ they resolve to /products/widget
    // and /products/gadget, which depends on the trailing slash of this page's path.
    return FixtureResponse::Html(Layout("Products", Words(220) + "<a href=\"widget\">Widget</a> <a href=\"gadget\">Gadget</a>"));
  });
  s.Handle("/products/widget", [](const FixtureRequest&) {
    auto r = FixtureResponse::Html(Layout("Widget", Words(400)));
    // This is the only page with the fixture's gzip flag set.
    r.gzip = true;
    return r;
  });
  s.Handle("/products/gadget", [](const FixtureRequest&) {
    return FixtureResponse::Html(Layout("Gadget", Words(400),
                                        "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
                                        "\"@type\":\"Product\",\"name\":\"Gadget\"}</script>"));
  });
  s.Handle("/blog/", [](const FixtureRequest&) {
    // "./second-post" resolves the same as "second-post", to /blog/second-post.
    return FixtureResponse::Html(Layout("Blog", Words(210) + "<a href=\"first-post\">First</a> <a href=\"./second-post\">Second</a>"));
  });
  s.Handle("/blog/first-post", [](const FixtureRequest&) { return FixtureResponse::Html(Layout("First Post", Words(500))); });
  s.Handle("/blog/second-post", [](const FixtureRequest&) { return FixtureResponse::Html(Layout("Second Post", Words(150))); });
  s.Handle("/old-page", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/about"); });
  s.Handle("/chain-1", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "/chain-2"); });
  // This is the only absolute redirect target. The chain 1 → 2 → 3 → /contact takes three hops,
  // with codes 302, 307 and 308.
  s.Handle("/chain-2", [this](const FixtureRequest&) { return FixtureResponse::Redirect(307, server_.URL("/chain-3")); });
  s.Handle("/chain-3", [](const FixtureRequest&) { return FixtureResponse::Redirect(308, "/contact"); });
  // /loop-a and /loop-b redirect to each other with no end.
  s.Handle("/loop-a", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/loop-b"); });
  s.Handle("/loop-b", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/loop-a"); });
  s.Handle("/gone", [](const FixtureRequest&) { return FixtureResponse::Html("<h1>Gone</h1>", 410); });
  s.Handle("/error", [](const FixtureRequest&) { return FixtureResponse::Html("<h1>Oops</h1>", 503); });
  s.Handle("/noindex-header", [](const FixtureRequest&) {
    // The robots signals come from two places: nofollow in a meta tag and noindex in an HTTP
    // header.
    auto r = FixtureResponse::Html(Layout("Hidden", Words(100), "<meta name=\"robots\" content=\"nofollow\">"));
    r.headers.emplace_back("X-Robots-Tag", "noindex");
    return r;
  });
  s.Handle("/canonical-header", [this](const FixtureRequest&) {
    auto r = FixtureResponse::Html(Layout("Canonical", Words(100)));
    r.headers.emplace_back("Link", "<" + server_.URL("/about") + ">; rel=\"canonical\"");
    return r;
  });
  s.Handle("/slow", [](const FixtureRequest&) {
    auto r = FixtureResponse::Html(Layout("Slow", Words(250)));
    // Each answer is held for 300 ms before it is sent.
    r.delay = 300ms;
    return r;
  });
  s.Handle("/reset", [](const FixtureRequest&) {
    FixtureResponse r;
    // No body is set; only the reset flag is.
    r.reset = true;
    return r;
  });
  s.Handle("/huge", [](const FixtureRequest&) {
    // 11 << 20 bytes is 11 MiB of 'a', above the 10 MiB the header speaks of.
    return FixtureResponse::Html("<html><head><title>Huge</title></head><body><p>" + std::string(11 << 20, 'a') +
                                 "</p></body></html>");
  });
  // A prefix handler, so every path under /private/ gets the same check. Any Authorization value
  // other than the exact one below gets 401 with a Basic challenge naming the realm "private".
  s.HandlePrefix("/private/", [](const FixtureRequest& req) {
    // "editor:pa55word"
    if (req.Header("Authorization") != "Basic ZWRpdG9yOnBhNTV3b3Jk") {
      auto r = FixtureResponse::Html("<h1>Sign in</h1>", 401);
      r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"private\"");
      return r;
    }
    return FixtureResponse::Html(Layout("Private", Words(250)));
  });
  s.Handle("/feed.xml", [](const FixtureRequest&) {
    return FixtureResponse::Text("<?xml version=\"1.0\"?><rss></rss>", "application/rss+xml");
  });
  s.Handle("/image.png", [](const FixtureRequest&) {
    // The PNG signature, passed with its length, followed by 2000 zero bytes and served as
    // image/png.
    return FixtureResponse::Text(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\0'), "image/png");
  });
  s.Handle("/legal.pdf", [](const FixtureRequest&) { return FixtureResponse::Text("%PDF-1.4 ...", "application/pdf"); });
  // Lists /, /about and /orphan as absolute URLs. No page links to /orphan, so only the sitemap
  // leads there.
  s.Handle("/sitemap.xml", [this](const FixtureRequest&) {
    return FixtureResponse::Text("<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                 "<url><loc>" + server_.URL("/") + "</loc></url><url><loc>" + server_.URL("/about") +
                                 "</loc></url><url><loc>" + server_.URL("/orphan") + "</loc></url></urlset>",
                                 "application/xml");
  });
  // Not linked from any page: read only by the llms.txt audit.
  s.Handle("/llms.txt", [](const FixtureRequest&) {
    // Links /about and /products/widget, which exist, and /missing-doc, which has no handler.
    return FixtureResponse::Text("# Test Site\n\n> A small site for crawler tests.\n\n## Pages\n\n"
                                 "- [About](/about): who we are\n- [Widget](/products/widget)\n"
                                 "- [Missing](/missing-doc): a document that is gone\n",
                                 "text/markdown");
  });
  s.Handle("/orphan", [](const FixtureRequest&) { return FixtureResponse::Html(Layout("Orphan", Words(220))); });
}

}  // namespace vantrel::testing
