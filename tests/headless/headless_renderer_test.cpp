// These tests drive the real browser against pages served on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "headless/headless.h"
#include "support/fixture_server.h"

namespace vantrel::headless {
namespace {

using namespace std::chrono_literals;
using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

// Every process with its parent, from /proc.
std::vector<std::pair<pid_t, pid_t>> ProcessParents() {
  // Pairs each process id with its parent id, read from /proc/<pid>/stat.
  std::vector<std::pair<pid_t, pid_t>> out;
  std::error_code ec;
  // The error_code overload keeps the iterator from throwing; if /proc cannot be listed, the loop
  // runs zero times and the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Skips non-process entries of /proc, such as "self" or "sys".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // The command name sits in parentheses and may itself contain spaces or ')'. So parsing starts
    // after the last ')': for "1234 (a b) S 1 ...", state is 'S' and ppid is 1. A process that
    // exited before its stat was read gives an empty line and is skipped here.
    auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2) out.emplace_back(std::stoi(name), ppid);
  }
  return out;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  for (auto [pid, ppid] : ProcessParents()) {
    if (ppid == parent) out.push_back(pid);
  }
  return out;
}

// The browser is expected as a direct child of the test process.
std::vector<pid_t> ChildPids() { return ChildrenOf(::getpid()); }

// Walks the tree breadth first by appending to the vector it is indexing. The i < 1000 bound caps
// the walk even if the process table changes underneath it.
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<pid_t> out = ChildrenOf(root);
  for (size_t i = 0; i < out.size() && i < 1000; ++i) {
    for (pid_t grandchild : ChildrenOf(out[i])) out.push_back(grandchild);
  }
  return out;
}

std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  // cmdline holds the arguments separated by NULs; reading the whole file keeps them all, so a
  // search can match any one argument.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool DirIsEmpty(const std::string& dir) {
  std::error_code ec;
  // A missing or unreadable directory sets ec and counts as not empty, so only an existing empty
  // directory passes.
  return std::filesystem::is_empty(dir, ec) && !ec;
}

