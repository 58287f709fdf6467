/*
 * Inflates a gzip buffer through zlib in 64 KiB steps. Each output window is sized to the bytes
 * still allowed, so the output can never grow past the cap. After each member ends, the decoder is
 * reset so that concatenated members are decoded in turn.
 */
#include "crawler/gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vantrel::crawler {

core::Result<std::string> GunzipLimited(std::string_view gz, size_t max_bytes) {
  // avail_in is a uInt, so the cast below would cut off the length of any larger input.
  if (gz.size() > std::numeric_limits<uInt>::max()) return core::Fail("gzip: input too large");
  z_stream zs{};
  // 16 + MAX_WBITS: gzip framing only; raw zlib or deflate data is refused.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return core::Fail("gzip: cannot start decoder");
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  char buf[64 * 1024];
  core::Status status = core::Ok();
  while (out.size() < max_bytes) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    // Example: with a cap of 100000 and 70000 bytes already out, the window is 30000 bytes, so the
    // loop ends exactly at the cap without an error.
    zs.avail_out = static_cast<uInt>(std::min(sizeof buf, max_bytes - out.size()));
    const int rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, static_cast<size_t>(reinterpret_cast<char*>(zs.next_out) - buf));
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) break;
      // Another member follows.
      if (inflateReset(&zs) != Z_OK) {
        status = core::Fail("gzip: cannot restart decoder");
        break;
      }
      continue;
    }
    // Z_BUF_ERROR with no input left means the data stopped inside a member.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      status = core::Fail("gzip: unexpected end of data");
      break;
    }
    if (rc != Z_OK) {
      status = core::Fail(std::string("gzip: ") + (zs.msg != nullptr ? zs.msg : "invalid data"));
      break;
    }
  }
  inflateEnd(&zs);
  if (!status) return core::Fail(status.error());
  return out;
}

}  // namespace vantrel::crawler
