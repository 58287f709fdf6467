// The HTTP server of the web service over Boost.Beast: a small I/O pool
// reads requests under time and size limits and answers quick routes
// itself; long routes run on a bounded job pool while the I/O threads go
// on serving others. Shutdown stops accepting, drains, then cancels.
#include "web/web_server.h"

#include <fmt/format.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/strings.h"
#include "web/job_pool.h"
#include "web/responses.h"

namespace vantrel::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr int kBusyRetrySeconds = 5;

class Session;

// What every connection shares: the router, the limits, the job pool and
// the bookkeeping shutdown needs. mu_ guards sessions_.
class ServerCore {
 public:
  ServerCore(const WebServerConfig& config, const ServeMux& mux, core::Context server_ctx)
      : limits_(config.Limits),
        mux_(mux),
        server_ctx_(std::move(server_ctx)),
        jobs_(config.Limits.job_threads, config.Limits.job_queue) {}

  const WebLimits& limits() const { return limits_; }
  const ServeMux& mux() const { return mux_; }
  const core::Context& server_ctx() const { return server_ctx_; }
  JobPool& jobs() { return jobs_; }
  bool stopping() const { return stopping_.load(); }

  bool TryAddConnection() {
    if (connections_.fetch_add(1) >= limits_.max_connections) {
      connections_.fetch_sub(1);
      return false;
    }
    return true;
  }
  void RemoveConnection() { connections_.fetch_sub(1); }

  void Register(const std::shared_ptr<Session>& s);
  void Unregister(Session* s);

  void RequestStarted() {
    std::lock_guard lock(mu_);
    ++in_flight_;
  }
  void RequestFinished() {
    {
      std::lock_guard lock(mu_);
      --in_flight_;
    }
    cv_.notify_all();
  }
  // Waits until no request is being handled or the time is up.
  void WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] { return in_flight_ == 0; });
  }

  // Stops taking new requests: idle connections are closed now, busy ones
  // after their answer.
  void BeginStop();

 private:
  const WebLimits limits_;
  const ServeMux& mux_;
  const core::Context server_ctx_;
  JobPool jobs_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<Session*> sessions_;  // guarded by mu_
  std::vector<std::weak_ptr<Session>> session_refs_;  // guarded by mu_
  int in_flight_ = 0;            // guarded by mu_
};