// The real environment, except that browser profiles go to profile_parent.
EnvLookup EnvWithTmp(std::string profile_parent) {
  // Sends TMPDIR to the fixture's temporary directory, so the browser profiles land where the
  // tests can check that they were removed.
  return [profile_parent](std::string_view name) -> std::optional<std::string> {
    if (name == "TMPDIR") return profile_parent;
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
}

class HeadlessRendererTest : public ::testing::Test {
 protected:
  // The defaults are a 10 s page time-out, a wait on "body" and two tabs; each test picks values
  // that fit its timing.
  std::unique_ptr<HeadlessRenderer> Make(std::chrono::milliseconds page_timeout = 10s, std::string selector = "body",
                                         int tabs = 2) {
    HeadlessConfig cfg;
    cfg.MaxConcurrentTabs = tabs;
    cfg.PageTimeout = page_timeout;
    cfg.WaitSelector = std::move(selector);
    cfg.Env = EnvWithTmp(profiles.Path());
    return std::make_unique<HeadlessRenderer>(std::move(cfg));
  }

  const core::Context bg = core::Context::Background();
  testing::TempDir profiles;
  // Declared after profiles, so the server is destroyed first; each renderer lives in a test local
  // and is gone before both.
  FixtureServer server;
};

TEST_F(HeadlessRendererTest, ScriptBuiltPageRendersWithItsContentAndLinks) {
  server.Handle("/app", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<!doctype html><html><head><title>Shell</title></head>
<body><div id="root"></div><script src="/app.js"></script></body></html>)");
  });
  server.Handle("/app.js", [](const FixtureRequest&) {
    return FixtureResponse::Text(R"(
      document.title = "Built by script";
      const root = document.getElementById("root");
      root.innerHTML = "<h1>Catalogue</h1><a href='/products/1'>First</a>";
      // A second wave of content a little later; the settle wait sees it.
      setTimeout(() => {
        const a = document.createElement("a");
        a.href = "/products/2";
        a.textContent = "Second";
        root.appendChild(a);
      }, 100);
    )", "application/javascript");
  });
  auto r = Make();
  auto got = r->RenderPage(bg, server.URL("/app"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // TargetURL is the URL that was asked for, not one derived from the page.
  EXPECT_EQ(got->TargetURL, server.URL("/app"));
  EXPECT_EQ(got->Title, "Built by script");
  // The result is the serialized html element, without the doctype the page was served with.
  EXPECT_TRUE(got->HydratedHTML.starts_with("<html>")) << got->HydratedHTML.substr(0, 80);
  EXPECT_NE(got->HydratedHTML.find("<h1>Catalogue</h1>"), std::string::npos);
  EXPECT_NE(got->HydratedHTML.find(R"(<a href="/products/1">First</a>)"), std::string::npos);
  EXPECT_NE(got->HydratedHTML.find(R"(<a href="/products/2">Second</a>)"), std::string::npos);
  EXPECT_GE(got->ResponseTimeMs, 0);

  // The same browser serves the next page.
  server.Handle("/plain", [](const FixtureRequest&) { return FixtureResponse::Html("<p>plain</p>"); });
  auto second = r->RenderPage(bg, server.URL("/plain"));
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  // A page with no title element gives an empty Title.
  EXPECT_EQ(second->Title, "");
  EXPECT_NE(second->HydratedHTML.find("<p>plain</p>"), std::string::npos);
}

TEST_F(HeadlessRendererTest, PageThatNeverSettlesStillRenders) {
  // The DOM changes every 50 ms forever; only the settle cap (2 s) ends the
  // wait, well inside the page time-out (which also covers starting the
  // browser on a busy machine), so the HTML can still be read.
  server.Handle("/busy", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<html><body><span id="n">0</span><script>
      let n = 0;
      setInterval(() => { document.getElementById("n").textContent = String(++n); }, 50);
    </script></body></html>)");
  });
  // 20 s leaves room for a slow browser start on top of the 2 s settle cap.
  auto r = Make(20s);
  auto got = r->RenderPage(bg, server.URL("/busy"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_NE(got->HydratedHTML.find(R"(<span id="n">)"), std::string::npos);
}

TEST_F(HeadlessRendererTest, NavigateFailuresNameTheURLAndKeepTheCause) {
  server.Handle("/no-widget", [](const FixtureRequest&) { return FixtureResponse::Html("<p>no widget here</p>"); });
  server.Handle("/hidden", [](const FixtureRequest&) {
    return FixtureResponse::Html(R"(<div id="widget" style="display:none">hidden</div>)");
  });
  {
    // /no-widget never has #widget, and /hidden has it only with display:none. Both time out after
    // 1.5 s, so an element that is present but not displayed does not satisfy the wait.
    auto r = Make(1500ms, "#widget");
    for (const char* path : {"/no-widget", "/hidden"}) {
      const std::string url = server.URL(path);
      auto got = r->RenderPage(bg, url);
      ASSERT_FALSE(got.has_value()) << path;
      // On a loaded machine the deadline may already pass while the browser
      // opens its first tab ("open tab: ..."); either way the URL is named
      // and the cause is the deadline.
      EXPECT_TRUE(got.error().Message().starts_with("devtools navigate (" + url + "): ")) << got.error().Message();
      EXPECT_TRUE(got.error().Message().ends_with("context deadline exceeded")) << got.error().Message();
      // The deadline stays recognisable as its kind after the error has been wrapped with the URL.
      EXPECT_TRUE(core::IsDeadlineExceeded(got.error()));
    }
  }
  {
    // A bad selector fails at once; the time-out only bounds a slow start.
    auto r = Make(20s, "p[");
    auto got = r->RenderPage(bg, server.URL("/no-widget"));
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().Message().starts_with("devtools navigate (" + server.URL("/no-widget") + "): "));
    EXPECT_NE(got.error().Message().find("not a valid selector"), std::string::npos) << got.error().Message();
    EXPECT_FALSE(core::IsDeadlineExceeded(got.error()));

    // A refused connection fails at once with the browser's error.
    std::optional<FixtureServer> gone;
    gone.emplace();
    const std::string dead = gone->URL("/");
    // The port is now closed, so connecting to it is refused.
    gone.reset();  // nothing listens on that port any more
    auto refused = r->RenderPage(bg, dead);
    ASSERT_FALSE(refused.has_value());
    // Unlike the guarded renderer, this one passes the browser's net error text through.
    EXPECT_NE(refused.error().Message().find("page load error net::ERR_CONNECTION_REFUSED"), std::string::npos)
        << refused.error().Message();
  }
}

