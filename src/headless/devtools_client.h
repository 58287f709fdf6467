// A DevTools-protocol connection over the browser's pipe: JSON messages
// separated by NUL bytes. Commands carry an id and, for a page, the flat
// session id of the tab; a reader thread hands each reply to the caller
// waiting for that id and watches target events so that calls on a tab
// that crashed or went away fail at once instead of at their deadline.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace vantrel::headless {

class DevToolsClient {
 public:
  // Called on the reader thread when the browser closes its end; returns
  // the reason given to every call still waiting (for example how the
  // browser process ended).
  using DisconnectHandler = std::function<core::Error()>;

  // Takes ownership of fd (a connected stream socket) and starts reading.
  DevToolsClient(int fd, DisconnectHandler on_disconnect);
  // Closes the connection (see Close).
  ~DevToolsClient();
  DevToolsClient(const DevToolsClient&) = delete;
  DevToolsClient& operator=(const DevToolsClient&) = delete;

  // Sends method with params to the browser (session empty) or to a tab's
  // session and waits for the reply's result. Fails with the context's
  // error when it ends first, with the browser's error text ("message
  // (code)") for a refused command, and with the disconnect reason once the
  // connection is gone.
  core::Result<core::Json> Call(const core::Context& ctx, std::string_view method, core::Json params,
                                std::string_view session = {});

  // Sends a command whose reply nobody waits for.
  core::Status Notify(std::string_view method, core::Json params);

  // Drops what is remembered about a session the caller is done with.
  void ForgetSession(const std::string& session);

  // True once the connection is gone, by Close or by the browser.
  bool Closed() const;

  // Shuts the connection down, fails every waiting call with "browser
  // connection closed" and joins the reader. Idempotent.
  void Close();

 private:
  struct Pending;  // one call waiting for its reply

  core::Status Send(std::string_view method, core::Json params, std::string_view session, int64_t id);
  void ReadLoop();
  void Dispatch(std::string_view text);
  void HandleEvent(const core::Json& msg);
  // Fails the waiting calls of a session and every later one (lock held).
  void LoseSessionLocked(const std::string& session, const core::Error& why);
  void Disconnected(const core::Error& why);

  const int fd_;
  DisconnectHandler on_disconnect_;
  std::thread reader_;
  std::mutex write_mu_;
  std::once_flag close_once_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int64_t next_id_ = 1;
  std::map<int64_t, std::shared_ptr<Pending>> pending_;
  std::map<std::string, std::string> session_of_target_;
  std::map<std::string, core::Error> lost_sessions_;
  std::optional<core::Error> closed_;  // set once the connection is gone
  bool closing_ = false;               // Close was called
};

}  // namespace vantrel::headless
