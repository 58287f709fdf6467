// Admission control for the expensive routes: a token bucket per client,
// and a gate that lets a fixed number of jobs run with a bounded queue
// behind them. Both refuse at once, so a refused request gets 429 with a
// Retry-After instead of holding a connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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
  // Takes `count` tokens at once, or none: for a request that asks for
  // several costly things together. Same answer as TryTake (the wait is
  // for the tokens missing); a count above the burst waits for a full
  // bucket and is still refused then.
  int TryTake(const std::string& client, int count);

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

// Turns for expensive work: at most `running` held at once and at most
// `queued` waiting, counted per key (a gate of one queue uses one key for
// everyone; the server keys its per-client caps by client). A waiter is a
// callback, not a blocked thread, so requests queue here without holding a
// pool thread. Thread safety: every method may be called from any thread;
// mu_ guards slots_ and waiter_keys_; callbacks never run under it.
class AdmissionGate {
 public:
  AdmissionGate(int running, int queued);
  AdmissionGate(const AdmissionGate&) = delete;
  AdmissionGate& operator=(const AdmissionGate&) = delete;

  // A turn: given back when the ticket is destroyed (which may hand it to
  // the next waiter on the destroying thread).
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept : gate_(other.gate_), key_(std::move(other.key_)) { other.gate_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept {
      if (this != &other) {
        Release();
        gate_ = other.gate_;
        key_ = std::move(other.key_);
        other.gate_ = nullptr;
      }
      return *this;
    }
    ~Ticket() { Release(); }
    explicit operator bool() const { return gate_ != nullptr; }
    void Release();

   private:
    friend class AdmissionGate;
    Ticket(AdmissionGate* gate, std::string key) : gate_(gate), key_(std::move(key)) {}
    AdmissionGate* gate_ = nullptr;
    std::string key_;
  };

  enum class Refusal {
    kBusy,       // every turn taken and the queue full
    kClosed,     // the gate was closed (the service is stopping)
    kWithdrawn,  // the waiter was withdrawn (its client left)
  };
  using Granted = std::function<void(Ticket)>;
  using Refused = std::function<void(Refusal)>;

  // Asks for a turn under `key`. Either callback runs exactly once: at once
  // on this thread when a turn is free, the queue is full or the gate is
  // closed; otherwise later, on the thread that frees a turn, closes the
  // gate or withdraws the waiter. Callbacks must be quick (hand the work
  // on). Returns an id for Withdraw while the request waits, else 0.
  uint64_t Enter(std::string_view key, Granted granted, Refused refused);
  uint64_t Enter(Granted granted, Refused refused) { return Enter("", std::move(granted), std::move(refused)); }

  // Drops a waiting request (its `refused` gets kWithdrawn); no effect once
  // it was answered.
  void Withdraw(uint64_t id);

  // Refuses every waiter and every later request with kClosed; turns held
  // stay valid until released.
  void Close();

  int Running(std::string_view key = "") const;
  int Waiting(std::string_view key = "") const;

 private:
  struct Waiter {
    uint64_t id;
    Granted granted;
    Refused refused;
  };
  struct Slot {
    int running = 0;
    std::deque<Waiter> waiting;
  };
  void leave(const std::string& key);

  const int max_running_;
  const int max_queued_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Slot> slots_;              // guarded by mu_; idle keys are erased
  std::unordered_map<uint64_t, std::string> waiter_keys_;   // guarded by mu_
  uint64_t next_id_ = 1;                                     // guarded by mu_
  bool closed_ = false;                                      // guarded by mu_
};

}  // namespace vantrel::web
