// The service's built-in texts and files: the icon, the landing page shown
// when the web directory has no index.html, and the release manifest
// written into the downloads directory.
#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::web {

std::string_view FaviconSVG();
std::string_view FallbackLandingPage();

// Creates `dir` with its parents (mode 0755) and writes releases.json
// (mode 0644) there unless the file exists. Failures are ignored: the
// routes then answer 404 for what is missing.
void PrepareDownloadsDirectory(const std::filesystem::path& dir);

}  // namespace vantrel::web
