// The bridge's HTTP server over Boost.Beast. This file and no other uses
// Beast: everything else sees bridge.h.
#include "app/bridge.h"

#include <fmt/format.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <nlohmann/json.hpp>

#include "app/bridge_guard.h"
#include "export/markdown_page.h"
#include "headless/pdf_printer.h"

namespace vantrel::app {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// The parser stops at 1,048,576 body bytes with body_limit, which OnRead answers with 413 and then
// closes the connection.
constexpr size_t kMaxBodyBytes = 1 << 20;  // a call's arguments
// Re-armed before every read and every Send; when it runs out, the tcp_stream cancels the
// operation and the session closes, so an idle keep-alive connection lasts at most 30 seconds.
constexpr auto kReadTimeout = 30s;
constexpr auto kPingPeriod = 20s;        // keeps idle event streams alive and finds dead ones
// Counts every queued message, pings included; Push closes the session when the queue reaches this
// size rather than letting it grow.
constexpr size_t kMaxQueuedEvents = 4096;  // an event stream further behind is dropped
constexpr std::string_view kCallPrefix = "/call/";
constexpr std::string_view kDownloadPrefix = "/download/";
constexpr std::string_view kPDFPrefix = "/pdf/";
// How long one piece of a download may take to reach the client before the
// download is given up; checked in short slices so a stopping bridge ends
// it at once.
constexpr auto kPieceWriteTimeout = 60s;
// WritePiece wakes at least this often to look at stopping, so Stop's join of the slow pool waits
// about 100 ms per piece in flight, not a full piece timeout.
constexpr auto kStopCheck = 100ms;
// The header is read first; the query parameter "token" is used only when the header is absent or
// empty.
constexpr std::string_view kTokenHeader = "X-Vantrel-Token";

using Response = http::response<http::string_body>;

}  // namespace

// Declared ahead because BridgeState keeps weak pointers to sessions.
class Session;

// Owned by Bridge through impl_ and held by reference in every Session; sessions exist only after
// Start, so guard is always set when Handle uses it.
struct BridgeState {
  // Thread counts below 1 become 1. The pool initializers read the member options, which works
  // only because options is declared before the pools.
  explicit BridgeState(BridgeOptions o)
      : options(std::move(o)),
        call_pool(std::max(1, options.call_threads)),
        slow_pool(std::max(1, options.slow_threads)) {}

  BridgeOptions options;
  // Empty until Start knows the bound port.
  std::optional<BridgeGuard> guard;
  net::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  // Start runs the io_context on two of these; Stop joins them.
  std::vector<std::thread> io_threads;
  net::thread_pool call_pool;
  net::thread_pool slow_pool;  // slow calls, downloads, PDFs
  // Read back from the acceptor, so an options.port of 0 becomes the port the system chose.
  int port = 0;  // set by Start
  // Atomic because pool threads poll it inside WritePiece while Stop sets it from another thread.
  std::atomic<bool> stopping{false};  // downloads in progress give up

  // streamsMu guards started, stopped and streams (the open event streams).
  std::mutex streamsMu;
  // Stop does nothing unless started is true and stopped is false; Publish drops events once
  // stopped is true.
  bool started = false;
  bool stopped = false;
  // Weak so a closed stream is freed when its last handler ends; expired entries are pruned by the
  // next Publish.
  std::vector<std::weak_ptr<Session>> streams;

  void Accept();
  // Exact match after the query is stripped, with "/" served as "/index.html"; nullptr means the
  // path is not a front-end file, so the guard demands the token.
  const FrontEndAsset* Asset(std::string_view path) const {
    if (path == "/") path = "/index.html";
    for (const auto& a : options.assets) {
      if (a.path == path) return &a;
    }
    return nullptr;
  }
};

