/*
 * Runs HTTP requests through libcurl with a pool of easy/multi handle pairs that share DNS answers
 * and TLS sessions. Do builds a Call on its stack. Configure takes a pooled pair and sets it from
 * the options and the request. Perform drives the multi handle while watching the context, and
 * MapResult turns what the transfer left into a response or a wrapped error. The body, header and
 * socket callbacks reach the call only through its Transfer, which also carries the public-address
 * guard's verdict.
 */
#include "core/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/strings.h"
#include "core/url.h"

namespace vantrel::core {

namespace {

bool IsPublicV4(const uint8_t a[4]) {
  if (a[0] == 0 || a[0] == 10 || a[0] == 127) return false;           // this network, private, loopback
  if (a[0] == 100 && (a[1] & 0xC0) == 64) return false;                // shared address space
  if (a[0] == 169 && a[1] == 254) return false;                        // link-local
  if (a[0] == 172 && (a[1] & 0xF0) == 16) return false;                // private
  if (a[0] == 192 && a[1] == 168) return false;                        // private
  if (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) return false;  // protocol assignments, documentation
  if (a[0] == 198 && (a[1] & 0xFE) == 18) return false;                // benchmarking
  if (a[0] == 198 && a[1] == 51 && a[2] == 100) return false;          // documentation
  if (a[0] == 203 && a[1] == 0 && a[2] == 113) return false;           // documentation
  if (a[0] >= 224) return false;                                       // multicast, reserved, broadcast
  return true;
}

bool IsPublicV6(const uint8_t a[16]) {
  static const uint8_t kZero[16] = {};
  // The first 15 bytes must be zero and the last 0 or 1, which covers :: and ::1.
  if (std::memcmp(a, kZero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return false;  // unspecified, loopback
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, kMapped, 12) == 0) return IsPublicV4(a + 12);
  if (std::memcmp(a, kZero, 12) == 0) return IsPublicV4(a + 12);  // IPv4-compatible
  if (a[0] == 0 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b) return IsPublicV4(a + 12);  // NAT64 64:ff9b::/96
  if ((a[0] & 0xFE) == 0xFC) return false;                  // unique local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;  // link-local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return false;  // site-local
  if (a[0] == 0xFF) return false;                           // multicast
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) return false;  // documentation
  return true;
}

// Gives the method word for error texts: "post" or "POST" becomes "Post", and an empty method
// gives "Get".
std::string MethodWord(const std::string& method) {
  if (method.empty()) return "Get";
  std::string w = ToLowerASCII(method);
  if (w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
  return w;
}

// Per-transfer state that the callbacks see.
struct Transfer {
  HttpResponse* response = nullptr;
  // Asked once, before the first body byte is stored; a refusal stops the transfer.
  const std::function<bool(const HttpResponse&)>* want_body = nullptr;
  bool body_checked = false;
  // Largest body kept, in bytes; zero keeps all of it.
  size_t cap = 0;
  // Set by OnOpenSocket when the guard refused a connection; MapResult reports it ahead of
  // libcurl's own code.
  bool blocked = false;
  bool public_only = false;
  // Entries are ip:port, or [ip]:port for IPv6, and they are matched as exact text.
  const std::vector<std::string>* guard_exceptions = nullptr;
};

// Whether the guard lets "ip" on "port" through as an exception.
bool IsGuardException(const Transfer& t, int family, const char* ip, uint16_t port) {
  if (!t.guard_exceptions || t.guard_exceptions->empty()) return false;
  std::string key = family == AF_INET6 ? fmt::format("[{}]:{}", ip, port) : fmt::format("{}:{}", ip, port);
  for (const auto& allowed : *t.guard_exceptions) {
    if (allowed == key) return true;
  }
  return false;
}

// libcurl passes size*n bytes per call. Returning any other count ends the transfer with a write
// error, which MapResult accepts as success when truncated or body_skipped is set.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // The want_body check runs on the first body chunk only, so it sees the headers gathered up to
  // that point.
  if (!t->body_checked) {
    t->body_checked = true;
    if (t->want_body && *t->want_body && !(*t->want_body)(*t->response)) {
      t->response->body_skipped = true;
      return 0;  // stops the transfer; the response is complete without a body
    }
  }
  std::string& body = t->response->body;
  // Fills exactly up to the cap: with a cap of 100, 90 bytes held and a 30-byte chunk, 10 bytes
  // are appended and the rest dropped.
  if (t->cap > 0 && body.size() + len > t->cap) {
    body.append(data, t->cap - body.size());
    t->response->truncated = true;
    return 0;  // stops the transfer; reported as a truncated body, not an error
  }
  body.append(data, len);
  return len;
}

// Each header line arrives whole with its line ending, which is stripped before parsing.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  HttpResponse& r = *t->response;
  if (line.starts_with("HTTP/")) {
    // A new status line: an earlier response (redirect, 100 Continue) is over.
    r.headers.Clear();
    auto sp = line.find(' ');
    // "HTTP/1.1 200 OK" gives version "1.1"; "HTTP/2 200" gives "2", and its missing reason comes
    // from StatusText, so the status reads "200 OK".
    r.http_version = std::string(line.substr(5, sp == std::string_view::npos ? line.size() - 5 : sp - 5));
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      auto sp2 = rest.find(' ');
      std::string_view code = rest.substr(0, sp2);
      int c = 0;
      // Reads leading digits only; a code with no digits leaves 0.
      for (char ch : code) {
        if (ch < '0' || ch > '9') break;
        c = c * 10 + (ch - '0');
      }
      r.status_code = c;
      std::string_view reason = sp2 == std::string_view::npos ? std::string_view() : TrimSpace(rest.substr(sp2 + 1));
      if (reason.empty()) reason = StatusText(c);
      r.status = fmt::format("{} {}", c, reason);
    }
    return len;
  }
  auto colon = line.find(':');
  // Lines with no colon, or with the colon first, are ignored; the empty line that ends the
  // headers falls here.
  if (colon != std::string_view::npos && colon > 0) {
    r.headers.Add(std::string(TrimSpace(line.substr(0, colon))), std::string(TrimSpace(line.substr(colon + 1))));
  }
  return len;
}