std::string PercentDecodePath(std::string_view raw, bool& ok) {
  std::string out;
  ok = core::Unescape(raw, out, false) && out.find('\0') == std::string::npos;
  return out;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, ServerCore& core) : stream_(std::move(socket)), core_(core) {
    beast::error_code ec;
    auto endpoint = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      auto address = endpoint.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
      }
      client_ip_ = address.to_string();
    }
  }
  ~Session() {
    core_.Unregister(this);
    core_.RemoveConnection();
  }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHead(); });
  }

  // Called on shutdown from any thread; runs on the session's strand.
  void Stop() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      self->stopping_ = true;
      if (self->idle_) self->Close();
    });
  }
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

 private:
  void ReadHead() {
    if (stopping_ || core_.stopping()) return Close();
    idle_ = true;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(core_.limits().max_header_bytes));
    parser_->body_limit(core_.limits().max_body_bytes);
    // The whole head must arrive in time: a client that drips it is dropped.
    stream_.expires_after(first_ ? core_.limits().header_timeout : core_.limits().idle_timeout);
    first_ = false;
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); });
  }

  void OnHead(beast::error_code ec) {
    idle_ = false;
    if (ec) return FailRead(ec);
    const auto& head = parser_->get();
    if (head.target().size() > core_.limits().max_target_bytes) return Refuse(414, "Request URI too long");
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
      stream_.expires_after(core_.limits().body_timeout);
      http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
        if (wec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    stream_.expires_after(core_.limits().body_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
  }

  void FailRead(beast::error_code ec) {
    if (ec == http::error::header_limit) return Refuse(431, "Request header fields too large");
    if (ec == http::error::body_limit) return Refuse(413, "Request body too large");
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof) {
      return Close();
    }
    // Malformed requests get a plain 400 and the connection ends.
    Refuse(400, "Bad Request");
  }

  void OnBody(beast::error_code ec) {
    if (ec) {
      if (ec == http::error::body_limit) return Refuse(413, "Request body too large");
      if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == http::error::partial_message) {
        return Close();
      }
      return FailRead(ec);
    }
    auto& req = parser_->get();
    keep_alive_ = req.keep_alive();
    version_ = req.version();
    head_ = req.method() == http::verb::head;

    WebRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    std::string_view target = r.target;
    auto q = target.find('?');
    std::string_view raw_path = target.substr(0, q);
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    bool ok = false;
    r.path = PercentDecodePath(raw_path, ok);
    if (!ok || !r.path.starts_with('/')) return Refuse(400, "Bad Request");
    for (const auto& field : req) r.headers.Add(std::string(field.name_string()), std::string(field.value()));
    r.body = std::move(req.body());
    r.client_ip = client_ip_;
    r.server_ctx = core_.server_ctx();
    r.ctx = core_.server_ctx();

    const ServeMux& mux = core_.mux();
    const Route* route = CleanPath(r.path) == r.path ? mux.Match(r.path) : nullptr;
    core_.RequestStarted();
    if (route == nullptr || route->kind == RouteKind::kQuick) {
      WebResponse w;
      mux.Serve(r, w);
      return Write(std::move(w));
    }
    RunLong(std::move(r));
  }

  // Hands the request to the job pool and watches the connection: a client
  // that goes away cancels the request's context.
  void RunLong(WebRequest r) {
    auto [ctx, cancel] = core::WithCancel(core_.server_ctx());
    r.ctx = ctx;
    cancel_ = cancel;
    auto self = shared_from_this();
    auto request = std::make_shared<WebRequest>(std::move(r));
    bool queued = core_.jobs().TrySubmit([self, request] {
      WebResponse w;
      self->core_.mux().Serve(*request, w);
      net::post(self->stream_.get_executor(), [self, w = std::move(w)]() mutable {
        self->watching_ = false;
        beast::error_code ec;
        self->stream_.socket().cancel(ec);  // ends the disconnect watch
        self->Write(std::move(w));
      });
    });
    if (!queued) {
      cancel_ = nullptr;
      WebResponse w;
      WriteTryLater(w, 503, "Server busy; try again later", kBusyRetrySeconds);
      return Write(std::move(w));
    }
    stream_.expires_never();
    watching_ = true;
    WatchDisconnect();
  }

  void WatchDisconnect() {
    stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->watching_) return;
      beast::error_code aec;
      // Readable with nothing to read: the peer closed its side.
      if (self->stream_.socket().available(aec) == 0 || aec) {
        if (self->cancel_) self->cancel_();
        self->keep_alive_ = false;
      }
      // Pipelined bytes wait in the socket for the next read.
    });
  }

  void Refuse(int status, std::string_view message) {
    keep_alive_ = false;
    version_ = 11;
    head_ = false;
    core_.RequestStarted();
    WebResponse w;
    WriteError(w, message, status);
    Write(std::move(w));
  }

  void Write(WebResponse w) {
    cancel_ = nullptr;
    const bool keep = keep_alive_ && !stopping_ && !core_.stopping();
    if (w.file) {
      http::response<http::file_body> res{static_cast<http::status>(w.status), version_};
      for (const auto& [k, v] : w.headers) res.insert(k, v);
      beast::error_code ec;
      res.body().open(w.file->c_str(), beast::file_mode::scan, ec);
      if (ec) {
        WebResponse missing;
        WriteError(missing, "404 page not found", 404);
        return Write(std::move(missing));
      }
      res.keep_alive(keep);
      res.prepare_payload();
      if (head_) return SendHead(res.base(), keep);
      auto msg = std::make_shared<http::response<http::file_body>>(std::move(res));
      return Send(msg, keep);
    }
    http::response<http::string_body> res{static_cast<http::status>(w.status), version_};
    for (const auto& [k, v] : w.headers) res.insert(k, v);
    const bool bodiless = w.status == 204 || w.status == 304 || w.status < 200;
    if (!bodiless) res.body() = std::move(w.body);
    res.keep_alive(keep);
    res.prepare_payload();
    if (bodiless) res.erase(http::field::content_length);  // these statuses carry no length
    if (head_) res.body().clear();
    auto msg = std::make_shared<http::response<http::string_body>>(std::move(res));
    Send(msg, keep);
  }

  void SendHead(const http::response_header<>& header, bool keep) {
    auto msg = std::make_shared<http::response<http::empty_body>>(header);
    Send(msg, keep);
  }

  template <typename Message>
  void Send(std::shared_ptr<Message> msg, bool keep) {
    stream_.expires_after(core_.limits().write_timeout);
    http::async_write(stream_, *msg, [self = shared_from_this(), msg, keep](beast::error_code ec, std::size_t) {
      self->core_.RequestFinished();
      if (ec || !keep) return self->Close();
      self->ReadHead();
    });
  }

  beast::tcp_stream stream_;
  ServerCore& core_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string client_ip_;
  core::CancelFunc cancel_;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_ = false;
  bool first_ = true;
  bool idle_ = false;
  bool watching_ = false;
  bool stopping_ = false;
};

void ServerCore::Register(const std::shared_ptr<Session>& s) {
  std::lock_guard lock(mu_);
  sessions_.insert(s.get());
  session_refs_.push_back(s);
  if (session_refs_.size() > 4 * sessions_.size() + 64) {
    std::erase_if(session_refs_, [](const auto& w) { return w.expired(); });
  }
}

void ServerCore::Unregister(Session* s) {
  std::lock_guard lock(mu_);
  sessions_.erase(s);
}

