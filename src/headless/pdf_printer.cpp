/*
 * Prints a self-contained HTML page to PDF in a browser started for this one call. The page is
 * loaded into a blank tab with scripts off and the network offline, then printed, and the base64
 * reply is decoded to bytes. One timeout covers the browser start, the document and the print.
 */
#include "headless/pdf_printer.h"

#include <nlohmann/json.hpp>

#include "headless/base64.h"
#include "headless/browser.h"
#include "headless/tab.h"

namespace vantrel::headless {

core::Result<std::string> PrintHTMLToPDF(const core::Context& parent, std::string_view html,
                                         const PDFPrintOptions& options) {
  auto [ctx, cancel] = core::WithTimeout(parent, options.Timeout);
  // The destructor cancels the timeout context on every return path, including early failures.
  struct Cancel {
    core::CancelFunc fn;
    ~Cancel() { fn(); }
  } cancel_at_end{cancel};

  auto browser = Browser::Launch(options.Env ? options.Env : ProcessEnv());
  if (!browser) return core::Fail(core::Wrap("start browser", browser.error()));
  // After a successful launch, the browser is shut down on every return. The tab is declared
  // later, so it is destroyed first, and the context is cancelled only after the shutdown.
  struct Shutdown {
    std::shared_ptr<Browser> b;
    ~Shutdown() { b->Shutdown(); }
  } shutdown_at_end{*browser};
  DevToolsClient& client = (*browser)->Client();

  auto tab = Tab::Open(ctx, client);
  if (!tab) return core::Fail(tab.error());
  const std::string& session = (*tab)->Session();
  // The page is the whole document: nothing in it runs, nothing is fetched.
  for (auto [method, params] : {
           // These calls run before the content is set, so the document's scripts never run and
           // its subresources never load.
           std::pair<const char*, core::Json>{"Emulation.setScriptExecutionDisabled", {{"value", true}}},
           {"Network.enable", core::Json::object()},
           {"Network.emulateNetworkConditions",
            {{"offline", true}, {"latency", 0}, {"downloadThroughput", -1}, {"uploadThroughput", -1}}},
       }) {
    if (auto r = client.Call(ctx, method, params, session); !r) return core::Fail(core::Wrap("set document", r.error()));
  }
  // The tab's target id serves as the frame id of its main frame.
  if (auto r = client.Call(ctx, "Page.setDocumentContent", {{"frameId", (*tab)->Target()}, {"html", html}}, session);
      !r) {
    return core::Fail(core::Wrap("set document", r.error()));
  }
  // Waiting for a visible body makes sure the new document is in place before printing.
  if (auto st = (*tab)->WaitVisible(ctx, "body"); !st) return core::Fail(core::Wrap("set document", st.error()));

  auto printed = client.Call(ctx, "Page.printToPDF",
                             {{"printBackground", true}, {"preferCSSPageSize", true}, {"transferMode", "ReturnAsBase64"}},
                             session);
  if (!printed) return core::Fail(core::Wrap("print to pdf", printed.error()));
  // With ReturnAsBase64 the PDF arrives in the reply's data field. A missing or non-string field
  // and a failed decode give the same error.
  auto data = printed->find("data");
  if (data == printed->end() || !data->is_string()) return core::Fail("print to pdf: reply is not base64");
  auto bytes = Base64Decode(data->get<std::string>());
  if (!bytes) return core::Fail("print to pdf: reply is not base64");
  return std::move(*bytes);
}

}  // namespace vantrel::headless
