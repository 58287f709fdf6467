/*
 * Estimates the rendered width of a string by summing fixed per-character widths at 20 px, held in
 * a table built at compile time, and scaling the sum to the requested font size.
 */
#include "parser/pixel_width.h"

#include <array>
#include <cmath>

#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

constexpr double kDefaultWidth = 11.0;

// Widths at 20 px of the ASCII characters.
constexpr std::array<double, 128> MakeAsciiWidths() {
  std::array<double, 128> w{};
  // Every entry starts at the default, so ASCII characters not listed below, control characters
  // included, get 11.0.
  for (double& x : w) x = kDefaultWidth;
  auto set = [&w](const char* chars, double width) {
    for (const char* c = chars; *c; ++c) w[static_cast<unsigned char>(*c)] = width;
  };
  set("ABEKPSVXY", 13.3);
  set("CDHNRU", 14.4);
  set("FTZ", 12.2);
  set("GOQ", 15.6);
  set("I", 5.6);
  set("J", 10.0);
  set("L", 11.1);
  set("M", 16.7);
  set("W", 18.9);
  set("abdeghnopqu", 11.1);
  set("cksvxyz", 10.0);
  set("ft", 5.6);
  set("ijl", 4.4);
  set("m", 16.7);
  set("r", 6.7);
  set("w", 14.4);
  set("0123456789", 11.1);
  set(" ,.:;", 5.6);
  set("-", 6.7);
  set("|", 5.0);
  return w;
}
constexpr std::array<double, 128> kAsciiWidths = MakeAsciiWidths();

double WidthAt20(char32_t cp) {
  if (cp < 128) return kAsciiWidths[cp];
  if (cp == 0x2013 || cp == 0x2014) return 6.7;  // en dash, em dash
  return kDefaultWidth;
}

}  // namespace

int CalculatePixelWidth(std::string_view text, int font_size_px) {
  const double scale = static_cast<double>(font_size_px) / 20.0;
  double total = 0;
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.valid) {
      total = std::fma(WidthAt20(c.cp), scale, total);
    } else {
      // An invalid sequence adds the default width once for each byte it spans.
      for (uint32_t k = 0; k < c.length; ++k) total = std::fma(kDefaultWidth, scale, total);
    }
    i += c.length;
  }
  // Adding 0.5 before truncating rounds half up: "Ab" at 16 px is (13.3 + 11.1) * 0.8 = 19.52,
  // giving 20.
  return static_cast<int>(total + 0.5);
}

}  // namespace vantrel::parser
