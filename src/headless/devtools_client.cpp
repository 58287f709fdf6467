/*
 * Speaks the DevTools protocol over the browser's pipe socket, where each message is JSON ended by
 * a NUL byte. Call registers a Pending slot under a fresh id, sends, and blocks on the condition
 * variable until the reader thread fills the slot; Notify sends without waiting. The reader
 * thread, started in the constructor, splits incoming bytes into messages, resolves replies by id
 * and routes events to per-session handlers. Target events map targets to sessions and fail the
 * waiting calls of tabs that detach, crash or close. When the stream ends, every pending call
 * fails with the reason, and later calls fail at once.
 */
#include "headless/devtools_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantrel::headless {
namespace {

// A page's outer HTML travels in one message; anything larger than this is
// taken as a broken connection rather than buffered without end.
constexpr size_t kMaxMessageBytes = 256u << 20;
// Each recv takes at most this many bytes; one message may span many chunks.
constexpr size_t kReadChunk = 256u << 10;
// A browser that stops reading its commands must not block a writer forever.
constexpr int kWriteTimeoutSeconds = 10;

core::Error ClosedError() { return core::Error("browser connection closed"); }

std::string StringField(const core::Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// One waiting command. The session lets a lost tab fail its calls; done and result are written
// under mu_ by the reader thread and read by the caller.
struct DevToolsClient::Pending {
  std::string session;
  bool done = false;
  core::Result<core::Json> result;
};

DevToolsClient::DevToolsClient(int fd, DisconnectHandler on_disconnect)
    : fd_(fd), on_disconnect_(std::move(on_disconnect)) {
  // With SO_SNDTIMEO, a send blocked for ten seconds returns EAGAIN, which Send reports as
  // "browser stopped reading commands".
  timeval tv{kWriteTimeoutSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  reader_ = std::thread([this] { ReadLoop(); });
}

DevToolsClient::~DevToolsClient() { Close(); }

bool DevToolsClient::Closed() const {
  std::lock_guard lock(mu_);
  return closed_.has_value();
}

void DevToolsClient::Close() {
  std::call_once(close_once_, [this] {
    {
      std::lock_guard lock(mu_);
      // Set before the shutdown so ReadLoop treats the end of stream as ours and skips the
      // disconnect handler.
      closing_ = true;
    }
    // Wakes the reader out of recv with end-of-stream.
    ::shutdown(fd_, SHUT_RDWR);
    // The reader is joined before close, so it never calls recv on a descriptor number that may
    // already be reused.
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  });
}

core::Status DevToolsClient::Send(std::string_view method, core::Json params, std::string_view session,
                                  int64_t id) {
  core::Json msg = core::Json::object();
  msg["id"] = id;
  msg["method"] = method;
  msg["params"] = std::move(params);
  if (!session.empty()) msg["sessionId"] = session;
  std::string text = core::DumpJSON(msg);
  // The NUL byte ends each message on the pipe; ReadLoop splits replies on it the same way.
  text.push_back('\0');

  // write_mu_ keeps concurrent commands from interleaving their bytes; a partial send resumes from
  // off.
  std::lock_guard lock(write_mu_);
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::send(fd_, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return core::Fail("browser stopped reading commands");
    if (n <= 0) return core::Fail(ClosedError());
    off += static_cast<size_t>(n);
  }
  return core::Ok();
}

core::Status DevToolsClient::Notify(std::string_view method, core::Json params) {
  int64_t id;
  {
    std::lock_guard lock(mu_);
    if (closed_) return core::Fail(*closed_);
    // Ids come from the same counter as Call, so a notification's id matches no pending slot and
    // Dispatch drops its reply.
    id = next_id_++;
  }
  return Send(method, std::move(params), {}, id);
}

core::Result<core::Json> DevToolsClient::Call(const core::Context& ctx, std::string_view method,
                                              core::Json params, std::string_view session) {
  if (auto err = ctx.Err()) return core::Fail(*err);
  auto slot = std::make_shared<Pending>();
  slot->session = std::string(session);
  int64_t id;
  {
    std::lock_guard lock(mu_);
    if (closed_) return core::Fail(*closed_);
    // A session already marked lost by a Target event fails here instead of waiting for a reply
    // that will never come.
    if (auto lost = lost_sessions_.find(slot->session); lost != lost_sessions_.end()) {
      return core::Fail(lost->second);
    }
    id = next_id_++;
    // Registered before sending, so a reply that arrives before the wait starts still finds its
    // slot.
    pending_.emplace(id, slot);
  }
  if (auto sent = Send(method, std::move(params), session, id); !sent) {
    std::lock_guard lock(mu_);
    pending_.erase(id);
    return core::Fail(sent.error());
  }
  std::unique_lock lock(mu_);
  auto waited = ctx.Wait(lock, cv_, [&] { return slot->done; });
  // Erased on every path out of the wait, so a late reply after a timeout finds no entry and is
  // ignored.
  pending_.erase(id);
  if (!waited) return core::Fail(waited.error());
  return std::move(slot->result);
}

void DevToolsClient::SetSessionHandler(const std::string& session, EventHandler handler) {
  {
    std::lock_guard lock(mu_);
    if (handler) {
      handlers_[session] = std::make_shared<EventHandler>(std::move(handler));
    } else {
      handlers_.erase(session);
    }
  }
  // A handler already taken out by the reader finishes before this returns.
  std::lock_guard running(handler_mu_);
}

void DevToolsClient::ForgetSession(const std::string& session) {
  SetSessionHandler(session, nullptr);
  std::lock_guard lock(mu_);
  lost_sessions_.erase(session);
  // Dropping the session's target entries keeps a later crash of that target from marking the
  // session lost again.
  std::erase_if(session_of_target_, [&](const auto& kv) { return kv.second == session; });
}

void DevToolsClient::ReadLoop() {
  std::vector<char> chunk(kReadChunk);
  std::string buf;
  size_t scanned = 0;  // bytes of buf known to hold no separator
  std::optional<core::Error> broken;  // a fault on our side of the stream
  for (;;) {
    ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf.append(chunk.data(), static_cast<size_t>(n));

    size_t start = 0;
    for (;;) {
      // The search resumes at scanned, so each byte of a long message is scanned once rather than
      // again with every chunk.
      size_t nul = buf.find('\0', scanned);
      if (nul == std::string::npos) {
        scanned = buf.size();
        break;
      }
      Dispatch(std::string_view(buf).substr(start, nul - start));
      start = scanned = nul + 1;
    }
    // Consumed messages are dropped and scanned moves back by the same amount: buf "A\0BC"
    // dispatches "A", leaving buf "BC" with scanned 4 - 2 = 2.
    buf.erase(0, start);
    scanned -= start;
    // Only the unfinished tail is left here, so the limit applies to one message, not to the total
    // amount read.
    if (buf.size() > kMaxMessageBytes) {
      broken = core::Error(fmt::format("browser message larger than {} bytes", kMaxMessageBytes));
      ::shutdown(fd_, SHUT_RDWR);
      break;
    }
  }
  bool by_us;
  {
    std::lock_guard lock(mu_);
    by_us = closing_;
  }
  core::Error why = ClosedError();
  if (broken) {
    why = *broken;
  } else if (!by_us && on_disconnect_) {
    why = on_disconnect_();
  }
  Disconnected(why);
}

void DevToolsClient::Disconnected(const core::Error& why) {
  std::lock_guard lock(mu_);
  // closed_ is set under the same lock that Call and Notify check, so no slot can be registered
  // after this sweep and left waiting.
  closed_ = why;
  for (auto& [id, slot] : pending_) {
    if (!slot->done) {
      slot->done = true;
      slot->result = core::Fail(why);
    }
  }
  cv_.notify_all();
}

void DevToolsClient::Dispatch(std::string_view text) {
  auto parsed = core::ParseJSON(text);
  if (!parsed || !parsed->is_object()) return;  // not a protocol message; nothing waits for it
  core::Json& msg = *parsed;
  auto id_it = msg.find("id");
  if (id_it == msg.end() || !id_it->is_number_integer()) {
    HandleEvent(msg);
    return;
  }

  std::lock_guard lock(mu_);
  auto it = pending_.find(id_it->get<int64_t>());
  if (it == pending_.end()) return;  // its caller gave up
  Pending& slot = *it->second;
  if (auto err = msg.find("error"); err != msg.end()) {
    int64_t code = 0;
    if (auto c = err->find("code"); c != err->end() && c->is_number_integer()) {
      code = c->get<int64_t>();
    }
    // An error object {"message":"Not found","code":-32000} yields the failure "Not found
    // (-32000)"; a missing code shows as 0.
    slot.result = core::Fail(fmt::format("{} ({})", StringField(*err, "message"), code));
  } else if (auto res = msg.find("result"); res != msg.end()) {
    slot.result = std::move(*res);
  } else {
    // A reply with neither error nor result counts as success with an empty object.
    slot.result = core::Json::object();
  }
  slot.done = true;
  cv_.notify_all();
}

void DevToolsClient::HandleEvent(const core::Json& msg) {
  const std::string method = StringField(msg, "method");
  auto pit = msg.find("params");
  if (pit == msg.end() || !pit->is_object()) return;
  const core::Json& params = *pit;

  if (std::string session = StringField(msg, "sessionId"); !session.empty()) {
    // handler_mu_ is held across the call so SetSessionHandler can wait for a running handler; the
    // handler is copied out under mu_ and runs after mu_ is released.
    std::unique_lock running(handler_mu_);
    std::shared_ptr<EventHandler> handler;
    {
      std::lock_guard lock(mu_);
      if (auto it = handlers_.find(session); it != handlers_.end()) handler = it->second;
    }
    if (handler) (*handler)(method, params);
  }
  // A Target event with a sessionId reaches that session's handler above and then updates the
  // session maps here.
  if (method.rfind("Target.", 0) != 0) return;

  std::lock_guard lock(mu_);
  if (method == "Target.attachedToTarget") {
    auto info = params.find("targetInfo");
    std::string target = info != params.end() ? StringField(*info, "targetId") : std::string();
    std::string session = StringField(params, "sessionId");
    if (!target.empty() && !session.empty()) session_of_target_[target] = session;
  } else if (method == "Target.detachedFromTarget") {
    std::string session = StringField(params, "sessionId");
    if (!session.empty()) LoseSessionLocked(session, core::Error("tab detached"));
  } else if (method == "Target.targetCrashed" || method == "Target.targetDestroyed") {
    auto it = session_of_target_.find(StringField(params, "targetId"));
    if (it == session_of_target_.end()) return;
    LoseSessionLocked(it->second,
                      core::Error(method == "Target.targetCrashed" ? "tab crashed" : "tab closed"));
  }
}

void DevToolsClient::LoseSessionLocked(const std::string& session, const core::Error& why) {
  // try_emplace keeps the first reason, so a detach that follows a crash still reports "tab
  // crashed".
  lost_sessions_.try_emplace(session, why);
  bool woke = false;
  for (auto& [id, slot] : pending_) {
    if (slot->session == session && !slot->done) {
      slot->done = true;
      slot->result = core::Fail(why);
      woke = true;
    }
  }
  if (woke) cv_.notify_all();
}

}  // namespace vantrel::headless
