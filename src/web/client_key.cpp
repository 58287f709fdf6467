/*
 * Parses proxy ranges and client addresses into one 16-byte network-order form, where IPv4
 * (including IPv4-mapped IPv6) fills the first four bytes and is compared only with IPv4 ranges.
 * TrustedProxies::Parse builds the ranges once. ClientAddress checks the peer and then each
 * forwarded hop with Contains, and ClientKey turns the chosen address into the counting key.
 */
#include "web/client_key.h"

#include <arpa/inet.h>

#include <cstring>

#include "core/strings.h"

namespace vantrel::web {

namespace {

// The address in network order; false when the text is no address.
bool ParseAddress(std::string_view text, bool& v6, std::array<uint8_t, 16>& bytes) {
  std::string s(core::TrimSpace(text));
  // Brackets are stripped so "[2001:db8::1]" parses as IPv6.
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  // Zeroing first keeps bytes 4 to 15 zero for IPv4, so comparisons over the array stay
  // consistent.
  bytes.fill(0);
  if (inet_pton(AF_INET, s.c_str(), bytes.data()) == 1) {
    v6 = false;
    return true;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
    std::memcpy(bytes.data(), &a6, 16);
    // An IPv4-mapped address is the IPv4 client it carries.
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes.data(), kMapped, 12) == 0) {
      std::memmove(bytes.data(), bytes.data() + 12, 4);
      std::memset(bytes.data() + 4, 0, 12);
      v6 = false;
      return true;
    }
    v6 = true;
    return true;
  }
  return false;
}

bool PrefixMatches(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int prefix) {
  int full = prefix / 8, rest = prefix % 8;
  if (std::memcmp(a.data(), b.data(), static_cast<size_t>(full)) != 0) return false;
  if (rest == 0) return true;
  // Example: prefix 20 gives full 2 and rest 4, so two bytes are compared whole and the third
  // under mask 0xF0 (0xFF << 4 cut to eight bits).
  auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (a[static_cast<size_t>(full)] & mask) == (b[static_cast<size_t>(full)] & mask);
}

}  // namespace

core::Result<TrustedProxies> TrustedProxies::Parse(std::string_view text) {
  TrustedProxies out;
  std::string normalized(text);
  for (char& c : normalized) {
    // Commas, tabs and newlines become spaces so one split handles every separator; runs of them
    // leave empty entries, skipped below.
    if (c == ',' || c == '\t' || c == '\n') c = ' ';
  }
  for (std::string_view entry : core::Split(normalized, ' ')) {
    if (entry.empty()) continue;
    Range range;
    std::string_view address = entry;
    int prefix = -1;
    if (auto slash = entry.find('/'); slash != std::string_view::npos) {
      address = entry.substr(0, slash);
      std::string_view bits = entry.substr(slash + 1);
      if (bits.empty() || bits.size() > 3) return core::Fail("bad trusted proxy range: " + std::string(entry));
      prefix = 0;
      for (char c : bits) {
        if (c < '0' || c > '9') return core::Fail("bad trusted proxy range: " + std::string(entry));
        prefix = prefix * 10 + (c - '0');
      }
    }
    if (!ParseAddress(address, range.v6, range.bytes)) {
      return core::Fail("bad trusted proxy range: " + std::string(entry));
    }
    const int max = range.v6 ? 128 : 32;
    if (prefix > max) return core::Fail("bad trusted proxy range: " + std::string(entry));
    // A bare address (prefix -1) becomes a single-host range, /32 or /128.
    range.prefix = prefix < 0 ? max : prefix;
    out.ranges_.push_back(range);
  }
  return out;
}

bool TrustedProxies::Contains(std::string_view address) const {
  if (ranges_.empty()) return false;
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
  if (!ParseAddress(address, v6, bytes)) return false;
  for (const Range& r : ranges_) {
    if (r.v6 == v6 && PrefixMatches(r.bytes, bytes, r.prefix)) return true;
  }
  return false;
}

std::string ClientAddress(std::string_view peer, std::string_view forwarded_for, const TrustedProxies& trusted) {
  if (forwarded_for.empty() || !trusted.Contains(peer)) return std::string(peer);
  std::string client(peer);
  std::vector<std::string_view> hops = core::Split(forwarded_for, ',');
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};
    std::string_view hop = core::TrimSpace(*it);
    // An unparsable hop stops the walk, with client holding the last address taken (the peer when
    // it is the first hop).
    if (!ParseAddress(hop, v6, bytes)) break;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    client = text;
    if (!trusted.Contains(client)) break;
  }
  return client;
}

std::string ClientKey(std::string_view address) {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
  if (!ParseAddress(address, v6, bytes)) return std::string(address);
  char text[INET6_ADDRSTRLEN] = {};
  if (!v6) {
    inet_ntop(AF_INET, bytes.data(), text, sizeof text);
    return text;
  }
  // Clearing the low eight bytes keeps the /64 network: 2001:db8:1:2:a:b:c:d becomes
  // "2001:db8:1:2::/64".
  std::memset(bytes.data() + 8, 0, 8);
  inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  return std::string(text) + "/64";
}

}  // namespace vantrel::web
