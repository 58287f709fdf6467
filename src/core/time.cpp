/*
 * Converts between Unix instants, held as whole seconds plus a nanosecond part, and proleptic
 * Gregorian civil dates, and formats and parses their text forms. DaysFromCivil and CivilFromDays
 * do the date arithmetic. ToCivil splits seconds into a day number and a time of day for the three
 * formatters, while the parsers read fields with a Cursor and turn them back into seconds through
 * DaysFromCivil. FromUnix normalises the nanosecond part of every Time it builds into
 * 0..999999999. ParseStoredTime tries a fixed list of layouts in order and yields the zero time
 * when none fits, and FormatDuration renders nanosecond counts in h/m/s form.
 */
#include "core/time.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>

namespace vantrel::core {

// Years are counted from March so that the leap day is the last day of its year, and era is the
// 400-year cycle of 146097 days, rounded down for negative years. Trace for 1970-01-01: y becomes
// 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 = 719468, so the result is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days from 1 March to the date: for March the month term is (0 + 2) / 5 = 0, and for January
  // (10) it is 1532 / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Runs DaysFromCivil backwards: for z = 0 the shift gives 719468, era 4, doe 135080, yoe 369, doy
// 306 and mp 10, which yields day 1, month 1 and year 369 + 1600 + 1 = 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The subtractions and addition remove the extra leap days inside the cycle, so plain division
  // by 365 gives the year of the era, 0..399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp 10 and 11 are January and February of the next civil year,
  // which the +1 in y accounts for.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

Time Time::Now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return FromUnixNanos(ns);
}

// Keeps nsec_ in 0..999999999 for any input: FromUnix(5, -1) gives 4 s and 999999999 ns, and
// FromUnix(0, 1500000000) gives 1 s and 500000000 ns.
Time Time::FromUnix(int64_t seconds, int64_t nanos) {
  Time t;
  seconds += nanos / 1'000'000'000;
  nanos %= 1'000'000'000;
  // C++ remainder keeps the sign of the dividend, so a negative remainder borrows one second.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  t.sec_ = seconds;
  t.nsec_ = static_cast<int32_t>(nanos);
  return t;
}

