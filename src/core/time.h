// UTC instants with nanosecond precision, their RFC 3339 text form and the
// compact duration form ("1m2.345s", "250ms", "0s").
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::core {

class Time {
 public:
  // The zero time (0001-01-01T00:00:00Z), which also means "not set".
  Time() = default;
  static Time Now();
  static Time FromUnix(int64_t seconds, int64_t nanos = 0);
  static Time FromUnixNanos(int64_t nanos) { return FromUnix(0, nanos); }

  bool IsZero() const { return sec_ == kZeroSeconds && nsec_ == 0; }
  int64_t UnixSeconds() const { return sec_; }
  int32_t Nanos() const { return nsec_; }
  int64_t UnixNanos() const { return sec_ * 1'000'000'000 + nsec_; }
  // Nanoseconds from other to this (saturating).
  int64_t Sub(const Time& other) const;
  Time Add(int64_t nanos) const;

  // "2006-01-02T15:04:05.123456789Z" with trailing fractional zeros dropped.
  std::string FormatRFC3339Nano() const;
  // "2006-01-02T15:04:05Z" (whole seconds).
  std::string FormatRFC3339() const;
  // "2006-01-02 15:04:05" (whole seconds, UTC).
  std::string FormatDateTime() const;

  auto operator<=>(const Time&) const = default;

 private:
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01 in Unix seconds
  int64_t sec_ = kZeroSeconds;
  int32_t nsec_ = 0;
};

// RFC 3339 with or without a fractional part and with "Z" or a numeric
// offset; nullopt when the text does not fit.
std::optional<Time> ParseRFC3339(std::string_view text);

// Reads a stored time text: trims white space, cuts from the first " m="
// on, and tries RFC 3339 (with and without fraction), "date time offset
// zone", "date time offset" and "date time" (UTC). Zero time if none fits.
Time ParseStoredTime(std::string_view text);

// Compact duration form of a nanosecond count: "0s", "250ms", "1.5µs",
// "1m2.345s", "2h0m0s".
std::string FormatDuration(int64_t nanos);

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

}  // namespace vantrel::core
