// The opening every self-contained HTML deliverable shares: doctype,
// character set, viewport, title and its style sheet.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::exports {

// Up to and including "<body>\n". `title_html` is markup already escaped;
// `style` is a whole <style> element.
std::string OpenHTMLPage(std::string_view title_html, std::string_view style);

}  // namespace vantrel::exports