void ServerCore::BeginStop() {
  stopping_ = true;
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(mu_);
    for (auto& w : session_refs_) {
      if (auto s = w.lock()) live.push_back(std::move(s));
    }
  }
  for (auto& s : live) s->Stop();
}

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& io, ServerCore& core, tcp::acceptor acceptor)
      : io_(io), core_(core), acceptor_(std::move(acceptor)), retry_(io) {}

  void Accept() {
    acceptor_.async_accept(net::make_strand(io_),
                           [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                             self->OnAccept(ec, std::move(socket));
                           });
  }
  void Close() {
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->closed_ = true;
      self->acceptor_.close(ec);
      self->retry_.cancel();
    });
  }

 private:
  void OnAccept(beast::error_code ec, tcp::socket socket) {
    if (closed_ || ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly instead of spinning.
      retry_.expires_after(std::chrono::milliseconds(50));
      retry_.async_wait([self = shared_from_this()](beast::error_code wec) {
        if (!wec && !self->closed_) self->Accept();
      });
      return;
    }
    if (core_.stopping() || !core_.TryAddConnection()) {
      beast::error_code cec;
      socket.close(cec);
    } else {
      auto session = std::make_shared<Session>(std::move(socket), core_);
      core_.Register(session);
      session->Start();
    }
    Accept();
  }

  net::io_context& io_;
  ServerCore& core_;
  tcp::acceptor acceptor_;
  net::steady_timer retry_;
  bool closed_ = false;
};

core::Result<tcp::acceptor> Bind(net::io_context& io, const WebServerConfig& config) {
  auto fail = [&](const beast::error_code& ec) {
    return core::Fail(fmt::format("listen tcp {}:{}: {}", config.BindAddress, config.Port, ec.message()));
  };
  beast::error_code ec;
  std::vector<net::ip::address> addresses;
  if (config.BindAddress.empty()) {
    addresses = {net::ip::address_v6::any(), net::ip::address_v4::any()};
  } else {
    auto address = net::ip::make_address(config.BindAddress, ec);
    if (ec) return fail(ec);
    addresses = {address};
  }
  beast::error_code last;
  for (const auto& address : addresses) {
    tcp::endpoint endpoint(address, static_cast<unsigned short>(config.Port));
    tcp::acceptor acceptor(io);
    acceptor.open(endpoint.protocol(), ec);
    if (ec) {
      last = ec;
      continue;
    }
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (address.is_v6()) acceptor.set_option(net::ip::v6_only(false), ec);
    acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec) return acceptor;
    last = ec;
    // Only a missing IPv6 stack makes the IPv4 fallback worth trying.
    if (ec != net::error::address_family_not_supported) break;
  }
  return fail(last);
}

}  // namespace

core::Status StartWebServer(const core::Context& ctx, const WebServerConfig& config, db::Store* store) {
  auto mcp_server = mcp::NewMCPServer(store, {}, {},
                                      {.public_only = !config.AllowPrivateTargets,
                                       .max_crawl_urls = config.Limits.mcp_crawl_max_urls,
                                       .max_crawl_workers = config.Limits.mcp_crawl_max_workers});
  const ServeMux mux = BuildServerMux(config, store, mcp_server.get());
  auto [server_ctx, cancel_server] = core::WithCancel(core::Context::Background());
  // Declared before the I/O context: connections still queued in it when
  // it is destroyed reach back to the core.
  ServerCore core(config, mux, server_ctx);
  {
    net::io_context io;
    auto acceptor = Bind(io, config);
    if (!acceptor) return core::Fail(acceptor.error());
    const int port = acceptor->local_endpoint().port();
    std::fprintf(stderr, "[Vantrel] Production Web Server running on http://localhost:%d\n", port);
    std::fprintf(stderr, "   Landing Page: %s\n", config.WebDir.c_str());
    std::fprintf(stderr, "   Downloads:    %s\n", config.DownloadsDir.c_str());
    if (config.AllowPrivateTargets) {
      std::fprintf(stderr, "   Private targets: allowed (visitors' fetches may reach this network)\n");
    }
    if (config.OnListening) config.OnListening(port);

    auto listener = std::make_shared<Listener>(io, core, std::move(*acceptor));
    listener->Accept();
    auto work = net::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < std::max(1, config.Limits.io_threads); ++i) threads.emplace_back([&io] { io.run(); });

    // Serve until the caller ends the service.
    std::mutex mu;
    std::condition_variable cv;
    std::unique_lock lock(mu);
    (void)ctx.Wait(lock, cv, [] { return false; });
    lock.unlock();

    listener->Close();
    core.BeginStop();
    core.WaitIdle(config.Limits.drain_timeout);
    // What still runs is cancelled; crawls stop, write what they have and
    // return, and their answers go out.
    cancel_server();
    core.jobs().Shutdown();
    core.WaitIdle(std::chrono::milliseconds(2000));
    core.BeginStop();
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
  }
  return core::Ok();
}

}  // namespace vantrel::web
