// The web service running in this process on 127.0.0.1 at a free port,
// over a real store in a temporary directory, with its web and downloads
// directories there too; requests go through the real HTTP client.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/http_client.h"
#include "db/sqlite_store.h"
#include "support/fixture_server.h"
#include "web/web_server.h"

namespace vantrel::web {

class WebService {
 public:
  // `tune` may change the configuration before the server starts.
  explicit WebService(const std::function<void(WebServerConfig&)>& tune = {}) {
    std::filesystem::create_directories(dir.File("web"));
    auto opened = db::NewSQLiteStore(dir.File("web.db"));
    if (!opened) throw std::runtime_error(opened.error().Message());
    store = std::move(*opened);
    config.Port = 0;
    config.BindAddress = "127.0.0.1";
    config.WebDir = dir.File("web");
    config.DownloadsDir = dir.File("downloads");
    config.Limits.io_threads = 2;
    config.Limits.job_threads = 4;
    if (tune) tune(config);
    std::promise<int> port;
    auto got = port.get_future();
    config.OnListening = [&port](int p) { port.set_value(p); };
    auto [ctx, cancel] = core::WithCancel(core::Context::Background());
    stop_ = cancel;
    thread_ = std::thread([this, ctx = ctx] { result_ = StartWebServer(ctx, config, store.get()); });
    port_ = got.get();
  }
  ~WebService() { Stop(); }

  // Ends the service the way a stop signal does and waits for it.
  core::Status Stop() {
    if (thread_.joinable()) {
      stop_();
      thread_.join();
      if (store) (void)store->Close();
    }
    return result_;
  }

  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

  void WriteFile(const std::string& rel, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(dir.Path()) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  core::HttpResponse Send(const std::string& method, const std::string& path, const std::string& body = "",
                          core::HttpHeaders headers = {}) const {
    core::HttpRequest req;
    req.method = method;
    req.url = URL(path);
    req.body = body;
    req.headers = std::move(headers);
    auto r = client.Do(core::Context::Background(), req);
    if (!r) throw std::runtime_error(r.error().Message());
    return *r;
  }

  testing::TempDir dir;
  std::unique_ptr<db::Store> store;
  WebServerConfig config;
  mutable core::HttpClient client{{.timeout = std::chrono::seconds(120), .decompress = false}};

 private:
  std::thread thread_;
  core::CancelFunc stop_;
  core::Status result_;
  int port_ = 0;
};

}  // namespace vantrel::web

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::web {

// A plain TCP connection to the service, for requests the HTTP client
// would tidy up (raw dot segments) or never send (dripped headers).
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  }
  ~RawConnection() { ::close(fd_); }

  bool Send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }

  // Everything the server sends until it closes the connection or `limit`
  // passes; `closed` tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
    std::string out;
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
    if (closed) *closed = false;
    return out;
  }

 private:
  int fd_ = -1;
};

// One request with "Connection: close"; the whole answer as text.
inline std::string RawRequest(int port, const std::string& method, const std::string& target,
                              const std::string& extra_headers = "") {
  RawConnection c(port);
  c.Send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n");
  return c.ReadUntilClosed(std::chrono::seconds(30));
}

}  // namespace vantrel::web