int64_t Time::Sub(const Time& other) const {
  // The product is taken in 128 bits so it cannot wrap; results outside the int64 range clamp to
  // its limits.
  __int128 d = static_cast<__int128>(sec_ - other.sec_) * 1'000'000'000 + (nsec_ - other.nsec_);
  if (d > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (d < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Adding to nsec_ and passing the sum to FromUnix lets any carry past one second move into the
// seconds.
Time Time::Add(int64_t nanos) const { return FromUnix(sec_, static_cast<int64_t>(nsec_) + nanos); }

namespace {

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// Floor division, so instants before 1970 land on the previous day: sec = -1 gives days -1 and rem
// 86399, that is 1969-12-31 23:59:59.
Civil ToCivil(int64_t sec) {
  int64_t days = sec / 86400;
  int64_t rem = sec % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  Civil c{};
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<unsigned>(rem / 3600);
  c.minute = static_cast<unsigned>(rem % 3600 / 60);
  c.second = static_cast<unsigned>(rem % 60);
  return c;
}

}  // namespace

std::string Time::FormatRFC3339Nano() const {
  Civil c = ToCivil(sec_);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day, c.hour,
                                c.minute, c.second);
  // The fraction is written only when non-zero and without trailing zeros: nsec_ 500000000 prints
  // "500000000", trimmed to ".5".
  if (nsec_ != 0) {
    std::string frac = fmt::format("{:09d}", nsec_);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  out += 'Z';
  return out;
}

std::string Time::FormatRFC3339() const {
  Civil c = ToCivil(sec_);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", c.year, c.month, c.day, c.hour, c.minute,
                     c.second);
}

// Same fields as FormatRFC3339 but with a space separator and no zone marker; the nanosecond part
// is dropped, not rounded.
std::string Time::FormatDateTime() const {
  Civil c = ToCivil(sec_);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second);
}

namespace {

// A small cursor over the text for the fixed layouts.
struct Cursor {
  std::string_view s;
  size_t i = 0;
  // Reads exactly n digits. On failure i is left unchanged, as in Lit, which ParseRFC3339Form
  // relies on when it tries 'Z' and then 'z' at the same position.
  bool Digits(int n, int64_t& out) {
    if (i + n > s.size()) return false;
    int64_t v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    i += n;
    return true;
  }
  bool Lit(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return i == s.size(); }
};

// date, separator, time; returns Unix seconds of the wall clock as UTC.
bool ReadDateTime(Cursor& c, char sep, int64_t& secs, int64_t& nanos, bool allow_fraction) {
  int64_t y, mo, d, h, mi, se;
  if (!c.Digits(4, y) || !c.Lit('-') || !c.Digits(2, mo) || !c.Lit('-') || !c.Digits(2, d)) return false;
  if (!(c.Lit(sep) || (sep == 'T' && c.Lit('t')))) return false;
  if (!c.Digits(2, h) || !c.Lit(':') || !c.Digits(2, mi) || !c.Lit(':') || !c.Digits(2, se)) return false;
  // Only field ranges are checked here; the day is checked against its month below. The year has
  // four digits, 0000..9999.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
  // February is listed with 29 days so the table serves leap years; the leap test then rejects 29
  // February in other years, e.g. 1900.
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
  nanos = 0;
  // Accepts '.' or ',' as the mark. Digits past the ninth are consumed but ignored, and fewer than
  // nine are scaled up: ".5" gives v 5, then 500000000.
  if (allow_fraction && c.i < c.s.size() && (c.s[c.i] == '.' || c.s[c.i] == ',')) {
    ++c.i;
    int digits = 0;
    int64_t v = 0;
    while (c.i < c.s.size() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
      if (digits < 9) {
        v = v * 10 + (c.s[c.i] - '0');
        ++digits;
      }
      ++c.i;
    }
    if (digits == 0) return false;
    for (int k = digits; k < 9; ++k) v *= 10;
    nanos = v;
  }
  // The offset is not applied yet: secs is the wall clock read as UTC.
  secs = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

// "+hh:mm" / "-hh:mm" (colon) or "+hhmm" (no colon); offset in seconds.
bool ReadOffset(Cursor& c, bool colon, int64_t& offset) {
  if (c.i >= c.s.size()) return false;
  char sign = c.s[c.i];
  if (sign != '+' && sign != '-') return false;
  ++c.i;
  int64_t h, m;
  if (!c.Digits(2, h)) return false;
  if (colon && !c.Lit(':')) return false;
  if (!c.Digits(2, m)) return false;
  if (h > 23 || m > 59) return false;
  // "+05:30" gives 19800 and "-0800" gives -28800; the sign covers hours and minutes together.
  offset = (h * 3600 + m * 60) * (sign == '-' ? -1 : 1);
  return true;
}

std::optional<Time> ParseRFC3339Form(std::string_view text, bool with_fraction) {
  Cursor c{text};
  int64_t secs, nanos;
  if (!ReadDateTime(c, 'T', secs, nanos, with_fraction)) return std::nullopt;
  int64_t offset = 0;
  if (!(c.Lit('Z') || c.Lit('z'))) {
    if (!ReadOffset(c, true, offset)) return std::nullopt;
  }
  if (!c.AtEnd()) return std::nullopt;
  // Subtracting the offset turns local wall time into UTC: 10:00:00+02:00 becomes 08:00:00Z.
  return Time::FromUnix(secs - offset, nanos);
}

std::optional<Time> ParseSpaced(std::string_view text, bool with_offset, bool with_zone) {
  Cursor c{text};
  int64_t secs, nanos;
  if (!ReadDateTime(c, ' ', secs, nanos, with_offset)) return std::nullopt;
  int64_t offset = 0;
  if (with_offset) {
    if (!c.Lit(' ') || !ReadOffset(c, false, offset)) return std::nullopt;
    if (with_zone) {
      if (!c.Lit(' ')) return std::nullopt;
      // The zone name is consumed and only checked for allowed characters; the result comes from
      // the numeric offset alone.
      size_t start = c.i;
      while (c.i < c.s.size()) {
        char ch = c.s[c.i];
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' ||
                  ch == '-' || ch == '_';
        if (!ok) break;
        ++c.i;
      }
      if (c.i == start) return std::nullopt;
    }
  }
  if (!c.AtEnd()) return std::nullopt;
  return Time::FromUnix(secs - offset, nanos);
}

std::string_view TrimWhite(std::string_view s) {
  auto ws = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Time> ParseRFC3339(std::string_view text) {
  if (auto t = ParseRFC3339Form(text, true)) return t;
  return std::nullopt;
}

Time ParseStoredTime(std::string_view text) {
  text = TrimWhite(text);
  if (auto pos = text.find(" m="); pos != std::string_view::npos) text = text.substr(0, pos);
  if (text.empty()) return Time();
  // The form with a fraction is tried only when the text has a mark for one to read.
  if (text.find_first_of(".,") != std::string_view::npos) {
    if (auto t = ParseRFC3339Form(text, true)) return *t;
  }
  if (auto t = ParseRFC3339Form(text, false)) return *t;
  // Spaced layouts are tried from most to least specific; a text that fits none, or fits only
  // partly, yields the zero time.
  if (auto t = ParseSpaced(text, true, true)) return *t;
  if (auto t = ParseSpaced(text, true, false)) return *t;
  if (auto t = ParseSpaced(text, false, false)) return *t;
  return Time();
}

namespace {

// Writes v / 10^prec's fractional digits (trailing zeros dropped, no point
// when the fraction is zero) in front of out; returns v / 10^prec.
uint64_t FracPart(std::string& out, uint64_t v, int prec) {
  std::string digits;
  bool print = false;
  // Digits come from the low end, and print turns on at the first non-zero one, so trailing
  // fraction zeros are never emitted. For v 1500 and prec 3 the digits 0, 0, 5 give ".5" and the
  // return value 1.
  for (int i = 0; i < prec; ++i) {
    unsigned digit = v % 10;
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

}  // namespace

std::string FormatDuration(int64_t nanos) {
  if (nanos == 0) return "0s";
  bool neg = nanos < 0;
  // The magnitude is computed as -(nanos + 1) + 1 so that negating the int64 minimum does not
  // overflow.
  uint64_t u = neg ? static_cast<uint64_t>(-(nanos + 1)) + 1 : static_cast<uint64_t>(nanos);
  std::string out;
  if (u < 1'000'000'000ULL) {
    if (u < 1000) {
      out = std::to_string(u) + "ns";
    } else if (u < 1'000'000ULL) {
      out = "µs";
      uint64_t whole = FracPart(out, u, 3);
      out.insert(0, std::to_string(whole));
    } else {
      out = "ms";
      uint64_t whole = FracPart(out, u, 6);
      out.insert(0, std::to_string(whole));
    }
  } else {
    // 62345000000 gives ".345" and 62 whole seconds, written "2.345s", then 1 minute makes
    // "1m2.345s". Lower units stay once a higher one is present: 7200000000000 gives "2h0m0s".
    out = "s";
    u = FracPart(out, u, 9);
    out.insert(0, std::to_string(u % 60));
    u /= 60;
    if (u > 0) {
      out.insert(0, std::to_string(u % 60) + "m");
      u /= 60;
      if (u > 0) out.insert(0, std::to_string(u) + "h");
    }
  }
  if (neg) out.insert(0, "-");
  return out;
}

}  // namespace vantrel::core