// Called for each socket libcurl opens, with the resolved address. The guard therefore judges the
// address actually connected to, after every lookup and redirect, rather than the host name.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* addr) {
  auto* t = static_cast<Transfer*>(user);
  if (t->public_only) {
    char ip[INET6_ADDRSTRLEN] = {};
    bool ok = false;
    uint16_t port = 0;
    if (addr->family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr->addr);
      inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
      ok = IsPublicV4(reinterpret_cast<const uint8_t*>(&in->sin_addr));
      port = ntohs(in->sin_port);
    } else if (addr->family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr->addr);
      inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
      ok = IsPublicV6(reinterpret_cast<const uint8_t*>(&in6->sin6_addr));
      port = ntohs(in6->sin6_port);
    }
    // Anything but an IP connection (a Unix socket) is refused outright.
    if (!ok) ok = IsGuardException(*t, addr->family, ip, port);
    if (!ok) {
      t->blocked = true;
      // CURL_SOCKET_BAD makes libcurl fail the connection, and blocked tells MapResult why it
      // failed.
      return CURL_SOCKET_BAD;
    }
  }
  return socket(addr->family, addr->socktype, addr->protocol);
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

bool IsPublicAddress(std::string_view ip) {
  // Copied because inet_pton needs NUL-terminated text; text that is neither an IPv4 nor an IPv6
  // address counts as not public.
  std::string s(ip);
  uint8_t buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return IsPublicV4(buf);
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) return IsPublicV6(buf);
  return false;
}

