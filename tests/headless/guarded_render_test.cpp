// Guarded renders against two servers on 127.0.0.1: a "public" site (let
// through by the client's test hook for exact destinations) and a secret
// one that the site sends the browser to in every way it can. The secret
// must see no request and the answer must carry none of its text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "headless/headless.h"
#include "support/fixture_server.h"

namespace vantrel::headless {
namespace {

using namespace std::chrono_literals;
using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

constexpr const char* kSecretText = "SECRET-7f3a";

// The effective user id of each process whose parent is parent.
std::vector<uid_t> ChildUids(pid_t parent) {
  std::vector<uid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "status");
    std::string line;
    pid_t ppid = -1;
    std::optional<uid_t> uid;
    while (std::getline(in, line)) {
      if (line.starts_with("PPid:")) ppid = std::atoi(line.c_str() + 5);
      if (line.starts_with("Uid:")) {
        unsigned real = 0, effective = 0;
        if (std::sscanf(line.c_str() + 4, "%u %u", &real, &effective) == 2) uid = effective;
      }
    }
    if (ppid == parent && uid) out.push_back(*uid);
  }
  return out;
}

class GuardedRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A browser that runs as another user must reach its profile.
    ::chmod(profiles.Path().c_str(), 0711);
    secret.HandlePrefix("/", [](const FixtureRequest&) {
      return FixtureResponse::Html(fmt::format("<html><head><title>{0}</title></head><body><h1>{0}</h1>"
                                               "<a href=\"/{0}\">{0}</a></body></html>",
                                               kSecretText));
    });
  }

  std::unique_ptr<HeadlessRenderer> Make(int max_requests = 100, size_t max_bytes = 32u << 20,
                                         std::string selector = "body") {
    HeadlessConfig cfg;
    cfg.PageTimeout = 15s;
    cfg.WaitSelector = std::move(selector);
    cfg.Env = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "TMPDIR") return profiles.Path();
      const char* v = std::getenv(std::string(name).c_str());
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
    RenderGuard guard;
    guard.Client.timeout = 5s;
    guard.Client.guard_exceptions = also_public;
    guard.Client.guard_exceptions.push_back(fmt::format("127.0.0.1:{}", site.Port()));
    guard.MaxRequestsPerPage = max_requests;
    guard.MaxBytesPerPage = max_bytes;
    cfg.Guard = guard;
    return std::make_unique<HeadlessRenderer>(std::move(cfg));
  }

  std::string Secret(const std::string& path) const { return secret.URL(path); }

  const core::Context bg = core::Context::Background();
  std::vector<std::string> also_public;  // more destinations the guard lets through
  testing::TempDir profiles;
  FixtureServer site;
  FixtureServer secret;
};

TEST_F(GuardedRenderTest, SiteIsServedThroughTheGuardedClient) {
  // Subresources, a redirect between pages of the site and a form post all
  // reach the site, and the page's scripts see what it served.
  site.Handle("/start", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "/page"); });
  site.Handle("/page", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<!doctype html><html><head><title>Shell</title>
<link rel="stylesheet" href="/style.css"></head><body><div id="root"></div>
<script src="/app.js"></script></body></html>)");
  });
  site.Handle("/style.css", [](const FixtureRequest&) {
    return FixtureResponse::Text("#root { min-height: 10px; }", "text/css");
  });
  site.Handle("/app.js", [](const FixtureRequest&) {
    FixtureResponse js = FixtureResponse::Text(R"(
      document.title = "Built";
      fetch("/data.json").then((r) => r.json()).then((d) => {
        document.getElementById("root").innerHTML = "<h1>" + d.name + "</h1>";
      });
    )", "application/javascript");
    js.gzip = true;  // decoded by the client, handed on plain
    return js;
  });
  site.Handle("/data.json", [](const FixtureRequest&) {
    return FixtureResponse::Text(R"({"name": "From data"})", "application/json");
  });
  site.Handle("/form", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<body><form id="f" method="post" action="/submit">
<input name="q" value="hello world"></form><script>document.getElementById("f").submit();</script></body>)");
  });
  site.Handle("/submit", [](const FixtureRequest& req) {
    return FixtureResponse::Html("<body><p id=\"got\">" + req.method + " " + req.body + "</p></body>");
  });

  auto r = Make();
  auto got = r->RenderPage(bg, site.URL("/start"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Title, "Built");
  EXPECT_NE(got->HydratedHTML.find("<h1>From data</h1>"), std::string::npos) << got->HydratedHTML;
  EXPECT_EQ(site.Hits("/style.css"), 1);

  auto posted = r->RenderPage(bg, site.URL("/form"));
  ASSERT_TRUE(posted.has_value()) << posted.error().Message();
  EXPECT_NE(posted->HydratedHTML.find("POST q=hello+world"), std::string::npos) << posted->HydratedHTML;

  // Started by root, the browser runs as someone else.
  if (::geteuid() == 0) {
    auto uids = ChildUids(::getpid());
    ASSERT_FALSE(uids.empty());
    for (uid_t uid : uids) EXPECT_NE(uid, 0u);
  }
}

