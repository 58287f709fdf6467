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
  // Receives the events of one session (method and params). Runs on the
  // reader thread, so it must only hand the event on, never wait for the
  // browser.
  using EventHandler = std::function<void(const std::string& method, const core::Json& params)>;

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

  // Sends the events of session to handler from now on (an empty handler
  // stops that); events of sessions without a handler are dropped. Once it
  // returns with an empty handler, the old one is no longer running.
  void SetSessionHandler(const std::string& session, EventHandler handler);

  // Drops what is remembered about a session the caller is done with (its
  // event handler too).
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
  // Event handlers by session, shared so that one can run outside mu_;
  // handler_mu_ is held while one runs, so removing it waits for that run.
  std::map<std::string, std::shared_ptr<EventHandler>> handlers_;
  std::mutex handler_mu_;
  std::optional<core::Error> closed_;  // set once the connection is gone
  bool closing_ = false;               // Close was called
};

}  // namespace vantrel::headless
