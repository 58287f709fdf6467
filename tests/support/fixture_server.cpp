/*
 * Runs a loopback HTTP/1.1 server for tests. The constructor binds a free port and starts an
 * acceptor thread, and each accepted connection gets its own worker thread. A worker parses one
 * request after another on the same connection. Dispatch records each request under mu_ and picks
 * a handler, exact path first and then the longest prefix. The worker then applies the response's
 * delay, reset, gzip or trickle. The destructor raises stopping_, which the polling loops check,
 * then joins the acceptor and every worker.
 */
#include "support/fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/http_client.h"
#include "core/strings.h"

namespace vantrel::testing {

std::string FixtureRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    // Returns the first header whose name matches case-insensitively.
    if (core::EqualFoldASCII(k, name)) return v;
  }
  return "";
}

FixtureResponse FixtureResponse::Html(std::string body, int status) {
  FixtureResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  r.body = std::move(body);
  return r;
}

FixtureResponse FixtureResponse::Text(std::string body, std::string content_type, int status) {
  FixtureResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

FixtureResponse FixtureResponse::Redirect(int status, std::string location) {
  FixtureResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

std::string GzipCompress(const std::string& data) {
  z_stream zs{};
  // A window-bits value of 15 + 16 selects a gzip wrapper instead of zlib. deflateBound plus 32
  // bytes of headroom lets one Z_FINISH call write everything, after which the output is trimmed
  // to total_out.
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  out.resize(deflateBound(&zs, data.size()) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

FixtureServer::FixtureServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads which one it chose.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 256) != 0) {
    throw std::runtime_error("fixture server: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FixtureServer::~FixtureServer() {
  stopping_ = true;
  // Joining the acceptor first means no worker can be added after the list is taken below.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    workers.swap(workers_);
  }
  // Workers are joined outside the lock because Dispatch takes mu_; joining while holding it would
  // deadlock.
  for (auto& t : workers) t.join();
}

void FixtureServer::Handle(const std::string& path, FixtureHandler handler) {
  std::lock_guard lock(mu_);
  // Registering the same path again replaces the earlier handler.
  exact_[path] = std::move(handler);
}

void FixtureServer::HandlePrefix(const std::string& prefix, FixtureHandler handler) {
  std::lock_guard lock(mu_);
  prefixes_.emplace_back(prefix, std::move(handler));
}

std::string FixtureServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FixtureServer::URL(const std::string& path) const { return Origin() + path; }

int FixtureServer::Hits(const std::string& path) const {
  std::lock_guard lock(mu_);
  int n = 0;
  // Compares path only, without the query.
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

std::vector<FixtureRequest> FixtureServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void FixtureServer::AcceptLoop() {
  while (!stopping_) {
    pollfd pfd{listen_fd_, POLLIN, 0};
    // The 50 ms poll timeout lets the loop notice stopping_ without blocking in accept.
    if (::poll(&pfd, 1, 50) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    int one = 1;
    // TCP_NODELAY sends small writes such as 1 KiB trickle chunks immediately.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, fd] { ServeConnection(fd); });
  }
}

FixtureResponse FixtureServer::Dispatch(const FixtureRequest& req) {
  FixtureHandler handler;
  {
    std::lock_guard lock(mu_);
    // Every request is recorded before lookup, so 404s count in Hits and Requests too.
    requests_.push_back(req);
    if (auto it = exact_.find(req.path); it != exact_.end()) {
      handler = it->second;
    } else {
      size_t best = 0;
      for (const auto& [prefix, h] : prefixes_) {
        // With >=, a prefix of equal length registered later wins. An empty prefix matches any
        // path.
        if (req.path.starts_with(prefix) && prefix.size() >= best) {
          best = prefix.size();
          handler = h;
        }
      }
    }
  }
  if (!handler) return FixtureResponse::Text("not found", "text/plain", 404);
  // The handler was copied out, so it runs without mu_ held and cannot block other connections or
  // the test's queries.
  return handler(req);
}

namespace {

// Reads more bytes into buf; false on close, error or server stop.
bool ReadMore(int fd, std::string& buf, const std::atomic<bool>& stopping) {
  char chunk[16384];
  while (!stopping) {
    pollfd pfd{fd, POLLIN, 0};
    int pr = ::poll(&pfd, 1, 50);
    if (pr == 0) continue;
    if (pr < 0) return false;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    return true;
  }
  return false;
}

bool SendAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool SleepUnlessStopping(std::chrono::milliseconds d, const std::atomic<bool>& stopping) {
  auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping) return false;
    // Sleeps in 5 ms steps, so a stop interrupts a long delay within a few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

void FixtureServer::ServeConnection(int fd) {
  std::string buf;
  // Each pass handles one request; bytes past it stay in buf for the next request on the same
  // keep-alive connection.
  for (;;) {
    size_t header_end;
    while ((header_end = buf.find("\r\n\r\n")) == std::string::npos) {
      // A header block over 1 MiB without its blank line ends the connection.
      if (buf.size() > (1 << 20) || !ReadMore(fd, buf, stopping_)) {
        ::close(fd);
        return;
      }
    }
    FixtureRequest req;
    std::string head = buf.substr(0, header_end);
    buf.erase(0, header_end + 4);
    // Splitting on '\n' and trimming each line also drops the '\r' of each CRLF.
    auto lines = core::Split(head, '\n');
    auto first = core::Split(core::TrimSpace(lines[0]), ' ');
    req.method = std::string(first[0]);
    req.target = first.size() > 1 ? std::string(first[1]) : "/";
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    size_t content_length = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      auto line = core::TrimSpace(lines[i]);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(core::TrimSpace(line.substr(0, colon)));
      std::string value(core::TrimSpace(line.substr(colon + 1)));
      // A non-numeric Content-Length parses as 0, which means no body is read.
      if (core::EqualFoldASCII(name, "content-length")) content_length = std::strtoul(value.c_str(), nullptr, 10);
      req.headers.emplace_back(std::move(name), std::move(value));
    }
    while (buf.size() < content_length) {
      if (!ReadMore(fd, buf, stopping_)) {
        ::close(fd);
        return;
      }
    }
    req.body = buf.substr(0, content_length);
    buf.erase(0, content_length);

    FixtureResponse resp = Dispatch(req);
    if (resp.delay.count() > 0 && !SleepUnlessStopping(resp.delay, stopping_)) {
      ::close(fd);
      return;
    }
    if (resp.reset) {
      linger lg{1, 0};  // RST instead of an orderly close
      // SO_LINGER with a zero timeout makes close send a reset instead of an orderly shutdown.
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      ::close(fd);
      return;
    }
    std::string body = resp.gzip ? GzipCompress(resp.body) : resp.body;
    std::string reason = resp.reason.empty() ? std::string(core::StatusText(resp.status)) : resp.reason;
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason + "\r\n";
    bool has_type = false;
    for (const auto& [k, v] : resp.headers) {
      out += k + ": " + v + "\r\n";
      has_type = has_type || core::EqualFoldASCII(k, "content-type");
    }
    if (resp.gzip) out += "Content-Encoding: gzip\r\n";
    // A default type is added only when the handler gave none and there is a body.
    if (!has_type && !body.empty()) out += "Content-Type: text/plain\r\n";
    // The length is that of the compressed body when gzip is on, and HEAD answers carry it too
    // while sending no body.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    bool ok = SendAll(fd, out.data(), out.size());
    if (ok && req.method != "HEAD") {
      if (resp.body_trickle.count() > 0) {
        // The pause follows every chunk, the last included; for example, 64 chunks with a
        // one-second pause take about 64 seconds.
        for (size_t off = 0; ok && off < body.size(); off += 1024) {
          ok = SendAll(fd, body.data() + off, std::min<size_t>(1024, body.size() - off)) &&
               SleepUnlessStopping(resp.body_trickle, stopping_);
        }
      } else {
        ok = SendAll(fd, body.data(), body.size());
      }
    }
    if (!ok || core::EqualFoldASCII(req.Header("Connection"), "close")) {
      ::close(fd);
      return;
    }
  }
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel_test_XXXXXX").string();
  // mkdtemp replaces the trailing X characters in place, so tmpl then holds the created path.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot create temporary directory");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vantrel::testing
