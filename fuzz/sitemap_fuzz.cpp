// Feeds arbitrary bytes to the sitemap readers and the bounded gzip
// decoder: malformed XML, odd namespaces and hostile compressed data must
// give an error or a result, never a crash, a hang or output past the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/gunzip.h"
#include "crawler/sitemap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)vantrel::crawler::ParseURLSet(input);
  (void)vantrel::crawler::ParseSitemapIndex(input);
  constexpr size_t kCap = 1 << 16;
  if (auto out = vantrel::crawler::GunzipLimited(input, kCap); out && out->size() > kCap) std::abort();
  return 0;
}
