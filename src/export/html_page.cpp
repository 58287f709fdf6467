/*
 * Writes the shared page opening up to <body>, inserting the title and style exactly as given, so
 * any escaping is left to the caller.
 */
#include "export/html_page.h"

namespace vantrel::exports {

std::string OpenHTMLPage(std::string_view title_html, std::string_view style) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += title_html;
  out += "</title>\n";
  out += style;
  out += "\n</head>\n<body>\n";
  return out;
}

}  // namespace vantrel::exports