struct HttpClient::Impl {
  struct Handle {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
  };
  std::mutex mu;
  std::vector<Handle> idle;
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, indexed by curl_lock_data, so DNS and TLS session users do
  // not block each other.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  Impl() {
    // The function-local static runs curl_global_init once, when the first client is built.
    static CurlGlobal global;
    share = curl_share_init();
    // Captureless lambdas become plain function pointers; they find this Impl through the share's
    // user data.
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* u) {
      static_cast<Impl*>(u)->share_locks[d].lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* u) {
      static_cast<Impl*>(u)->share_locks[d].unlock();
    });
    // The share keeps a pointer back to this Impl, which stays put because the client holds it
    // through a unique_ptr.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    // DNS answers and TLS sessions are shared; connections stay with each
    // pooled handle, since sharing live connections across threads is not safe.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Impl() {
    // Pooled handles are destroyed before the share they point to is cleaned up.
    for (auto& h : idle) Destroy(h);
    curl_share_cleanup(share);
  }

  static void Destroy(Handle& h) {
    if (h.multi && h.easy) curl_multi_remove_handle(h.multi, h.easy);
    if (h.easy) curl_easy_cleanup(h.easy);
    if (h.multi) curl_multi_cleanup(h.multi);
  }

  // Hands out the most recently released pair. A new pair is created outside the lock, and an init
  // failure leaves null members, which Configure checks.
  Handle Acquire() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        Handle h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    Handle h{curl_easy_init(), curl_multi_init()};
    return h;
  }

  void Release(Handle h, size_t max_idle) {
    // The easy handle is detached from its multi before pooling, so the next user can add it
    // again.
    curl_multi_remove_handle(h.multi, h.easy);
    std::lock_guard lock(mu);
    // Past max_idle_handles pooled pairs, a released pair is destroyed; with a limit of 0 nothing
    // is pooled.
    if (idle.size() < max_idle) {
      idle.push_back(h);
      return;
    }
    Destroy(h);
  }
};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::Get(const Context& ctx, const std::string& url) {
  HttpRequest req;
  req.url = url;
  return Do(ctx, req);
}

// One request in flight: the pooled handle, the state its callbacks see and
// what the transfer left behind. Lives on the stack of Do.
struct HttpClient::Call {
  std::string what;  // "Get \"url\"": the prefix of every error text
  Impl::Handle handle;
  HttpResponse response;
  Transfer transfer;
  std::string method;  // upper case
  curl_slist* headers = nullptr;
  // Lists handed to libcurl for this call only; Perform frees them after unhooking them from the
  // handle.
  curl_slist* resolve = nullptr;
  // libcurl writes its detailed error text here during the transfer; the handle is unhooked from
  // it before the call ends.
  char errbuf[CURL_ERROR_SIZE] = {};
  CURLcode result = CURLE_OK;
  // Set when the context ended during the transfer; the pair is then destroyed rather than pooled.
  bool canceled = false;
  std::string detail;  // libcurl's error text for result
};

Result<HttpResponse> HttpClient::Do(const Context& ctx, const HttpRequest& request) {
  Call call;
  call.what = fmt::format("{} {}", MethodWord(request.method), Quote(request.url));
  // A context that has already ended fails before any handle is taken.
  if (auto err = ctx.Err()) return Fail(Wrap(call.what, *err));
  // When Configure fails it has already released or destroyed the pair itself.
  if (auto configured = Configure(ctx, request, call); !configured) return Fail(std::move(configured.error()));
  Perform(ctx, request, call);
  auto result = MapResult(ctx, call);
  // On failure the caller can still receive what arrived through request.partial, but only when a
  // status line was read and some body came with it.
  if (!result && request.partial && call.response.status_code > 0 && !call.response.body.empty()) {
    *request.partial = std::move(call.response);
  }
  return result;
}

