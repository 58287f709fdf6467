// Who a request comes from, for the per-client limits: the peer's address,
// or the address a trusted reverse proxy forwarded, and the key the limits
// are counted under (an IPv4 address, or the /64 network of an IPv6 one,
// since one subscriber holds a whole /64).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vantrel::web {

// Address ranges of the reverse proxies in front of the service.
// Immutable once parsed; safe to share between threads.
class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Ranges separated by commas or white space, each "address/prefix" or a
  // bare address (IPv4 or IPv6). Fails naming the first bad entry.
  static core::Result<TrustedProxies> Parse(std::string_view text);

  bool Empty() const { return ranges_.empty(); }
  // Whether the address (text form) lies in one of the ranges.
  bool Contains(std::string_view address) const;

 private:
  struct Range {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};
    int prefix = 0;
  };
  std::vector<Range> ranges_;
};

// The client's address: the peer itself, unless the peer is a trusted
// proxy; then the right-most X-Forwarded-For entry that is not itself a
// trusted proxy (the left part of the header is whatever the client wrote).
// Entries that are not addresses end the walk; the peer is kept when none
// is usable.
std::string ClientAddress(std::string_view peer, std::string_view forwarded_for, const TrustedProxies& trusted);

// The key the limits count under: an IPv4 address as it is; an IPv6
// address as its /64 network ("2001:db8:1:2::/64"); anything else as given.
std::string ClientKey(std::string_view address);

}  // namespace vantrel::web
