// The locks on the loopback bridge, apart from the server so they are
// tested on their own: a random token per launch, the Host header of the
// address the bridge listens on (a name that merely resolves to 127.0.0.1,
// as in DNS rebinding, is refused) and, when the browser names one, the
// bridge's own Origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::app {

// 32 random bytes from the system's generator, as 64 hex digits; fails
// only when the generator has no entropy to give.
core::Result<std::string> NewBridgeToken();

// The value of `name` in a raw query ("a=1&token=x"); "" when absent.
std::string QueryValue(std::string_view query, std::string_view name);

class BridgeGuard {
 public:
  BridgeGuard(int port, std::string token);

  // "127.0.0.1:PORT" and "http://127.0.0.1:PORT".
  const std::string& Host() const { return host_; }
  const std::string& Origin() const { return origin_; }
  const std::string& Token() const { return token_; }

  // Why a request must be refused, or nothing when it may pass. `origin`
  // is absent when the request has no Origin header. `needs_token` is false
  // only for the front-end files, which hold no data and must load before
  // the page can read the token from its address.
  std::optional<std::string> Refusal(std::string_view host, std::optional<std::string_view> origin,
                                     std::string_view token, bool needs_token) const;

 private:
  std::string host_;
  std::string origin_;
  std::string token_;
};

}  // namespace vantrel::app
