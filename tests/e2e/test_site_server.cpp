// Serves a test site on 127.0.0.1 for the end-to-end tests of the real
// binary: prints the site's root URL on one line, then serves until its
// standard input closes (the test ends) or it is killed.
//   vantrel_test_site          the whole test site (every kind of answer)
//   vantrel_test_site clean    three healthy pages with no critical finding
//   vantrel_test_site outbound the clean pages, with a fourth page and ten
//                              slow external links (the same server by name)
//                              linked from the home page before the site's own
//   vantrel_test_site rival    the clean site with six pages (big enough to
//                              outlive the store's clean-up of small crawls)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture_server.h"
#include "support/test_site.h"

namespace {

using vantrel::testing::FixtureRequest;
using vantrel::testing::FixtureResponse;
using vantrel::testing::FixtureServer;

std::string Paragraphs(int words) {
  std::string out = "<p>";
  for (int i = 0; i < words; ++i) out += (i % 3 == 0 ? "healthy " : i % 3 == 1 ? "pages " : "read well ");
  return out + "</p>";
}

struct CleanPageSpec {
  std::string path, title, anchor;
};
const std::vector<CleanPageSpec> kCleanPages = {
    {"/", "Welcome", "Home page"}, {"/guide", "Guide", "Guide to the site"}, {"/team", "Team", "Our team"}};
const std::vector<CleanPageSpec> kRivalPages = {
    {"/", "Welcome", "Home page"},           {"/guide", "Guide", "Guide to the site"},
    {"/team", "Team", "Our team"},           {"/pricing", "Pricing", "Plans and pricing"},
    {"/blog", "Blog", "Read our blog"},      {"/contact", "Contact", "Contact the team"}};

std::string Nav(const std::vector<CleanPageSpec>& pages) {
  std::string nav;
  for (const auto& p : pages) nav += (nav.empty() ? "" : " ") + ("<a href=\"" + p.path + "\">" + p.anchor + "</a>");
  return "<nav>" + nav + "</nav>";
}

std::string CleanPage(const std::string& title, const std::string& canonical, const std::string& links = "",
                      const std::string& nav = Nav(kCleanPages)) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         " | Clean Test Site</title><meta name=\"description\" content=\"" + title +
         ": a well described page of a small, healthy site used by the end-to-end tests.\"><link rel=\"canonical\" "
         "href=\"" + canonical + "\"></head><body>" + links + nav + "<main><h1>" + title + "</h1>" + Paragraphs(300) +
         "</main></body></html>";
}

void ServeClean(FixtureServer& s, const std::vector<CleanPageSpec>& pages = kCleanPages) {
  s.Handle("/robots.txt", [](const FixtureRequest&) { return FixtureResponse::Text("User-agent: *\nAllow: /\n"); });
  const std::string nav = Nav(pages);
  for (const auto& [path, title, anchor] : pages) {
    const std::string canonical = s.URL(path);
    s.Handle(path, [title, canonical, nav](const FixtureRequest&) {
      return FixtureResponse::Html(CleanPage(title, canonical, "", nav));
    });
  }
}

// The home page links ten external pages (each answers after 2 s) and a
// fourth page of the site ahead of its navigation.
void ServeOutbound(FixtureServer& s) {
  ServeClean(s);
  std::string links;
  for (int i = 0; i < 10; ++i) {
    links += "<a href=\"http://localhost:" + std::to_string(s.Port()) + "/ext/" + std::to_string(i) + "\">Partner " +
             std::to_string(i) + "</a> ";
  }
  links += "<a href=\"/history\">Our history</a>";
  const std::string canonical = s.URL("/");
  s.Handle("/", [links, canonical](const FixtureRequest&) {
    return FixtureResponse::Html(CleanPage("Welcome", canonical, links));
  });
  const std::string history = s.URL("/history");
  s.Handle("/history", [history](const FixtureRequest&) { return FixtureResponse::Html(CleanPage("History", history)); });
  s.HandlePrefix("/ext/", [](const FixtureRequest&) {
    auto r = FixtureResponse::Html("<html><head><title>Partner</title></head><body>partner</body></html>");
    r.delay = std::chrono::milliseconds(2000);
    return r;
  });
}

// A clean site whose home page title carries markup that runs script
// wherever it is pasted unescaped into a page: a request to /pwned-... is
// the proof.
void ServeHostile(FixtureServer& s) {
  ServeClean(s);
  const std::string canonical = s.URL("/");
  s.Handle("/", [canonical](const FixtureRequest&) {
    return FixtureResponse::Html(CleanPage(
        "Deals <script>new Image().src='/pwned-script'</script><img src=x onerror=this.src='/pwned-img'>", canonical));
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string variant = argc > 1 ? argv[1] : "";
  const bool clean = variant == "clean" || variant == "outbound" || variant == "rival" ||
                     variant == "hostile";
  std::unique_ptr<vantrel::testing::TestSite> site;
  std::unique_ptr<FixtureServer> server;
  std::string root;
  if (clean) {
    server = std::make_unique<FixtureServer>();
    if (variant == "outbound") {
      ServeOutbound(*server);
    } else if (variant == "hostile") {
      ServeHostile(*server);
    } else if (variant == "rival") {
      ServeClean(*server, kRivalPages);
    } else {
      ServeClean(*server);
    }
    root = server->URL("/");
  } else {
    site = std::make_unique<vantrel::testing::TestSite>();
    root = site->Seed();
  }
  std::printf("%s\n", root.c_str());
  std::fflush(stdout);
  // Serve until the parent closes our standard input.
  while (std::fgetc(stdin) != EOF) {
  }
  return 0;
}
