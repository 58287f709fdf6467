// Serves a test site on 127.0.0.1 for the end-to-end tests of the real
// binary: prints the site's root URL on one line, then serves until its
// standard input closes (the test ends) or it is killed.
//   vantrel_test_site          the whole test site (every kind of answer)
//   vantrel_test_site clean    three healthy pages with no critical finding
#include <cstdio>
#include <memory>
#include <string>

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

std::string CleanPage(const std::string& title, const std::string& canonical) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         " | Clean Test Site</title><meta name=\"description\" content=\"" + title +
         ": a well described page of a small, healthy site used by the end-to-end tests.\"><link rel=\"canonical\" "
         "href=\"" + canonical + "\"></head><body><nav><a href=\"/\">Home page</a> <a href=\"/guide\">Guide "
         "to the site</a> <a href=\"/team\">Our team</a></nav><main><h1>" + title + "</h1>" + Paragraphs(300) +
         "</main></body></html>";
}

void ServeClean(FixtureServer& s) {
  s.Handle("/robots.txt", [](const FixtureRequest&) { return FixtureResponse::Text("User-agent: *\nAllow: /\n"); });
  for (const auto& [path, title] : {std::pair<std::string, std::string>{"/", "Welcome"}, {"/guide", "Guide"},
                                    {"/team", "Team"}}) {
    const std::string canonical = s.URL(path);
    s.Handle(path, [title, canonical](const FixtureRequest&) {
      return FixtureResponse::Html(CleanPage(title, canonical));
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool clean = argc > 1 && std::string(argv[1]) == "clean";
  std::unique_ptr<vantrel::testing::TestSite> site;
  std::unique_ptr<FixtureServer> server;
  std::string root;
  if (clean) {
    server = std::make_unique<FixtureServer>();
    ServeClean(*server);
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
