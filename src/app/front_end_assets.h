// The front-end files the bridge serves: path, content type and bytes.
#pragma once

#include <string_view>
#include <vector>

namespace vantrel::app {

struct FrontEndAsset {
  std::string_view path;  // "/index.html", "/assets/index.js", ...
  std::string_view content_type;
  std::string_view body;
};

// The files built into the program; "/" serves "/index.html".
const std::vector<FrontEndAsset>& FrontEndAssets();

}  // namespace vantrel::app
