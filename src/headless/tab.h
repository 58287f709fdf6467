// One browser tab driven through a flat DevTools session: navigate, wait
// for a selector, evaluate scripts, close.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "headless/devtools_client.h"

namespace vantrel::headless {

// The start of the error of a page the browser could not load; the
// browser's own error text follows.
inline constexpr std::string_view kPageLoadError = "page load error ";

class Tab {
 public:
  // Creates a blank tab and attaches a session to it. The browser behind
  // client must outlive the tab.
  static core::Result<std::unique_ptr<Tab>> Open(const core::Context& ctx, DevToolsClient& client);

  // Closes the tab (best effort, briefly bounded by its own time limit).
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  // Navigates and returns once the new document is committed; a page that
  // cannot be loaded fails with the browser's error text ("page load error
  // net::ERR_...").
  core::Status Navigate(const core::Context& ctx, const std::string& url);

  // Waits until the document has finished loading and the first element
  // matching the CSS selector is visible (it has a size or layout boxes).
  // Survives the page replacing itself by a script redirect.
  core::Status WaitVisible(const core::Context& ctx, const std::string& selector);

  // Evaluates a script in the page and returns its value (the settled value
  // when await_promise and the script yields a promise). An exception in
  // the script fails with its description.
  core::Result<core::Json> Evaluate(const core::Context& ctx, const std::string& expression,
                                    bool await_promise = false);

  // The tab's target id (also the id of its main frame) and its session.
  const std::string& Target() const { return target_; }
  const std::string& Session() const { return session_; }

 private:
  Tab(DevToolsClient& client, std::string target, std::string session)
      : client_(client), target_(std::move(target)), session_(std::move(session)) {}

  DevToolsClient& client_;
  const std::string target_;
  const std::string session_;
};

}  // namespace vantrel::headless
