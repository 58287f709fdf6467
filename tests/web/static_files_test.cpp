// The static site and the downloads: files, types, caching headers,
// ranges, and every way out of the root refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

namespace fs = std::filesystem;

// The code sits at offset 9 of a status line such as "HTTP/1.1 404 Not Found". A reply of 12 bytes
// or fewer, including an empty one, counts as 0.
int StatusOf(const std::string& raw) { return raw.size() > 12 ? std::stoi(raw.substr(9, 3)) : 0; }

TEST(StaticSiteTest, ServesFilesWithTypesDatesRangesAndIndexRedirect) {
  WebService web;
  web.WriteFile("web/index.html", "<!doctype html><title>home</title>");
  web.WriteFile("web/css/site.css", "body{}");
  web.WriteFile("web/notes", "plain words\n");
  web.WriteFile("web/tools.html", "<p>tools</p>");

  auto home = web.Send("GET", "/");
  EXPECT_EQ(home.body, "<!doctype html><title>home</title>");
  EXPECT_EQ(home.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(web.Send("GET", "/css/site.css").headers.Get("Content-Type"), "text/css; charset=utf-8");
  // The file has no extension, so its type comes from sniffing its content.
  EXPECT_EQ(web.Send("GET", "/notes").headers.Get("Content-Type"), "text/plain; charset=utf-8") << "sniffed";
  // A path under /tools with no file of its own is answered with tools.html.
  EXPECT_EQ(web.Send("GET", "/tools/deep/path").body, "<p>tools</p>");

  // Asking for index.html by name redirects to its directory with 301.
  auto index = web.Send("GET", "/index.html");
  EXPECT_EQ(index.status_code, 301);
  EXPECT_EQ(index.headers.Get("Location"), "/");
  EXPECT_EQ(web.Send("GET", "/css/").status_code, 404) << "directories of the site are not listed";

  core::HttpHeaders since;
  // Sending back the file's own Last-Modified yields 304, since nothing changed.
  since.Add("If-Modified-Since", home.headers.Get("Last-Modified"));
  EXPECT_EQ(web.Send("GET", "/", "", since).status_code, 304);

  core::HttpHeaders range;
  // Range ends are inclusive: bytes 2 to 5 of "plain words\n" are "ain ", and 12 in Content-Range
  // is the file's full length.
  range.Add("Range", "bytes=2-5");
  auto part = web.Send("GET", "/notes", "", range);
  EXPECT_EQ(part.status_code, 206);
  EXPECT_EQ(part.body, "ain ");
  EXPECT_EQ(part.headers.Get("Content-Range"), "bytes 2-5/12");
  core::HttpHeaders beyond;
  beyond.Add("Range", "bytes=100-");
  // A range starting at byte 100 of a 12-byte file cannot be met, so the answer is 416.
  EXPECT_EQ(web.Send("GET", "/notes", "", beyond).status_code, 416);

  // HEAD reports the full length without a body.
  auto head = web.Send("HEAD", "/notes");
  EXPECT_EQ(head.status_code, 200);
  EXPECT_EQ(head.headers.Get("Content-Length"), "12");
}

TEST(StaticSiteTest, PathsNeverLeaveTheRoot) {
  WebService web;
  web.WriteFile("secret.txt", "outside the site");  // beside web/, not in it
  web.WriteFile("web/inside.txt", "inside");
  web.WriteFile("downloads/real.bin", "release");
  // escape.txt and leak.txt point outside their roots, and updir points at the temp root that
  // holds secret.txt. Only alias.txt, which points to a file inside web/, may be followed.
  fs::create_symlink(web.dir.File("secret.txt"), web.dir.File("web/escape.txt"));
  fs::create_symlink(web.dir.Path(), web.dir.File("web/updir"));
  fs::create_symlink(web.dir.File("web/inside.txt"), web.dir.File("web/alias.txt"));
  fs::create_symlink(web.dir.File("secret.txt"), web.dir.File("downloads/leak.txt"));

  // Covers plain and percent-encoded dot segments in either case, encoded slashes, climbing out
  // after a real file name, links that lead outward, a NUL byte and a run of four dots.
  const char* attempts[] = {
      "/../secret.txt",          "/%2e%2e/secret.txt",          "/..%2fsecret.txt",
      "/%2E%2E%2Fsecret.txt",    "/inside.txt/../../secret.txt", "/escape.txt",
      "/updir/secret.txt",       "/downloads/../secret.txt",    "/downloads/%2e%2e/secret.txt",
      "/downloads/leak.txt",     "/downloads/..%2f..%2fsecret.txt", "/%00/etc/passwd",
      "/....//secret.txt",
  };
  for (const char* target : attempts) {
    // A raw request keeps the client from normalising the target before the server sees it.
    std::string answer = RawRequest(web.Port(), "GET", target);
    EXPECT_EQ(answer.find("outside the site"), std::string::npos) << target;
    // A redirect to the cleaned path is fine as long as that path stays inside.
    if (StatusOf(answer) == 301) {
      auto loc = answer.find("Location: ");
      // Takes the Location value from after "Location: " (10 characters) up to its CRLF.
      std::string to = answer.substr(loc + 10, answer.find("\r\n", loc) - loc - 10);
      EXPECT_EQ(RawRequest(web.Port(), "GET", to).find("outside the site"), std::string::npos) << target << " -> " << to;
    } else {
      // Anything besides a redirect must be 404 or 400; a 200 fails even when its body is
      // harmless.
      EXPECT_TRUE(StatusOf(answer) == 404 || StatusOf(answer) == 400) << target << "\n" << answer.substr(0, 100);
    }
  }
  EXPECT_EQ(web.Send("GET", "/alias.txt").body, "inside") << "links that stay inside work";
  EXPECT_EQ(web.Send("GET", "/downloads/real.bin").body, "release");
}

// An existing releases.json in a configured downloads directory is served as it stands, not
// replaced.
TEST(DownloadsTest, ListsDirectoriesAndKeepsAnExistingManifest) {
  testing::TempDir dir;
  fs::create_directories(dir.File("dl/beta"));
  std::ofstream(dir.File("dl/releases.json")) << "{\"version\":\"9\"}";
  std::ofstream(dir.File("dl/beta/a <b>.zip")) << "zip";
  WebService web([&](WebServerConfig& c) { c.DownloadsDir = dir.File("dl"); });

  EXPECT_EQ(web.Send("GET", "/downloads/releases.json").body, "{\"version\":\"9\"}");
  auto list = web.Send("GET", "/downloads/beta/");
  EXPECT_EQ(list.status_code, 200);
  // The href percent-encodes the space and angle brackets, while the link text HTML-escapes them.
  EXPECT_NE(list.body.find("<a href=\"a%20%3Cb%3E.zip\">a &lt;b&gt;.zip</a>"), std::string::npos) << list.body;
  // The directory without its trailing slash redirects with 301.
  EXPECT_EQ(web.Send("GET", "/downloads/beta").status_code, 301);
}

// A default service with no manifest creates downloads/releases.json with mode 0644.
TEST(DownloadsTest, FreshDirectoryGainsTheManifest) {
  WebService web;
  const std::string manifest = web.dir.File("downloads/releases.json");
  ASSERT_TRUE(fs::exists(manifest));
  EXPECT_EQ(fs::status(manifest).permissions() & fs::perms::all, fs::perms(0644));
  auto r = web.Send("GET", "/downloads/releases.json");
  auto doc = core::ParseJSON(r.body);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["version"], "1.0.0");
  EXPECT_EQ((*doc)["release_date"], "2026-10-19");
  EXPECT_EQ((*doc)["downloads"]["macos"]["arch"], "universal");
  EXPECT_EQ((*doc)["downloads"]["windows"]["url"], "/downloads/Vantrel-Windows-amd64.exe");
  // The manifest is indented by two spaces with keys in alphabetical order, so "downloads",
  // "linux" and "arch" come first.
  EXPECT_TRUE(r.body.starts_with("{\n  \"downloads\": {\n    \"linux\": {\n      \"arch\""));
}

}  // namespace
}  // namespace vantrel::web
