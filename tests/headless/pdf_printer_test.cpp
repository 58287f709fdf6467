// A page printed to PDF by the real browser: the bytes are a PDF whose text
// is the page's, nothing in the page runs, and nothing it names is fetched.
#include "headless/pdf_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "support/fixture_server.h"

namespace vantrel::headless {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;
using testing::TempDir;

// The text of a PDF as pdftotext reads it.
std::string PDFText(const TempDir& dir, const std::string& pdf) {
  // The PDF bytes go to a file in the temporary directory so pdftotext can read them; the trailing
  // '-' sends the text to the pipe.
  const std::string path = dir.File("page.pdf");
  std::ofstream(path, std::ios::binary) << pdf;
  FILE* p = ::popen(fmt::format("pdftotext -layout '{}' -", path).c_str(), "r");
  std::string text;
  char buf[4096];
  // Reads until fread returns 0; if popen failed, p is null, the loop never runs and the text
  // stays empty, so the expectations below fail.
  for (size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  if (p != nullptr) ::pclose(p);
  return text;
}

TEST(PDFPrinter, PrintsThePageAsItIsWithNothingRunOrFetched) {
  FixtureServer server;
  // Every path answers, so a fetch of the stylesheet, image, frame or fetch() URL would appear in
  // Requests().
  server.HandlePrefix("/", [](const FixtureRequest&) { return FixtureResponse::Text("fetched"); });
  const std::string html = fmt::format(
      "<!DOCTYPE html><html><head><title>T</title><link rel=\"stylesheet\" href=\"{0}\">"
      "<style>@page {{ size: A5; }}</style></head><body><h1 id=\"h\">Quarterly Findings 42</h1>"
      "<img src=\"{1}\"><iframe src=\"{2}\"></iframe>"
      "<script>document.getElementById('h').textContent = 'SCRIPT RAN';"
      "fetch('{3}');</script></body></html>",
      server.URL("/style.css"), server.URL("/image.png"), server.URL("/frame"), server.URL("/fetch"));

  auto pdf = PrintHTMLToPDF(core::Context::Background(), html);
  ASSERT_TRUE(pdf) << pdf.error().Message();
  ASSERT_GT(pdf->size(), 100u);
  EXPECT_EQ(pdf->substr(0, 5), "%PDF-");

  TempDir dir;
  const std::string text = PDFText(dir, *pdf);
  EXPECT_NE(text.find("Quarterly Findings 42"), std::string::npos) << text;
  // The script would overwrite the heading with SCRIPT RAN, so finding the heading text and not
  // this one shows the page was printed without running it.
  EXPECT_EQ(text.find("SCRIPT RAN"), std::string::npos) << text;
  // The streamed message is only evaluated on failure, when the list is non-empty and front()
  // exists.
  EXPECT_TRUE(server.Requests().empty()) << server.Requests().front().path;
}

TEST(PDFPrinter, AnEndedContextStopsThePrint) {
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  // Cancelled before the call, so PrintHTMLToPDF must return an error instead of a PDF.
  cancel();
  auto pdf = PrintHTMLToPDF(ctx, "<p>never</p>");
  ASSERT_FALSE(pdf);
}

}  // namespace
}  // namespace vantrel::headless