TEST_F(GuardedRenderTest, NothingReachesThePrivateServer) {
  const std::string to_secret = Secret("/x");
  // The pages' scripts find the secret's address in S.
  const std::string S = fmt::format("<script>const S = {:?};</script>", to_secret);
  struct Case {
    const char* name;
    std::string page;          // served at /name; empty for a redirect
    bool page_stays;           // the site's own page is what gets rendered
  };
  const std::vector<Case> cases = {
      {"redirect", "", false},
      {"script-location", fmt::format("<body><script>location = {:?};</script></body>", to_secret), false},
      {"meta-refresh", fmt::format(R"(<head><meta http-equiv="refresh" content="0; url={}"></head><body>x</body>)",
                                   to_secret),
       false},
      {"form-post", fmt::format(R"(<body><form id="f" method="post" action="{}"><input name="a" value="b"></form>
<script>document.getElementById("f").submit();</script></body>)",
                                to_secret),
       false},
      {"popups", S + R"JS(<body><p id="p">popups</p><a id="a" href="/" target="_blank">a</a><script>
document.getElementById("a").href = S;
let opened = 0;
for (let i = 0; i < 41; i++) if (window.open(S + "?" + i)) opened++;
document.getElementById("a").click();
document.getElementById("p").textContent = "opened " + opened;
</script></body>)JS",
       true},
      {"subresources", S + R"JS(<body><p id="p">subresources</p><script>
const out = document.getElementById("p");
for (const [tag, attr, rel] of [["link", "href", "preconnect"], ["link", "href", "stylesheet"],
                                ["link", "href", "prefetch"], ["img", "src"], ["iframe", "src"], ["script", "src"]]) {
  const el = document.createElement(tag);
  if (rel) el.rel = rel;
  el[attr] = S + "." + tag;
  document.body.appendChild(el);
}
fetch(S).then((r) => r.text()).then((t) => { out.textContent += " " + t; }, (e) => { out.textContent += " " + e; });
const x = new XMLHttpRequest(); x.open("GET", S); x.send();
navigator.sendBeacon(S, "b");
try { new WebSocket(S.replace("http:", "ws:")); } catch (e) {}
try { new EventSource(S); } catch (e) {}
new Worker(URL.createObjectURL(new Blob(["fetch(" + JSON.stringify(S) + ")"])));
</script></body>)JS",
       true},
  };
  site.Handle("/redirect", [&](const FixtureRequest&) { return FixtureResponse::Redirect(302, to_secret); });
  for (const auto& c : cases) {
    if (!c.page.empty()) {
      site.Handle(std::string("/") + c.name, [page = c.page](const FixtureRequest&) {
        return FixtureResponse::Html(page);
      });
    }
  }

  auto r = Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = site.URL(std::string("/") + c.name);
    auto got = r->RenderPage(bg, url);
    if (c.page_stays) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      if (std::string(c.name) == "popups") EXPECT_NE(got->HydratedHTML.find("opened 0"), std::string::npos);
      EXPECT_EQ(got->HydratedHTML.find(kSecretText), std::string::npos) << got->HydratedHTML;
      EXPECT_EQ(got->HydratedHTML.find("ERR_"), std::string::npos) << got->HydratedHTML;
    } else if (got) {
      // Where the page went away before it was read, the fixed page stands in.
      EXPECT_EQ(got->HydratedHTML.find(kSecretText), std::string::npos) << got->HydratedHTML;
    } else {
      EXPECT_EQ(got.error().Message(), "devtools navigate (" + url + "): page load refused or failed");
    }
  }
  EXPECT_TRUE(secret.Requests().empty()) << secret.Requests().front().target;
  EXPECT_EQ(secret.ConnectionsAccepted(), 0);
}

TEST_F(GuardedRenderTest, RefusedAndFailedLoadsGiveOneFixedAnswer) {
  // A private address, a closed port of an address the guard lets through
  // and a page of another scheme all fail alike, never with the browser's
  // or the network's error text.
  std::optional<FixtureServer> gone;
  gone.emplace();
  const std::string closed = gone->URL("/");
  also_public.push_back(fmt::format("127.0.0.1:{}", gone->Port()));
  gone.reset();
  auto r = Make();
  for (const std::string& url : {Secret("/direct"), closed, std::string("file:///etc/passwd")}) {
    auto got = r->RenderPage(bg, url);
    ASSERT_FALSE(got.has_value()) << url;
    EXPECT_EQ(got.error().Message(), "devtools navigate (" + url + "): page load refused or failed");
  }
  EXPECT_TRUE(secret.Requests().empty());
}

TEST_F(GuardedRenderTest, RequestsAndBytesPerPageAreCapped) {
  site.Handle("/many", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<body><p id="n">0</p><script>
let done = 0;
for (let i = 0; i < 60; i++) fetch("/item?" + i).finally(() => { document.getElementById("n").textContent = ++done; });
</script></body>)");
  });
  site.Handle("/item", [](const FixtureRequest&) { return FixtureResponse::Text("x"); });
  auto r = Make(20);
  auto got = r->RenderPage(bg, site.URL("/many"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The document is one of the 20 requests (the browser may spend one
  // more on its icon before the last fetches).
  EXPECT_LE(site.Hits("/item"), 19);
  EXPECT_GE(site.Hits("/item"), 18);

  // Bodies of 1 MiB one after the other against 2.5 MiB a page: the third
  // is fetched and goes over, so it and every later one are refused.
  site.Handle("/big", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<body><p id="n"></p><script>
(async () => {
  for (let i = 0; i < 6; i++) {
    const ok = await fetch("/blob?" + i).then((r) => r.text()).then(() => "ok", () => "refused");
    document.getElementById("n").textContent += ok + " ";
  }
  document.getElementById("n").insertAdjacentHTML("afterend", "<p id='done'>done</p>");
})();
</script></body>)");
  });
  site.Handle("/blob", [](const FixtureRequest&) { return FixtureResponse::Text(std::string(1 << 20, 'b')); });
  auto small = Make(100, (5u << 20) / 2, "#done");
  auto big = small->RenderPage(bg, site.URL("/big"));
  ASSERT_TRUE(big.has_value()) << big.error().Message();
  EXPECT_NE(big->HydratedHTML.find("ok ok refused refused refused refused"), std::string::npos) << big->HydratedHTML;
  EXPECT_EQ(site.Hits("/blob"), 3);
}

}  // namespace
}  // namespace vantrel::headless
