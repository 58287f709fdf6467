// Feeds arbitrary bytes to the URL parser and the normaliser. Beyond not
// crashing, it checks three properties: a parsed URL's standard form parses
// back to the same text, a normalised URL normalises to itself, and
// resolution against a base yields an absolute URL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/url.h"
#include "crawler/normalizer.h"

namespace {

using namespace vantrel;

void check(bool ok, const char* what, std::string_view a, std::string_view b) {
  if (ok) return;
  std::fprintf(stderr, "%s\n  first:  [%.*s]\n  second: [%.*s]\n", what, static_cast<int>(a.size()), a.data(),
               static_cast<int>(b.size()), b.data());
  std::abort();
}

const core::URL& base() {
  static const core::URL b = *core::ParseURL("https://www.example.com/dir/page.html?x=1#top");
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the normaliser's configuration.
  crawler::NormalizerConfig cfg;
  cfg.StripFragments = data[0] & 1;
  cfg.StripTrackingParams = data[0] & 2;
  cfg.SortQueryParams = data[0] & 4;
  cfg.TrailingSlashMode = static_cast<crawler::TrailingSlashPolicy>((data[0] >> 3) % 3);
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  if (auto parsed = core::ParseURL(input)) {
    std::string text = parsed->String();
    auto again = core::ParseURL(text);
    check(again.has_value(), "standard form does not parse", input, text);
    check(again->String() == text, "standard form is not a fixed point", text, again->String());
    (void)crawler::IsInternalURL(input, &base(), data[0] & 64);
  }

  if (auto resolved = core::ResolveURL(base(), input)) {
    check(resolved->IsAbsolute(), "resolved URL is not absolute", input, resolved->String());
  }

  for (const core::URL* b : {static_cast<const core::URL*>(nullptr), &base()}) {
    auto normalized = crawler::NormalizeURL(input, b, cfg);
    if (!normalized) continue;
    auto again = crawler::NormalizeURL(*normalized, nullptr, cfg);
    check(again.has_value(), "normalised URL fails to normalise", *normalized,
          again ? std::string_view() : std::string_view(again.error().Message()));
    check(*again == *normalized, "normalisation is not idempotent", *normalized, *again);
  }

  (void)core::ParseQuery(input);
  return 0;
}