Status HttpClient::Configure(const Context& ctx, const HttpRequest& request, Call& call) const {
  // The Transfer points into the call, the options and the request, and each of these lives until
  // Do returns.
  call.transfer.response = &call.response;
  call.transfer.cap = options_.max_body_bytes;
  call.transfer.public_only = options_.public_only;
  call.transfer.guard_exceptions = &options_.guard_exceptions;
  call.transfer.want_body = &request.want_body;

  call.handle = impl_->Acquire();
  if (!call.handle.easy || !call.handle.multi) {
    Impl::Destroy(call.handle);
    return Fail(Wrap(call.what, Error("cannot create transfer handle")));
  }
  CURL* e = call.handle.easy;
  // Reset clears the previous user's options, so every option below is set again on each call; the
  // handle's open connections stay for reuse.
  curl_easy_reset(e);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, call.errbuf);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
  // Keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Only http and https are allowed, both for the first URL and for every redirect target.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &call.transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &call.transfer);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &call.transfer);
  if (options_.public_only) {
    // Through a proxy the socket leads to the proxy, not to the site, and
    // the guard could not judge the destination.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  }
  // Connection and TLS handshake are one phase for libcurl.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>((options_.connect_timeout + options_.tls_timeout).count()));
  // The whole-transfer limit is the configured timeout or the context's time left, whichever is
  // shorter. A configured zero leaves only the context as the limit. A 30 s timeout with 4 s left
  // gives 4000 ms.
  auto timeout = options_.timeout;
  if (auto left = ctx.Remaining()) {
    auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(*left);
    // A deadline that has already passed fails here, before the transfer starts, and the pair goes
    // back to the pool.
    if (left_ms.count() <= 0) {
      // errbuf dies with the call, so it is unhooked before the handle is pooled.
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
      impl_->Release(call.handle, options_.max_idle_handles);
      return Fail(Wrap(call.what, DeadlineExceededError()));
    }
    if (timeout.count() == 0 || left_ms < timeout) timeout = left_ms;
  }
  if (timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // With max_redirects at 0, following is off and a redirect comes back as the response.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options_.max_redirects > 0 ? 1L : 0L);
  if (options_.max_redirects > 0) curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(options_.max_redirects));
  // An empty encoding list lets libcurl offer every encoding it supports and decode the body.
  if (options_.decompress) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  if (!options_.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str());
  // Credentials on the request take precedence over the client-wide ones.
  if (request.basic_auth) {
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(e, CURLOPT_USERNAME, request.basic_auth->first.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, request.basic_auth->second.c_str());
  } else if (options_.use_basic_auth) {
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(e, CURLOPT_USERNAME, options_.basic_user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, options_.basic_password.c_str());
  }
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, options_.keep_alive ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 90L);  // idle connections older than 90 s are not reused
  curl_easy_setopt(e, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);
  // Without keep-alive, each connection is closed after its transfer.
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, options_.keep_alive ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   options_.http2 ? static_cast<long>(CURL_HTTP_VERSION_2TLS) : static_cast<long>(CURL_HTTP_VERSION_1_1));

  call.method = request.method.empty() ? "GET" : ToUpperASCII(request.method);
  const std::string& method = call.method;
  // HEAD requests no body; a plain GET needs no further setting.
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method != "GET" || !request.body.empty()) {
    if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    // POST, PUT and PATCH send a body even when it is empty, so the length is always given
    // explicitly.
    if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
      // The size goes in before the data pointer, so libcurl does not measure the body as a C
      // string. libcurl reads request.body in place, so it must stay unchanged until Perform
      // returns.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }
  }
  for (const auto& [k, v] : request.headers.All()) {
    // A header with an empty value is sent as "Name;", libcurl's form for an empty header, because
    // "Name:" would remove the header instead.
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    call.headers = curl_slist_append(call.headers, line.c_str());
  }
  if (call.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, call.headers);
  // Each entry pins a host and port to an address for this transfer, in libcurl's
  // host:port:address form.
  for (const auto& entry : options_.resolve_overrides) call.resolve = curl_slist_append(call.resolve, entry.c_str());
  if (call.resolve) curl_easy_setopt(e, CURLOPT_RESOLVE, call.resolve);
  return {};
}

namespace {

// Wakes a transfer's poll when its context is cancelled. The context runs
// its callbacks after taking them out of its list, so a callback can still
// be running after RemoveOnCancel has returned; it reaches the multi handle
// only through this guard, which Perform clears before the handle is pooled
// or destroyed.
struct CancelWaker {
  std::mutex mu;
  CURLM* multi = nullptr;  // guarded by mu; null once the transfer is over

  void Wake() {
    std::lock_guard lock(mu);
    // Makes a blocked curl_multi_poll return early, so a cancel does not wait out the one-second
    // poll.
    if (multi) curl_multi_wakeup(multi);
  }
  void Detach() {
    std::lock_guard lock(mu);
    multi = nullptr;
  }
};

}  // namespace