TEST_F(HeadlessRendererTest, ThirdRenderWaitsForATabAndGivesUpWhenCancelled) {
  server.Handle("/slow", [](const FixtureRequest&) {
    auto resp = FixtureResponse::Html("<p>slow</p>");
    resp.delay = 2500ms;
    return resp;
  });
  server.Handle("/third", [](const FixtureRequest&) { return FixtureResponse::Html("<p>third</p>"); });
  // Two tabs and two requests that each take 2.5 s keep both tabs busy while the third render is
  // tried.
  auto r = Make(15s);
  auto first = std::async(std::launch::async, [&] { return r->RenderPage(bg, server.URL("/slow?a")); });
  auto second = std::async(std::launch::async, [&] { return r->RenderPage(bg, server.URL("/slow?b")); });
  // Both tabs are busy once the server has seen both requests.
  for (int i = 0; i < 200 && server.Hits("/slow") < 2; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(server.Hits("/slow"), 2);

  auto [ctx, cancel] = core::WithCancel(bg);
  // Structured bindings cannot be captured directly before C++20, so the init-capture copies the
  // context into the lambda.
  auto third = std::async(std::launch::async, [&, ctx = ctx] { return r->RenderPage(ctx, server.URL("/third")); });
  // Still waiting for a tab: it has not reached the server.
  EXPECT_EQ(third.wait_for(1s), std::future_status::timeout);
  EXPECT_EQ(server.Hits("/third"), 0);
  cancel();
  ASSERT_EQ(third.wait_for(5s), std::future_status::ready);
  auto gave_up = third.get();
  ASSERT_FALSE(gave_up.has_value());
  EXPECT_TRUE(core::IsCanceled(gave_up.error())) << gave_up.error().Message();
  // Cancelling the call while it waited for a tab kept it from ever loading the page.
  EXPECT_EQ(server.Hits("/third"), 0);

  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(first.get().has_value());
  EXPECT_TRUE(second.get().has_value());
  // A slot freed by the first two serves the next caller.
  auto after = r->RenderPage(bg, server.URL("/third"));
  ASSERT_TRUE(after.has_value()) << after.error().Message();
}

TEST_F(HeadlessRendererTest, CloseEndsTheBrowserAndLaterRendersFail) {
  server.Handle("/p", [](const FixtureRequest&) { return FixtureResponse::Html("<p>x</p>"); });
  server.Handle("/stuck", [](const FixtureRequest&) {
    auto resp = FixtureResponse::Html("<p>late</p>");
    resp.delay = 4s;
    return resp;
  });
  auto r = Make(15s);
  // A first render is what starts a browser process and creates its profile.
  ASSERT_TRUE(r->RenderPage(bg, server.URL("/p")).has_value());
  EXPECT_FALSE(ChildPids().empty());
  EXPECT_FALSE(DirIsEmpty(profiles.Path()));

  // A render in flight when Close runs fails instead of hanging.
  auto inflight = std::async(std::launch::async, [&] { return r->RenderPage(bg, server.URL("/stuck")); });
  // Polls for up to 100 × 50 ms = 5 s until the delayed request has reached the server, so Close
  // interrupts a render that is under way.
  for (int i = 0; i < 100 && server.Hits("/stuck") < 1; ++i) std::this_thread::sleep_for(50ms);
  r->Close();
  ASSERT_EQ(inflight.wait_for(10s), std::future_status::ready);
  auto failed = inflight.get();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Message().starts_with("devtools navigate (" + server.URL("/stuck") + "): "))
      << failed.error().Message();

  // Close leaves no child process, and the profile directory has been removed.
  EXPECT_EQ(ChildPids(), std::vector<pid_t>{});
  EXPECT_TRUE(DirIsEmpty(profiles.Path()));

  auto later = r->RenderPage(bg, server.URL("/p"));
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().Message(), "headless renderer is closed");
  r->Close();  // a second Close does nothing
}

