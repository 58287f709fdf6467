// The HTTP server of the web service over Boost.Beast: a small I/O pool
// reads requests under time and size limits and answers quick routes
// itself; long routes run on a bounded job pool while the I/O threads go
// on serving others. Shutdown stops accepting, drains, then cancels.
#include "web/web_server.h"

#include <sys/socket.h>

#include <cerrno>

#include <fmt/format.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <thread>
#include <vector>

#include "core/strings.h"
#include "web/client_key.h"
#include "web/client_limits.h"
#include "web/job_pool.h"
#include "web/responses.h"
#include "web/service_identity.h"
#include "web/watchdog.h"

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
        trusted_(config.TrustedProxyRanges),
        mux_(mux),
        server_ctx_(std::move(server_ctx)),
        jobs_(config.Limits.job_threads, config.Limits.job_queue),
        client_turns_(config.Limits.client_long_running, config.Limits.client_long_queued) {}

  const WebLimits& limits() const { return limits_; }
  const TrustedProxies& trusted() const { return trusted_; }
  // Long requests per client key, running and waiting.
  AdmissionGate& client_turns() { return client_turns_; }
  const ServeMux& mux() const { return mux_; }
  const core::Context& server_ctx() const { return server_ctx_; }
  JobPool& jobs() { return jobs_; }
  bool stopping() const { return stopping_.load(); }

  // Counts a new connection under `key` (empty: counted only globally, as
  // for a trusted proxy); false when the global or the client's cap is
  // reached.
  bool TryAddConnection(const std::string& key) {
    if (connections_.fetch_add(1) >= limits_.max_connections) {
      connections_.fetch_sub(1);
      return false;
    }
    if (key.empty()) return true;
    std::lock_guard lock(mu_);
    int& n = client_connections_[key];
    if (n >= limits_.max_client_connections) {
      if (n == 0) client_connections_.erase(key);
      connections_.fetch_sub(1);
      return false;
    }
    ++n;
    return true;
  }
  void RemoveConnection(const std::string& key) {
    connections_.fetch_sub(1);
    if (key.empty()) return;
    std::lock_guard lock(mu_);
    auto it = client_connections_.find(key);
    if (it != client_connections_.end() && --it->second <= 0) client_connections_.erase(it);
  }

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
  const TrustedProxies trusted_;
  const ServeMux& mux_;
  const core::Context server_ctx_;
  JobPool jobs_;
  AdmissionGate client_turns_;
  std::atomic<int> connections_{0};
  std::unordered_map<std::string, int> client_connections_;  // guarded by mu_
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<Session*> sessions_;  // guarded by mu_
  std::vector<std::weak_ptr<Session>> session_refs_;  // guarded by mu_
  int in_flight_ = 0;            // guarded by mu_
};

// The decoded path; not ok when it does not decode or holds a control
// byte, which no file name or route needs and which could end a header
// line if it were ever echoed.
std::string PercentDecodePath(std::string_view raw, bool& ok) {
  std::string out;
  ok = core::Unescape(raw, out, false) &&
       std::none_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  return out;
}

