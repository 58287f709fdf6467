/*
 * Renders the grader's landing page and error page from one Card builder. Card writes the page
 * opening with a web-font stylesheet link and an inline style, then a fixed heading, an optional
 * error block, a GET form to /grade and an agency footer. The two public functions differ only in
 * the markup they pass as the error block.
 */
#include "export/grader_landing.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "export/html_page.h"

namespace vantrel::exports {

namespace {

constexpr const char* kStyle = R"(<link rel="stylesheet" href="https://fonts.googleapis.com/css2?family=Inter:wght@400;600;800&display=swap">
<style>
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;background:#f1f5f9;color:#0f172a;font-family:"Inter",-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif}
.card{width:100%;max-width:640px;background:#fff;border-radius:12px;padding:40px;box-shadow:0 10px 30px rgba(15,23,42,.08);text-align:center}
.badge{display:inline-block;background:#eff6ff;color:#1d4ed8;font-size:12px;font-weight:600;letter-spacing:.04em;padding:4px 12px;border-radius:999px}
h1{font-size:30px;line-height:1.2;margin:16px 0 10px}
p.lead{color:#475569;margin:0 0 28px;font-size:16px}
form{display:flex;gap:10px;flex-wrap:wrap}
input{flex:1 1 280px;padding:14px 16px;border:1px solid #cbd5e1;border-radius:10px;font-size:16px}
input:focus{outline:2px solid #2563eb;border-color:#2563eb}
button{flex:0 0 auto;padding:14px 22px;border:0;border-radius:10px;background:#2563eb;color:#fff;font-size:16px;font-weight:600;cursor:pointer}
button:hover{background:#1d4ed8}
.error{background:#fef2f2;border:1px solid #fecaca;color:#991b1b;border-radius:10px;padding:14px 16px;margin:0 0 24px;text-align:left;word-break:break-word}
footer{margin-top:28px;color:#64748b;font-size:14px}
</style>)";

std::string Card(std::string_view agency_name, std::string_view error_html) {
  // Escaped once here and reused in both the title and the footer.
  const std::string agency = core::HTMLEscape(agency_name);
  // The title is markup, so the ampersand is written as an entity.
  std::string out = OpenHTMLPage(fmt::format("{} — Website &amp; AI Search Grader", agency), kStyle);
  out += "<main class=\"card\">\n<span class=\"badge\">Powered by Vantrel</span>\n"
         "<h1>Instant Website &amp; AI Search Grader</h1>\n"
         "<p class=\"lead\">Get a technical SEO, PageRank and AI-assistant visibility audit of your site in under 30 "
         "seconds.</p>\n";
  // Inserted unescaped: callers pass either nothing or markup whose message they have already
  // escaped.
  out += error_html;
  out += "<form method=\"get\" action=\"/grade\"><input type=\"text\" name=\"url\" required autofocus "
         "placeholder=\"yourwebsite.com\" aria-label=\"Website address\"><button type=\"submit\">Grade My Site "
         "&rarr;</button></form>\n";
  out += fmt::format("<footer>Provided by <strong>{}</strong></footer>\n</main>\n</body>\n</html>\n", agency);
  return out;
}

}  // namespace

std::string GenerateGraderLandingHTML(std::string_view agency_name) { return Card(agency_name, ""); }

std::string GenerateGraderErrorHTML(std::string_view agency_name, std::string_view message) {
  // The message is escaped before it is wrapped in the alert paragraph.
  return Card(agency_name, "<p class=\"error\" role=\"alert\">" + core::HTMLEscape(message) + "</p>\n");
}

}  // namespace vantrel::exports