TEST_F(HeadlessRendererTest, BrowserThatCannotBeFoundFailsWithTheNavigateError) {
  testing::TempDir empty;
  HeadlessConfig cfg;
  cfg.PageTimeout = 5s;
  // VANTREL_CHROME names a file that does not exist, and PATH holds only an empty directory, so no
  // browser can be found.
  cfg.Env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "VANTREL_CHROME") return empty.File("chrome");
    if (name == "PATH") return empty.Path();
    if (name == "TMPDIR") return profiles.Path();
    return std::nullopt;
  };
  HeadlessRenderer r(std::move(cfg));
  const std::string url = server.URL("/");
  auto got = r.RenderPage(bg, url);
  ASSERT_FALSE(got.has_value());
  // The start failure is wrapped twice, first with "start browser: " and then with the navigate
  // prefix for the URL.
  EXPECT_EQ(got.error().Message(), "devtools navigate (" + url + "): start browser: browser \"" + empty.File("chrome") +
                                       "\" from VANTREL_CHROME is not an executable file");
  // A failed start leaves no process and no profile behind.
  EXPECT_EQ(ChildPids(), std::vector<pid_t>{});
  EXPECT_TRUE(DirIsEmpty(profiles.Path()));
}

TEST_F(HeadlessRendererTest, BrowserThatDiesIsReapedAndReplaced) {
  server.Handle("/p", [](const FixtureRequest&) { return FixtureResponse::Html("<p>x</p>"); });
  auto r = Make();
  ASSERT_TRUE(r->RenderPage(bg, server.URL("/p")).has_value());
  auto children = ChildPids();
  ASSERT_EQ(children.size(), 1u);
  const pid_t dead = children[0];
  ASSERT_EQ(::kill(dead, SIGKILL), 0);

  // The connection breaks and the process is reaped without anyone asking.
  bool reaped = false;
  // A killed child stays listed in /proc as a zombie until its parent waits for it, so its
  // disappearance means the renderer reaped it. The loop gives it up to 5 s.
  for (int i = 0; i < 100 && !reaped; ++i) {
    std::this_thread::sleep_for(50ms);
    auto now = ChildPids();
    reaped = std::find(now.begin(), now.end(), dead) == now.end();
  }
  EXPECT_TRUE(reaped);

  auto again = r->RenderPage(bg, server.URL("/p"));
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  children = ChildPids();
  ASSERT_EQ(children.size(), 1u);
  // The next render starts a new browser, with a different pid.
  EXPECT_NE(children[0], dead);
}

TEST_F(HeadlessRendererTest, CrashedTabFailsWithoutWaitingForTheTimeOut) {
  server.Handle("/wait", [](const FixtureRequest&) { return FixtureResponse::Html("<p>never the widget</p>"); });
  // The selector never appears and the time-out is 30 s, so only the crash can end this render
  // early.
  auto r = Make(30s, "#widget");
  auto pending = std::async(std::launch::async, [&] { return r->RenderPage(bg, server.URL("/wait")); });
  for (int i = 0; i < 200 && server.Hits("/wait") < 1; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(server.Hits("/wait"), 1);

  auto children = ChildPids();
  ASSERT_EQ(children.size(), 1u);
  int killed = 0;
  // Renderer processes are found among all descendants of the browser by the --type=renderer
  // argument on their command lines.
  for (pid_t pid : Descendants(children[0])) {
    if (CommandLine(pid).find("--type=renderer") != std::string::npos && ::kill(pid, SIGKILL) == 0) ++killed;
  }
  ASSERT_GT(killed, 0);
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  auto got = pending.get();
  ASSERT_FALSE(got.has_value());
  // The wait is bounded at 20 s, well under the 30 s page time-out, so the failure has to come
  // from the crash.
  EXPECT_EQ(got.error().Message(), "devtools navigate (" + server.URL("/wait") + "): tab crashed");
}

}  // namespace
}  // namespace vantrel::headless
