// A real HTTP/1.1 server on 127.0.0.1 for tests: handlers by exact path or
// path prefix, keep-alive connections, gzip bodies, delays and connection
// resets. Each test builds the site it needs.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::testing {

struct FixtureRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // First value of a header (case-insensitive name), "" when absent.
  std::string Header(const std::string& name) const;
};

struct FixtureResponse {
  int status = 200;
  std::string reason;  // derived from the status when empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool gzip = false;                      // compress body, add Content-Encoding
  std::chrono::milliseconds delay{0};     // wait before answering
  bool reset = false;                     // close the connection without answering
  std::chrono::milliseconds body_trickle{0};  // pause between 1 KiB chunks of the body

  static FixtureResponse Html(std::string body, int status = 200);
  static FixtureResponse Text(std::string body, std::string content_type = "text/plain", int status = 200);
  static FixtureResponse Redirect(int status, std::string location);
};

using FixtureHandler = std::function<FixtureResponse(const FixtureRequest&)>;

class FixtureServer {
 public:
  FixtureServer();  // listens on 127.0.0.1 at a free port
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  void Handle(const std::string& path, FixtureHandler handler);
  void HandlePrefix(const std::string& prefix, FixtureHandler handler);

  int Port() const { return port_; }
  std::string Origin() const;                   // "http://127.0.0.1:PORT"
  std::string URL(const std::string& path) const;  // Origin() + path
  int Hits(const std::string& path) const;      // requests seen for an exact path
  int ConnectionsAccepted() const { return connections_.load(); }
  std::vector<FixtureRequest> Requests() const; // every request so far, in arrival order

 private:
  void AcceptLoop();
  void ServeConnection(int fd);
  FixtureResponse Dispatch(const FixtureRequest& req);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::map<std::string, FixtureHandler> exact_;
  std::vector<std::pair<std::string, FixtureHandler>> prefixes_;
  std::vector<FixtureRequest> requests_;
  std::vector<std::thread> workers_;
};

// Gzip-compresses data (for fixtures that serve .gz files).
std::string GzipCompress(const std::string& data);

// A temporary directory removed with everything in it at the end of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace vantrel::testing
