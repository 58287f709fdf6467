// The generated nginx rewrites, checked by nginx itself: the file is
// accepted by `nginx -t` whatever the paths hold, and a server running it
// answers the sources with the written destinations.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/http_client.h"
#include "export/remediation.h"
#include "support/fixture_server.h"

namespace vantrel::exports {
namespace {

std::string FindNginx() {
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx", "/usr/local/bin/nginx"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// An nginx configuration whose every path is inside dir, with the rules
// file included in the one server block.
std::string WriteConfig(const testing::TempDir& dir, int port, const std::string& rules) {
  {
    std::ofstream f(dir.File("rules.conf"), std::ios::binary);
    f << rules;
  }
  const std::string& d = dir.Path();
  const std::string conf = dir.File("nginx.conf");
  std::ofstream f(conf);
  f << "worker_processes 1;\n"
       "daemon off;\n"
       "pid " << d << "/nginx.pid;\n"
       "error_log " << d << "/error.log;\n"
       "events { worker_connections 64; }\n"
       "http {\n"
       "  access_log off;\n"
       "  client_body_temp_path " << d << "/body;\n"
       "  proxy_temp_path " << d << "/proxy;\n"
       "  fastcgi_temp_path " << d << "/fastcgi;\n"
       "  uwsgi_temp_path " << d << "/uwsgi;\n"
       "  scgi_temp_path " << d << "/scgi;\n"
       "  server {\n"
       "    listen 127.0.0.1:" << port << ";\n"
       "    include " << d << "/rules.conf;\n"
       "    location / { return 404; }\n"
       "  }\n"
       "}\n";
  return conf;
}

// Runs a command, returning its exit status and what it printed.
int RunCommand(const std::string& cmd, std::string& output) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  return ::pclose(p);
}

// An nginx started in the foreground as a child; stopped at scope end.
class NginxProcess {
 public:
  NginxProcess(const std::string& nginx, const testing::TempDir& dir, const std::string& conf) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(nginx.c_str(), nginx.c_str(), "-p", dir.Path().c_str(), "-c", conf.c_str(), "-e",
              dir.File("error.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~NginxProcess() { Stop(); }
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;

  bool WaitReady(int port) const {
    for (int i = 0; i < 200; ++i) {  // up to 10 s
      if (Accepts(port)) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // fast shutdown of the master and its worker
    for (int i = 0; i < 100; ++i) {  // up to 5 s
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) != 0) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

db::CrawlEdge Edge(std::string source, std::string target) {
  db::CrawlEdge e;
  e.SourceURL = "https://ex.com" + source;
  e.TargetURL = "https://ex.com" + target;
  e.Rel = "redirect";
  return e;
}

FlattenedRedirect Rule(std::string source_path, std::string dest_path) {
  FlattenedRedirect r;
  r.SourceURL = "https://ex.com" + source_path;
  r.DestinationURL = "https://ex.com" + dest_path;
  r.SourcePath = std::move(source_path);
  r.DestPath = std::move(dest_path);
  r.HopCount = 1;
  return r;
}

// Redirects a crawl could record, some with awkward paths, and hand-made
// entries with every byte value and an overlong path.
std::vector<FlattenedRedirect> Corpus() {
  std::vector<db::CrawlEdge> edges = {
      Edge("/old", "/new"),
      Edge("/a.b", "/dot"),
      Edge("/x+y(1)", "/plus"),
      Edge("/caf\xC3\xA9", "/cafe"),
      Edge("/sp ace", "/to;semi"),
      Edge("/dollar$", "/money$1"),
      Edge("/chain-a", "/chain-b"),
      Edge("/chain-b", "/chain-c"),
      Edge("/search?q=1", "/find"),
      Edge("/brace{x}", "/quote\"x'"),
      Edge("/hash%23x", "/ok"),
  };
  std::vector<FlattenedRedirect> rules = FlattenRedirectChains(edges);
  for (int b = 1; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    rules.push_back(Rule(std::string("/s") + ch + "x", std::string("/d") + ch + "y"));
  }
  rules.push_back(Rule("/" + std::string(6000, 'l'), "/short"));
  rules.push_back(Rule("/short-to-long", "/" + std::string(6000, 'l')));
  rules.push_back(Rule("/to-other-host", "//evil.example/"));
  return rules;
}

TEST(NginxRules, AcceptedByNginxAndRedirectAsWritten) {
  const std::string nginx = FindNginx();
  if (nginx.empty()) {
    GTEST_SKIP() << "nginx binary not found (the nginx-light package provides it); the generated rewrites were "
                    "not checked by nginx";
  }
  testing::TempDir dir;
  const int port = FreePort();
  const std::string rules = GenerateNginxRewrites(Corpus());
  const std::string conf = WriteConfig(dir, port, rules);

  std::string output;
  int status = RunCommand("'" + nginx + "' -t -p '" + dir.Path() + "' -c '" + conf + "' -e '" + dir.File("error.log") + "'",
                   output);
  ASSERT_EQ(status, 0) << output << "\n--- rules ---\n" << rules.substr(0, 4000);

  NginxProcess server(nginx, dir, conf);
  ASSERT_TRUE(server.WaitReady(port)) << "nginx did not start";

  core::HttpClientOptions options;
  options.timeout = std::chrono::milliseconds(5000);
  options.max_redirects = 0;
  core::HttpClient client(options);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  struct Probe {
    std::string path;
    int status;
    std::string location;  // path on the same origin; "" for none
  };
  const std::vector<Probe> probes = {
      {"/old", 301, "/new"},
      {"/a.b", 301, "/dot"},
      {"/aXb", 404, ""},  // '.' matches only itself
      {"/x+y(1)", 301, "/plus"},
      {"/xxy1", 404, ""},
      {"/caf%C3%A9", 301, "/cafe"},
      // nginx decodes the escapes of printable bytes from '&' on in a redirect
      // replacement, so the Location holds the destination as crawled.
      {"/sp%20ace", 301, "/to;semi"},
      {"/dollar$", 301, "/money%241"},
      {"/chain-a", 301, "/chain-c"},  // flattened: straight to the end
      {"/chain-b", 301, "/chain-c"},
      {"/brace%7Bx%7D", 301, "/quote%22x'"},
      {"/hash%23x", 301, "/ok"},
      {"/s%3Bx", 301, "/d;y"},
      {"/s%20x", 301, "/d%20y"},
      {"/s*x", 301, "/d*y"},
      {"/old/extra", 404, ""},  // anchored at both ends
      {"/older", 404, ""},
      {"/to-other-host", 404, ""},  // skipped
  };
  for (const auto& p : probes) {
    auto resp = client.Get(core::Context::Background(), origin + p.path);
    ASSERT_TRUE(resp) << p.path << ": " << resp.error().Message();
    EXPECT_EQ(resp->status_code, p.status) << p.path;
    if (p.location.empty()) {
      EXPECT_EQ(resp->headers.Get("Location"), "") << p.path;
    } else {
      EXPECT_EQ(resp->headers.Get("Location"), origin + p.location) << p.path;
    }
  }
  server.Stop();
}

}  // namespace
}  // namespace vantrel::exports