// The peer's address in text, IPv4-mapped IPv6 shown as IPv4.
std::string PeerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return "";
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  // `connection_key` is what the connection was counted under.
  Session(tcp::socket socket, ServerCore& core, std::string peer, std::string connection_key)
      : stream_(std::move(socket)), core_(core), peer_ip_(std::move(peer)), connection_key_(std::move(connection_key)) {}
  ~Session() {
    core_.Unregister(this);
    core_.RemoveConnection(connection_key_);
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
    // Only plain chunking is understood; any other coding (or a list, or a
    // second field) could be read differently by a proxy in front.
    if (auto te = head.find(http::field::transfer_encoding); te != head.end()) {
      if (head.count(http::field::transfer_encoding) != 1 || te->value() != "chunked") {
        return Refuse(400, "Unsupported Transfer-Encoding");
      }
    }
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
    r.client_ip = ClientAddress(peer_ip_, r.headers.Get("X-Forwarded-For"), core_.trusted());
    r.client_key = ClientKey(r.client_ip);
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
    if (route->limits.admit) {
      WebResponse w;
      if (!route->limits.admit(r, w)) return Write(std::move(w));
    }
    RunLong(std::move(r), *route);
  }

  // Runs a long request: a turn of the client's own (a few at once, a few
  // waiting), then a turn of the route's gate, then a pool thread. Waiting
  // holds no thread. The connection is watched all along: a client that
  // goes away cancels the request's context, which withdraws it from a
  // queue or stops its work.
  void RunLong(WebRequest r, const Route& route) {
    auto [ctx, cancel] = core::WithCancel(core_.server_ctx());
    r.ctx = ctx;
    cancel_ = cancel;
    auto self = shared_from_this();
    auto request = std::make_shared<WebRequest>(std::move(r));
    stream_.expires_never();
    watching_ = true;
    WatchDisconnect();

    const LongRouteLimits* limits = &route.limits;
    auto refused = [self, limits](AdmissionGate::Refusal why, bool client_turn) {
      WebResponse w;
      if (why == AdmissionGate::Refusal::kBusy && client_turn) {
        WriteTryLater(w, 429, "Too many requests from this address at once; try again later", kBusyRetrySeconds);
      } else if (why == AdmissionGate::Refusal::kBusy) {
        WriteTryLater(w, 429, limits->busy_message, limits->busy_retry_seconds);
      } else {
        WriteTryLater(w, 503, "The service is stopping; try again later", kBusyRetrySeconds);
      }
      self->Finish(std::move(w));
    };
    const Route* admitted = &route;
    auto run = [self, request, admitted](std::shared_ptr<AdmissionGate::Ticket> client,
                                         std::shared_ptr<AdmissionGate::Ticket> gate) {
      bool queued = self->core_.jobs().TrySubmit([self, request, admitted, client, gate]() mutable {
        WebResponse w;
        // Work that had not begun when the service began to stop is not
        // begun any more.
        if (self->core_.stopping()) {
          WriteTryLater(w, 503, "The service is stopping; try again later", kBusyRetrySeconds);
        } else {
          // Admitted on the I/O thread already: the handler alone, so a
          // rate limit is not charged twice.
          admitted->handler(*request, w);
        }
        gate.reset();
        client.reset();
        self->Finish(std::move(w));
      });
      if (!queued) {
        WebResponse w;
        WriteTryLater(w, 503, "Server busy; try again later", kBusyRetrySeconds);
        self->Finish(std::move(w));
      }
    };
    auto with_gate = [self, request, limits, refused, run](AdmissionGate::Ticket client_ticket) {
      auto client = std::make_shared<AdmissionGate::Ticket>(std::move(client_ticket));
      if (limits->gate == nullptr || (limits->gate_when && !limits->gate_when(*request))) return run(client, nullptr);
      AdmissionGate* gate = limits->gate;
      uint64_t id = gate->Enter(
          [run, client](AdmissionGate::Ticket t) { run(client, std::make_shared<AdmissionGate::Ticket>(std::move(t))); },
          [refused, client](AdmissionGate::Refusal why) mutable {
            client.reset();
            refused(why, false);
          });
      if (id != 0) request->ctx.OnCancel([gate, id] { gate->Withdraw(id); });
    };
    AdmissionGate& turns = core_.client_turns();
    uint64_t id = turns.Enter(request->client_key, with_gate,
                              [refused](AdmissionGate::Refusal why) { refused(why, true); });
    if (id != 0) request->ctx.OnCancel([&turns, id] { turns.Withdraw(id); });
  }

  // Sends a long request's answer from any thread: on the session's strand,
  // after the disconnect watch ends.
  void Finish(WebResponse w) {
    net::post(stream_.get_executor(), [self = shared_from_this(), w = std::move(w)]() mutable {
      self->watching_ = false;
      beast::error_code ec;
      self->stream_.socket().cancel(ec);  // ends the disconnect watch
      self->Write(std::move(w));
    });
  }

  void WatchDisconnect() {
    // A wait of an earlier request that completed just before it was
    // cancelled must not judge this one: each watch knows its generation.
    const uint64_t generation = ++watch_generation_;
    stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this(), generation](beast::error_code ec) {
      if (ec || !self->watching_ || generation != self->watch_generation_) return;
      // A wait may report readiness the reads before it already consumed:
      // only an end of stream (or a failure) means the peer left.
      char byte = 0;
      const ssize_t n = ::recv(self->stream_.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return self->WatchDisconnect();
      if (n <= 0) {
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
    // HTTP/1.1 keeps connections by default, so the field is dropped above;
    // an answer that names it (the event stream) keeps it.
    if (keep && beast::iequals(w.Get("Connection"), "keep-alive")) res.set(http::field::connection, "keep-alive");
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
  const std::string peer_ip_;
  const std::string connection_key_;
  core::CancelFunc cancel_;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_ = false;
  bool first_ = true;
  bool idle_ = false;
  bool watching_ = false;
  uint64_t watch_generation_ = 0;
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
  // Requests still waiting for a turn are answered 503 now instead of
  // starting work during the drain.
  client_turns_.Close();
  for (AdmissionGate* gate : mux_.Gates()) gate->Close();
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
    std::string peer = PeerAddress(socket);
    // A trusted proxy carries many clients: only the global cap counts it.
    std::string key = core_.trusted().Contains(peer) ? "" : ClientKey(peer);
    if (core_.stopping() || !core_.TryAddConnection(key)) {
      beast::error_code cec;
      socket.close(cec);
    } else {
      auto session = std::make_shared<Session>(std::move(socket), core_, std::move(peer), std::move(key));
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

// The watchdog of the service: its file in the downloads directory unless
// another is named, the service's guard and user agent, the limits.
WatchdogOptions WatchdogConfig(const WebServerConfig& config) {
  WatchdogOptions o;
  o.storage_path = !config.WatchdogStoragePath.empty()
                       ? config.WatchdogStoragePath
                       : (std::filesystem::path(config.DownloadsDir) / kWatchdogFileName).string();
  o.fetch.public_only = !config.AllowPrivateTargets;
  o.fetch.public_base_url = config.PublicURL;
  o.tick = config.Limits.watchdog_tick;
  o.concurrency = config.Limits.watchdog_concurrency;
  o.max_targets = config.Limits.watchdog_max_targets;
  o.max_targets_per_client = config.Limits.watchdog_client_targets;
  o.min_interval_seconds = config.Limits.watchdog_min_interval_seconds;
  return o;
}

}  // namespace

core::Status StartWebServer(const core::Context& ctx, const WebServerConfig& config, db::Store* store) {
  auto mcp_server = mcp::NewMCPServer(store, {}, {},
                                      {.public_only = !config.AllowPrivateTargets,
                                       .max_crawl_urls = config.Limits.mcp_crawl_max_urls,
                                       .max_crawl_workers = config.Limits.mcp_crawl_max_workers,
                                       .public_service = true});
  // The routes are built once the port is known: the public base URL may
  // name it. The watchdog starts then too (its user agent names that URL)
  // and stops when serving ends: its probes end at once and its file is
  // written before the caller closes the store.
  std::unique_ptr<WatchdogService> watchdog;
  auto [watchdog_ctx, cancel_watchdog] = core::WithCancel(core::Context::Background());
  core::Status served = ServeRoutes(ctx, config, [&](int port) {
    WebServerConfig bound = config;
    bound.Port = port;
    bound.PublicURL = ServicePublicURL(bound);
    watchdog = std::make_unique<WatchdogService>(WatchdogConfig(bound));
    watchdog->Start(watchdog_ctx);
    ServeMux mux = BuildServerMux(bound, store, mcp_server.get(), watchdog.get());
    std::fprintf(stderr, "[Vantrel] Production Web Server running on http://localhost:%d\n", port);
    std::fprintf(stderr, "   Landing Page: %s\n", config.WebDir.c_str());
    std::fprintf(stderr, "   Downloads:    %s\n", config.DownloadsDir.c_str());
    if (config.AllowPrivateTargets) {
      std::fprintf(stderr, "   Private targets: allowed (visitors' fetches may reach this network)\n");
    }
    return mux;
  });
  cancel_watchdog();
  if (watchdog) watchdog->Stop();
  return served;
}

core::Status ServeRoutes(const core::Context& ctx, const WebServerConfig& config,
                         const std::function<ServeMux(int port)>& routes) {
  // Filled once the port is known; the core refers to it from the start.
  ServeMux mux;
  auto [server_ctx, cancel_server] = core::WithCancel(core::Context::Background());
  // Declared before the I/O context: connections still queued in it when
  // it is destroyed reach back to the core.
  ServerCore core(config, mux, server_ctx);
  {
    net::io_context io;
    auto acceptor = Bind(io, config);
    if (!acceptor) return core::Fail(acceptor.error());
    const int port = acceptor->local_endpoint().port();
    mux = routes(port);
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