void HttpClient::Perform(const Context& ctx, const HttpRequest& request, Call& call) const {
  CURL* e = call.handle.easy;
  CURLM* multi = call.handle.multi;
  curl_multi_add_handle(multi, e);
  // Shared with the callback, so the waker outlives Perform when a callback is still running.
  auto waker = std::make_shared<CancelWaker>();
  waker->multi = multi;
  uint64_t cancel_id = ctx.OnCancel([waker] { waker->Wake(); });

  for (;;) {
    int running = 0;
    // Advances the transfer as far as it can go without blocking; running drops to 0 when it is
    // over.
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      call.result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      // Collects the result code of the finished transfer; there is one easy handle per multi.
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) call.result = msg->data.result;
      }
      break;
    }
    // Checked before and after each poll, so a deadline noticed only when observed still ends the
    // loop within about a second.
    if (ctx.Done()) {
      call.canceled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (ctx.Done()) {
      call.canceled = true;
      break;
    }
  }
  // The callback is removed first and the waker detached second. A callback already running then
  // finds multi null instead of reaching a pair that is about to be pooled or destroyed.
  ctx.RemoveOnCancel(cancel_id);
  waker->Detach();

  HttpResponse& response = call.response;
  long redirects = 0;
  // These figures are read even for failed or cancelled transfers, and they go into the partial
  // response too.
  curl_easy_getinfo(e, CURLINFO_REDIRECT_COUNT, &redirects);
  response.redirects_followed = static_cast<int>(redirects);
  char* eff = nullptr;
  curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &eff);
  response.effective_url = eff ? eff : request.url;
  curl_off_t total = 0, first = 0;
  curl_easy_getinfo(e, CURLINFO_TOTAL_TIME_T, &total);
  curl_easy_getinfo(e, CURLINFO_STARTTRANSFER_TIME_T, &first);
  // The _T timings are in microseconds, so dividing by 1000 gives milliseconds.
  response.total_ms = total / 1000;
  response.first_byte_ms = first / 1000;
  // Prefers libcurl's detailed text and falls back to the generic text of the code when it wrote
  // none.
  call.detail = call.errbuf[0] ? call.errbuf : curl_easy_strerror(call.result);

  // The handle must not point at this call's memory once it leaves.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  // The handle is pointed away from the lists and errbuf before they are freed, because a pooled
  // handle outlives this call.
  curl_easy_setopt(e, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(call.headers);
  curl_slist_free_all(call.resolve);
  call.headers = nullptr;
  call.resolve = nullptr;
  if (call.canceled) {
    // A transfer stopped half-way leaves its connection in an unknown state.
    curl_multi_remove_handle(multi, e);
    Impl::Destroy(call.handle);
  } else {
    impl_->Release(call.handle, options_.max_idle_handles);
  }
  // Cleared so nothing in the call still refers to a pair that is now pooled or destroyed.
  call.handle = {};
}

Result<HttpResponse> HttpClient::MapResult(const Context& ctx, Call& call) const {
  const std::string& what = call.what;
  // A cancelled transfer reports the context's error, either canceled or deadline exceeded,
  // whatever libcurl's code was.
  if (call.canceled) return Fail(Wrap(what, *ctx.Err()));
  if (call.transfer.blocked) {
    // Named by the host asked for, never by what it resolved to: the
    // message goes back to whoever named the URL, and the inner address
    // is this network's business.
    std::string host = "the destination";
    // Uses the effective URL, so a block after a redirect names the host that was redirected to.
    if (auto url = ParseURL(call.response.effective_url); url && !url->host.empty()) host = url->host;
    return Fail(Wrap(what, Error(fmt::format("the address of {} is not public", host))));
  }
  CURLcode result = call.result;
  // Stopping the body on purpose (cap reached, body declined) is a complete response.
  if (result == CURLE_WRITE_ERROR && (call.response.truncated || call.response.body_skipped)) result = CURLE_OK;
  if (result != CURLE_OK) {
    // A libcurl timeout that the context's time left caused reports the context's error. A timeout
    // from the client's own limit becomes a deadline-exceeded error carrying libcurl's text.
    if (result == CURLE_OPERATION_TIMEDOUT && ctx.Done()) return Fail(Wrap(what, *ctx.Err()));
    if (result == CURLE_OPERATION_TIMEDOUT) {
      return Fail(Wrap(what, Error("request timed out: " + call.detail, ErrorKind::kDeadlineExceeded)));
    }
    if (result == CURLE_TOO_MANY_REDIRECTS) {
      return Fail(Wrap(what, Error(fmt::format("stopped after {} redirects", options_.max_redirects))));
    }
    return Fail(Wrap(what, Error(call.detail)));
  }
  return std::move(call.response);
}

// Reason phrases for status codes, used when a status line has no reason of its own; an unknown
// code gives empty text.
std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace vantrel::core