// One connection: requests answered in turn; after GET /events it carries
// the event stream until either side closes it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The ping timer shares the stream's executor, the strand made in Accept, so timer, read and
  // write handlers never run at once.
  Session(tcp::socket socket, BridgeState& bridge)
      : stream_(std::move(socket)), bridge_(bridge), ping_(stream_.get_executor()) {}

  // Dispatched so the first read already starts on the strand.
  void Run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Queues one formatted event; runs on the session's strand.
  void Push(std::shared_ptr<const std::string> message) {
    if (queue_.size() >= kMaxQueuedEvents) {
      Close();
      return;
    }
    queue_.push_back(std::move(message));
    // Only one async_write runs at a time; while one is in flight, its completion handler picks up
    // the next message.
    if (!writing_) WriteNext();
  }

  auto Executor() { return stream_.get_executor(); }

 private:
  // A fresh parser per request because release moves the message out of the old one; buffer_
  // outlives it, so bytes read past one request stay for the next.
  void Read() {
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(kReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      // keep_alive false makes Send close after writing, since the rest of the oversized body was
      // never read.
      Send(Error(http::status::payload_too_large, "request body too large", false));
      return;
    }
    // Any other error, including the timeout and the peer closing, ends the session.
    if (ec) return Close();
    Handle(parser_->release());
  }

  // Status with HTTP version 11 (1.1) and a body of {"error": text}.
  Response Error(http::status status, std::string_view text, bool keep_alive) {
    Response res{status, 11};
    res.set(http::field::content_type, "application/json");
    res.body() = core::DumpJSON(core::Json{{"error", text}});
    res.keep_alive(keep_alive);
    return res;
  }

  // The target is split at the first '?': "/call/Run?x=1" gives path "/call/Run" and query "x=1";
  // with no '?', substr(0, npos) keeps the whole target and the query is empty.
  void Handle(http::request<http::string_body> req) {
    const std::string_view target = req.target();
    const auto q = target.find('?');
    const std::string path(target.substr(0, q));
    const std::string query(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
    const bool keep = req.keep_alive();

    // Optional so the guard can tell a missing Origin header, which passes, from one with another
    // value.
    std::optional<std::string_view> origin;
    if (auto it = req.find(http::field::origin); it != req.end()) origin = it->value();
    std::string token(req[kTokenHeader]);
    if (token.empty()) token = QueryValue(query, "token");
    const bool is_read = req.method() == http::verb::get || req.method() == http::verb::head;
    // Only GET and HEAD may match a front-end file, so a POST to "/" still needs the token.
    const FrontEndAsset* asset = is_read ? bridge_.Asset(path) : nullptr;

    if (auto refusal = bridge_.guard->Refusal(req[http::field::host], origin, token, asset == nullptr)) {
      // A refused request is answered without keep-alive, so the connection closes.
      return Send(Error(http::status::forbidden, *refusal, false));
    }
    if (asset != nullptr) {
      Response res{http::status::ok, 11};
      res.set(http::field::content_type, asset->content_type);
      res.set(http::field::cache_control, "no-store");
      res.set("X-Content-Type-Options", "nosniff");
      res.set("Referrer-Policy", "no-referrer");
      // Inline styles are allowed because the export previews (sandboxed
      // frames given their HTML as srcdoc) inherit this policy and carry
      // their own style sheets; scripts stay limited to the bundle.
      res.set("Content-Security-Policy",
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'");
      if (req.method() == http::verb::get) res.body() = asset->body;
      res.prepare_payload();
      // prepare_payload on the empty HEAD body sets Content-Length to 0; this restores the file's
      // real size.
      if (req.method() == http::verb::head) res.content_length(asset->body.size());
      res.keep_alive(keep);
      return Send(std::move(res));
    }
    // After this the connection reads no further requests; it only carries events.
    if (path == "/events" && req.method() == http::verb::get) return StartEvents();
    if (path.starts_with(kDownloadPrefix) || path.starts_with(kPDFPrefix)) {
      if (req.method() != http::verb::get) return Send(Error(http::status::method_not_allowed, "use GET", keep));
      const bool pdf = path.starts_with(kPDFPrefix);
      // The name is the path after the prefix, so "/pdf/Report?args=[1]" gives name "Report", pdf
      // true and args text "[1]".
      return Download(path.substr(pdf ? kPDFPrefix.size() : kDownloadPrefix.size()), QueryValue(query, "args"), pdf,
                      keep);
    }
    if (path.starts_with(kCallPrefix)) {
      if (req.method() != http::verb::post) return Send(Error(http::status::method_not_allowed, "use POST", keep));
      return Call(path.substr(kCallPrefix.size()), std::move(req.body()), keep);
    }
    Send(Error(http::status::not_found, "not found", keep));
  }

  // The lookup here only picks the pool; the task looks the method up again to answer 404. The
  // body is parsed first, so a bad body for an unknown method answers 400.
  void Call(std::string name, std::string body, bool keep) {
    // Methods may take long (a crawl's analysis): they run on the call
    // pool, slow ones on their own, and the answer comes back to this
    // connection's strand.
    const MethodEntry* entry = bridge_.options.methods->Find(name);
    auto& pool = entry != nullptr && entry->slow ? bridge_.slow_pool : bridge_.call_pool;
    net::post(pool, [self = shared_from_this(), name = std::move(name), body = std::move(body), keep] {
      Response res;
      // An empty body counts as no arguments, "[]".
      auto args = core::ParseJSON(body.empty() ? std::string_view("[]") : std::string_view(body));
      const MethodTable& table = *self->bridge_.options.methods;
      if (!args) {
        res = self->Error(http::status::bad_request, "arguments must be a JSON array", keep);
      } else if (table.Find(name) == nullptr) {
        res = self->Error(http::status::not_found, fmt::format("unknown method {}", name), keep);
      } else if (auto result = table.Call(name, *args)) {
        res = Response{http::status::ok, 11};
        res.set(http::field::content_type, "application/json");
        res.body() = core::DumpJSON(*result);
        res.keep_alive(keep);
      } else {
        res = self->Error(http::status::internal_server_error, result.error().Message(), keep);
      }
      res.set(http::field::cache_control, "no-store");
      // Send touches the stream, so it must run on the strand, not on the pool thread.
      net::post(self->Executor(), [self, res = std::move(res)]() mutable { self->Send(std::move(res)); });
    });
  }

  // Answers from a pool thread: the response goes back to the strand.
  void SendFromPool(Response res) {
    // Every pool answer gets no-store before it is posted.
    res.set(http::field::cache_control, "no-store");
    net::post(Executor(), [self = shared_from_this(), res = std::move(res)]() mutable { self->Send(std::move(res)); });
  }

  // Lookup, parsing and the export itself all run on the slow pool so they never hold up quick
  // calls.
  void Download(std::string name, std::string args_text, bool pdf, bool keep) {
    net::post(bridge_.slow_pool, [self = shared_from_this(), name = std::move(name), args_text = std::move(args_text),
                                  pdf, keep] {
      const MethodTable& table = *self->bridge_.options.methods;
      const MethodEntry* entry = table.Find(name);
      // A PDF needs a printable kind other than kNo, and a download needs a download entry;
      // failing either answers 404, the same as an unknown name.
      if (entry == nullptr || (pdf ? entry->printable == MethodEntry::Printable::kNo : !entry->download)) {
        return self->SendFromPool(self->Error(http::status::not_found, fmt::format("no download {}", name), keep));
      }
      auto parsed = core::ParseJSON(args_text.empty() ? std::string_view("[]") : std::string_view(args_text));
      if (!parsed) {
        return self->SendFromPool(self->Error(http::status::bad_request, "arguments must be a JSON array", keep));
      }
      // The table's Arguments turns the parsed array into the method's arguments; its error
      // answers 400 with its message.
      auto args = table.Arguments(name, *parsed);
      if (!args) return self->SendFromPool(self->Error(http::status::bad_request, args.error().Message(), keep));
      if (pdf) return self->SendPDF(*entry, *args, keep);
      self->StreamDownload(*entry, *args, keep);
    });
  }

  // The method's text, printed.
  void SendPDF(const MethodEntry& entry, const core::Json& args, bool keep) {
    // The method runs here on the pool thread; a result that is not a string answers 500.
    auto text = entry.call(args);
    if (!text || !text->is_string()) {
      return SendFromPool(Error(http::status::internal_server_error,
                                text ? "the export gave no text" : text.error().Message(), keep));
    }
    std::string html = text->get<std::string>();
    // A Markdown export is wrapped into a print page; other printable kinds are printed as the
    // HTML they return.
    if (entry.printable == MethodEntry::Printable::kMarkdown) html = exports::MarkdownPrintPage(html);
    // A print_pdf set in the options takes the place of the headless browser.
    auto bytes = bridge_.options.print_pdf ? bridge_.options.print_pdf(html)
                                           : headless::PrintHTMLToPDF(core::Context::Background(), html);
    if (!bytes) {
      return SendFromPool(Error(http::status::internal_server_error, core::Wrap("print", bytes.error()).Message(), keep));
    }
    Response res{http::status::ok, 11};
    res.set(http::field::content_type, "application/pdf");
    // The attachment name is the method's name plus ".pdf".
    res.set(http::field::content_disposition, fmt::format("attachment; filename=\"{}.pdf\"", entry.name));
    res.set("X-Content-Type-Options", "nosniff");
    res.body() = std::move(*bytes);
    res.keep_alive(keep);
    SendFromPool(std::move(res));
  }

  // Writes one piece on the strand and waits (on this pool thread) until
  // it has gone out; false when the client or the bridge went away.
  bool WritePiece(std::string piece) {
    // Shared with the strand handlers, because the wait below may return on stopping before the
    // write completes; data stays alive in the write handler until then.
    struct Done {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
      bool ok = false;
    };
    auto state = std::make_shared<Done>();
    auto data = std::make_shared<std::string>(std::move(piece));
    net::post(Executor(), [self = shared_from_this(), state, data] {
      // A closed session finishes with ok false, so the producer stops.
      if (self->closed_) {
        std::lock_guard lock(state->mu);
        state->done = true;
        state->cv.notify_all();
        return;
      }
      // A piece that is not written within 60 s fails the write, and the download ends.
      self->stream_.expires_after(kPieceWriteTimeout);
      net::async_write(self->stream_, net::buffer(*data), [state, data](beast::error_code ec, size_t) {
        std::lock_guard lock(state->mu);
        state->done = true;
        state->ok = !ec;
        state->cv.notify_all();
      });
    });
    std::unique_lock lock(state->mu);
    while (!state->done) {
      // Returns at once without waiting for the write; the late completion only touches the shared
      // state.
      if (bridge_.stopping) return false;
      state->cv.wait_for(lock, kStopCheck);
    }
    return state->ok;
  }

  // The download as it is produced: the head and each piece as one chunk,
  // then the last chunk; the connection closes after it.
  void StreamDownload(const MethodEntry& entry, const core::Json& args, bool keep) {
    // Download routes here only when the entry has a download, so this dereference is not reached
    // otherwise.
    const MethodEntry::Download& d = *entry.download;
    bool started = false;
    bool alive = true;
    // Built lazily so the head goes out together with the first piece, and only if there is one.
    auto head = [&] {
      return fmt::format(
          "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Disposition: attachment; filename=\"{}\"\r\n"
          "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nTransfer-Encoding: chunked\r\n"
          "Connection: close\r\n\r\n",
          d.content_type, d.file_name(args));
    };
    auto sink = [&](std::string_view piece) {
      // An empty piece is skipped because a zero-size chunk, "0\r\n\r\n", would end the body.
      if (piece.empty()) return alive;
      std::string out;
      if (!started) {
        started = true;
        out = head();
      }
      // The chunk size in hex: a 4096-byte piece gets "1000\r\n".
      out += fmt::format("{:x}\r\n", piece.size());
      out.append(piece);
      out += "\r\n";
      // Once a write fails, alive stays false, later pieces are not written, and the writer sees
      // false so it can stop.
      alive = alive && WritePiece(std::move(out));
      return alive;
    };
    core::Status status = core::Ok();
    if (d.write) {
      status = d.write(args, sink);
    } else if (auto text = entry.call(args); !text) {
      status = core::Fail(text.error());
    } else if (text->is_string()) {
      const std::string& all = text->get_ref<const std::string&>();
      // Slices the whole text: with a piece size of 4, ten bytes go out as 4, 4 and 2; the loop
      // stops early if the client goes away.
      for (size_t at = 0; at < all.size() && alive; at += service::kExportPieceBytes) {
        sink(std::string_view(all).substr(at, service::kExportPieceBytes));
      }
      if (all.empty()) sink(std::string_view());
    }
    // Nothing has been written yet, so a failure can still be an ordinary 500 answer.
    if (!started) {
      if (!status) return SendFromPool(Error(http::status::internal_server_error, status.error().Message(), keep));
      // An empty text: the head alone, then the last chunk.
      started = true;
      alive = WritePiece(head());
    }
    // A failure after the first piece leaves the last chunk out, so the
    // client sees the download cut short rather than a whole file.
    if (status && alive) WritePiece("0\r\n\r\n");
    // Posted to the strand because Close touches the socket; the head announced "Connection:
    // close".
    net::post(Executor(), [self = shared_from_this()] { self->Close(); });
  }

  // prepare_payload sets Content-Length. The response lives in a shared_ptr so it outlives the
  // async write. The next Read starts only after the write, so answers keep the order of requests.
  void Send(Response res) {
    res.prepare_payload();
    auto sp = std::make_shared<Response>(std::move(res));
    stream_.expires_after(kReadTimeout);
    http::async_write(stream_, *sp, [self = shared_from_this(), sp](beast::error_code ec, size_t) {
      if (ec || !sp->keep_alive()) return self->Close();
      self->Read();
    });
  }

  void StartEvents() {
    // An event stream may be idle much longer than the read timeout.
    stream_.expires_never();
    {
      std::lock_guard lock(bridge_.streamsMu);
      // Registered under the mutex so Publish, from any thread, reaches this stream from now on.
      bridge_.streams.push_back(weak_from_this());
    }
    // A response without length or chunking: the body runs until the
    // connection closes, which is what an event stream is.
    queue_.push_back(std::make_shared<const std::string>(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 2000\n\n"));
    // The header is the first queued message, so no event can be written before it; "retry: 2000"
    // asks the client's EventSource to reconnect after 2000 ms.
    WriteNext();
    Ping();
  }

  // Every 20 s it queues an SSE comment line, which clients ignore; a failed write to a dead peer
  // closes the session. Close cancels the timer, which ends the cycle.
  void Ping() {
    ping_.expires_after(kPingPeriod);
    ping_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      self->Push(std::make_shared<const std::string>(": ping\n\n"));
      self->Ping();
    });
  }

  void WriteNext() {
    if (queue_.empty() || closed_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    auto message = queue_.front();
    net::async_write(stream_, net::buffer(*message), [self = shared_from_this(), message](beast::error_code ec, size_t) {
      // Popped only after the write, so queue_.size() also counts the message in flight when Push
      // checks the limit.
      self->queue_.pop_front();
      if (ec) return self->Close();
      self->WriteNext();
    });
  }

  // Safe to call twice; errors from shutdown and close are ignored. Cancelling the ping releases
  // the timer handler's hold on the session.
  void Close() {
    if (closed_) return;
    closed_ = true;
    ping_.cancel();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  BridgeState& bridge_;
  net::steady_timer ping_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool writing_ = false;
  bool closed_ = false;
};

void BridgeState::Accept() {
  // Each connection gets its own strand on the shared io_context.
  acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    // A closed acceptor, which Stop causes, ends the loop; any other accept error skips that
    // connection and keeps accepting.
    if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
    if (!ec) std::make_shared<Session>(std::move(socket), *this)->Run();
    Accept();
  });
}

Bridge::Bridge(BridgeOptions options) : impl_(std::make_unique<BridgeState>(std::move(options))) {}

Bridge::~Bridge() { Stop(); }

core::Status Bridge::Start() {
  auto token = NewBridgeToken();
  if (!token) return core::Fail(token.error());
  const auto address = net::ip::make_address_v4("127.0.0.1");
  beast::error_code ec;
  auto& acceptor = impl_->acceptor.emplace(impl_->ioc);
  tcp::endpoint endpoint(address, static_cast<unsigned short>(impl_->options.port));
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return core::Fail(fmt::format("listen on 127.0.0.1:{}: {}", impl_->options.port, ec.message()));
  impl_->port = acceptor.local_endpoint().port();
  impl_->guard.emplace(impl_->port, std::move(*token));
  impl_->Accept();
  // Two threads, so one long handler does not stall every connection.
  for (int i = 0; i < 2; ++i) impl_->io_threads.emplace_back([this] { impl_->ioc.run(); });
  std::lock_guard lock(impl_->streamsMu);
  impl_->started = true;
  return core::Ok();
}

// Order matters: streams are dropped, then stopping ends waits in WritePiece, the acceptor closes
// on the io_context, the pools finish running calls, and only then do ioc.stop and the joins end
// the io threads.
void Bridge::Stop() {
  {
    std::lock_guard lock(impl_->streamsMu);
    if (!impl_->started || impl_->stopped) return;
    impl_->stopped = true;
    impl_->streams.clear();
  }
  impl_->stopping = true;
  net::post(impl_->ioc, [this] {
    beast::error_code ec;
    // The acceptor is used by the io threads, so it is closed from a handler there.
    impl_->acceptor->close(ec);
  });
  impl_->call_pool.join();
  impl_->slow_pool.join();
  impl_->ioc.stop();
  for (auto& t : impl_->io_threads) t.join();
  impl_->io_threads.clear();
}

int Bridge::Port() const { return impl_->port; }
const std::string& Bridge::Token() const {
  static const std::string kNone;
  // Before Start there is no guard, and an empty string is returned.
  return impl_->guard ? impl_->guard->Token() : kNone;
}
// Dereferences guard, so it needs a successful Start first.
std::string Bridge::Address() const { return fmt::format("{}/#token={}", impl_->guard->Origin(), Token()); }

// Publish("progress", {"n":1}) formats "event: progress\ndata: {\"n\":1}\n\n" once, and every
// stream shares that one string.
void Bridge::Publish(std::string_view event, const core::Json& payload) {
  auto message = std::make_shared<const std::string>(fmt::format("event: {}\ndata: {}\n\n", event, core::DumpJSON(payload)));
  std::lock_guard lock(impl_->streamsMu);
  if (impl_->stopped) return;
  // Expired sessions are erased. Push is posted to each session's strand because it touches the
  // queue and the socket.
  std::erase_if(impl_->streams, [&](const std::weak_ptr<Session>& weak) {
    auto session = weak.lock();
    if (!session) return true;
    net::post(session->Executor(), [session, message] { session->Push(message); });
    return false;
  });
}

}  // namespace vantrel::app
