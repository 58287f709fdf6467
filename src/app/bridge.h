// The loopback bridge: an HTTP server on 127.0.0.1 that is the front end's
// only way into the App. It serves the front-end files, answers method
// calls and streams the App's events:
//
//   GET  /, /index.html, /assets/...   the front-end files
//   POST /call/<Method>                body: JSON array of the arguments;
//                                      200 with the JSON result, or 500
//                                      with {"error": text} (the method's
//                                      or the arguments' error; 404 for an
//                                      unknown method, 400 for a body that
//                                      is not JSON)
//   GET  /events?token=...             Server-Sent Events: "event: <name>"
//                                      and "data: <JSON payload>"
//   GET  /download/<Method>?args=...   an export offered as a download
//                                      (args: the JSON array of the
//                                      arguments): the method's text as an
//                                      attachment, written as it is
//                                      produced (chunked); an error before
//                                      the first byte answers as a call
//                                      does, a later one cuts the transfer
//                                      short without its last chunk
//   GET  /pdf/<Method>?args=...        a printable export (a page or a
//                                      Markdown report) printed to PDF by
//                                      the headless browser, as an
//                                      attachment
//
// Quick calls run on a pool of their own; slow ones (live checks, which
// wait on other sites), downloads and PDFs on another, so they never hold
// up the quick calls.
//
// Every request must name the address it listens on in its Host header and
// may carry no Origin but its own; every request but the front-end files
// must carry the launch's token (header X-Vantrel-Token or query
// parameter token). Anything else is refused with 403 before it reaches
// the App.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/front_end_assets.h"
#include "app/method_table.h"
#include "core/error.h"
#include "core/json.h"

namespace vantrel::app {

struct BridgeState;  // the server's state, in bridge.cpp

struct BridgeOptions {
  int port = 0;                           // 0: a free port
  const MethodTable* methods = nullptr;   // must outlive the bridge
  std::vector<FrontEndAsset> assets;      // bytes must outlive the bridge
  int call_threads = 4;                   // method calls running at once
  int slow_threads = 4;                   // slow calls, downloads and PDFs running at once
  // Prints a page to PDF; the headless browser's printing when empty.
  std::function<core::Result<std::string>(std::string_view html)> print_pdf;
};

class Bridge {
 public:
  explicit Bridge(BridgeOptions options);
  // Stops the server (see Stop).
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Makes the token, binds 127.0.0.1 and starts serving. Fails with
  // "listen on 127.0.0.1:<port>: <cause>" or the token's error.
  core::Status Start();
  // Stops accepting, waits for running calls and closes every connection.
  // Safe more than once.
  void Stop();

  int Port() const;
  const std::string& Token() const;
  // "http://127.0.0.1:PORT/#token=TOKEN": the address to open. The token
  // rides in the fragment, so it never travels in a request line or a
  // Referer; the page reads it from there.
  std::string Address() const;

  // Sends an event to every open event stream. Safe from any thread, also
  // before Start and after Stop (then it is dropped).
  void Publish(std::string_view event, const core::Json& payload);

 private:
  std::unique_ptr<BridgeState> impl_;
};

}  // namespace vantrel::app
