/*
 * Makes the per-launch token and checks each request against the address the bridge bound.
 * Bridge::Start builds a BridgeGuard once the port is known, and each session calls Refusal before
 * routing; QueryValue supplies the token from the query when no header carries it.
 */
#include "app/bridge_guard.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "core/strings.h"
#include "core/url.h"

namespace vantrel::app {

core::Result<std::string> NewBridgeToken() {
  std::array<unsigned char, 32> bytes{};
  // RAND_bytes returns 1 only on success.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return core::Fail("no random source for the token");
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

std::string QueryValue(std::string_view query, std::string_view name) {
  for (const auto& pair : core::ParseQuery(query)) {
    // The first pair with this name wins.
    if (pair.name == name) return pair.value;
  }
  return "";
}

BridgeGuard::BridgeGuard(int port, std::string token)
    : host_(fmt::format("127.0.0.1:{}", port)), origin_("http://" + host_), token_(std::move(token)) {}

std::optional<std::string> BridgeGuard::Refusal(std::string_view host, std::optional<std::string_view> origin,
                                                std::string_view token, bool needs_token) const {
  // Exact comparison, so "localhost:PORT" is refused as well.
  if (host != host_) return "wrong host";
  if (origin && *origin != origin_) return "foreign origin";
  // Lengths are checked first because CRYPTO_memcmp compares equal lengths, and it takes the same
  // time wherever the bytes differ.
  if (needs_token &&
      (token.size() != token_.size() || CRYPTO_memcmp(token.data(), token_.data(), token_.size()) != 0)) {
    return "missing or wrong token";
  }
  return std::nullopt;
}

}  // namespace vantrel::app
