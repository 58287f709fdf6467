/*
 * Supplies the built-in content. The icon and the fallback page are views of string literals, so
 * they stay valid for the whole run. PrepareDownloadsDirectory seeds a default release manifest
 * once and makes it visible only after it is fully written.
 */
#include "web/site_assets.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>

#include "core/json.h"

namespace vantrel::web {

namespace fs = std::filesystem;

std::string_view FaviconSVG() {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)svg"
         R"svg(<rect width="64" height="64" rx="16" fill="#1d1d1f"/>)svg"
         R"svg(<g transform="translate(8 8) scale(2)" stroke-linecap="round" stroke-linejoin="round">)svg"
         R"svg(<g stroke="#ffffff" stroke-width="1.8" fill="none">)svg"
         R"svg(<path d="M12 1.5v2.5"/><path d="M12 20v2.5"/><path d="M1.5 12h2.5"/><path d="M20 12h2.5"/>)svg"
         R"svg(<path d="M4.6 4.6l1.8 1.8"/><path d="M17.6 17.6l1.8 1.8"/><path d="M4.6 19.4l1.8-1.8"/>)svg"
         R"svg(<path d="M17.6 6.4l1.8-1.8"/></g>)svg"
         R"svg(<polygon points="13,5 7,13.5 11.5,13.5 10.5,19 17,10.5 12.5,10.5" fill="#0071e3" stroke="#0071e3" stroke-width="1"/>)svg"
         R"svg(</g></svg>)svg"
         "\n";
}

std::string_view FallbackLandingPage() {
  return R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantrel</title>
<style>
body { background: #f8fafc; color: #0f172a; font-family: sans-serif; padding: 40px; text-align: center; }
a { color: #2563eb; }
</style>
</head>
<body>
<h1>Vantrel Studio</h1>
<p>High-Speed Technical SEO &amp; AI Search Crawler</p>
<p><a href="/downloads/releases.json">View Releases</a></p>
</body>
</html>
)";
}

void PrepareDownloadsDirectory(const fs::path& dir) {
  std::error_code ec;
  // create_directories returns true only when it made the directory, so an existing directory
  // keeps its mode.
  if (fs::create_directories(dir, ec)) fs::permissions(dir, fs::perms(0755), ec);
  const fs::path manifest = dir / "releases.json";
  // An existing manifest is left alone. An error while checking also stops here, so a manifest
  // whose presence cannot be checked is never overwritten.
  if (fs::exists(manifest, ec) || ec) return;
  // Each entry's url is its filename under "/downloads/".
  auto entry = [](const char* arch, const char* filename) {
    core::Json e = core::Json::object();
    e["arch"] = arch;
    e["filename"] = filename;
    e["url"] = std::string("/downloads/") + filename;
    return e;
  };
  core::Json downloads = core::Json::object();
  downloads["linux"] = entry("x86_64", "Vantrel-Linux-amd64");
  downloads["macos"] = entry("universal", "Vantrel-macOS-universal.zip");
  downloads["windows"] = entry("x86_64", "Vantrel-Windows-amd64.exe");
  core::Json doc = core::Json::object();
  doc["downloads"] = std::move(downloads);
  doc["release_date"] = "2026-10-19";
  doc["version"] = "1.0.0";
  // The manifest is first written to a dot-named temporary file, so no reader ever sees a
  // half-written releases.json.
  const fs::path tmp = dir / ".releases.json.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << core::DumpJSON(doc, {.indent = 2}) << '\n';
    // A failed write removes the temporary file, so a later call starts fresh.
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  // Permissions are set on the temporary file before linking. The hard link shares its inode, so
  // the manifest gets mode 0644.
  fs::permissions(tmp, fs::perms(0644), ec);
  // Never replaces a manifest that appeared in the meantime.
  (void)::link(tmp.c_str(), manifest.c_str());
  // The temporary file is removed whether or not the link succeeded; a linked manifest keeps its
  // data through its own name.
  fs::remove(tmp, ec);
}

}  // namespace vantrel::web
