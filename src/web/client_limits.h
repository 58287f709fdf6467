// Admission control for the expensive routes: a token bucket per client
// address, and a gate that lets a fixed number of jobs run with a bounded
// queue behind them. Both answer at once, so a refused request gets 429
// with a Retry-After instead of holding a connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/context.h"
#include "core/error.h"

namespace vantrel::web {

// Thread safety: every method may be called from many threads at once;
// mu_ guards buckets_.
class ClientRateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Each client may start `burst` requests at once and then one every
  // `interval`. An interval of zero switches the limit off.
  ClientRateLimiter(std::chrono::milliseconds interval, int burst);

  // Takes one token of `client`'s bucket. Returns 0 when taken, else the
  // whole seconds (at least 1) until the next token.
  int TryTake(const std::string& client);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  // Drops buckets that have refilled completely, so the map stays small.
  void prune(Clock::time_point now);

  const std::chrono::milliseconds interval_;
  const double burst_;
  std::mutex mu_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_prune_;
};

// At most `running` holders at once and at most `queued` waiting for a
// turn. Thread safety: all methods may be called from many threads.
class AdmissionGate {
 public:
  AdmissionGate(int running, int queued);

  // A turn: released when the ticket is destroyed.
  class Ticket {
   public:
    Ticket() = default;
    explicit Ticket(AdmissionGate* gate) : gate_(gate) {}
    Ticket(Ticket&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept {
      if (this != &other) {
        Release();
        gate_ = other.gate_;
        other.gate_ = nullptr;
      }
      return *this;
    }
    ~Ticket() { Release(); }
    explicit operator bool() const { return gate_ != nullptr; }

   private:
    void Release();
    AdmissionGate* gate_ = nullptr;
  };

  // Waits for a turn. Refused at once (an empty ticket) when all turns are
  // taken and the queue is full, or when the context ends while waiting.
  Ticket Enter(const core::Context& ctx);

  int Running() const;
  int Waiting() const;

 private:
  void leave();

  const int max_running_;
  const int max_queued_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;  // guarded by mu_
  int waiting_ = 0;  // guarded by mu_
};

}  // namespace vantrel::web
