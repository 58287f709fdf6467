/*
 * Normalises an agency's brand record for the deliverables and screens the values it puts into
 * pages. DefaultAgencyBrand trims each field and fills blanks in field order. Links go through
 * SafeLinkURL or SafeWebhookURL first, so a refused link counts as blank. SafeCSSColor and
 * ReportDate format the remaining colour and date values.
 */
#include "export/agency_brand.h"

#include <algorithm>
#include <ctime>

#include "core/strings.h"

namespace vantrel::exports {

namespace {

std::string Trimmed(std::string_view s) { return std::string(core::TrimSpace(s)); }

// Trims the field and, when it is blank, fills in the default.
template <typename MakeDefault>
void Default(std::string& field, MakeDefault make_default) {
  // The default is built only when the field is blank, and only after earlier fields are settled.
  // A lambda reading b therefore sees the already defaulted slug, agency name or e-mail.
  field = Trimmed(field);
  if (field.empty()) field = make_default();
}

// Trims a link and empties it when the check refuses it.
void KeepSafeLink(std::string& link, bool (*safe)(std::string_view) = SafeLinkURL) {
  link = Trimmed(link);
  if (!safe(link)) link.clear();
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool SafeLinkURL(std::string_view url) {
  if (url.empty()) return false;
  for (unsigned char c : url) {
    // Control characters, DEL, spaces and backslashes are refused anywhere in the link; bytes from
    // 0x80 up pass.
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '\\') return false;
  }
  // A site path is accepted, but "//host" is not, since it names another host.
  if (url.starts_with('/')) return !url.starts_with("//");
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (core::StartsWithFoldASCII(url, scheme) && url.size() > scheme.size()) return true;
  }
  return false;
}

bool SafeWebhookURL(std::string_view url) { return SafeLinkURL(url) && !core::StartsWithFoldASCII(url, "mailto:"); }

std::string SafeCSSColor(std::string_view color, std::string_view fallback) {
  std::string_view c = core::TrimSpace(color);
  if (c.starts_with('#')) {
    std::string_view digits = c.substr(1);
    const size_t n = digits.size();
    // Only 3, 4, 6 or 8 hex digits pass, so "#12345" gets the fallback.
    if ((n == 3 || n == 4 || n == 6 || n == 8) && std::all_of(digits.begin(), digits.end(), IsHex)) {
      return std::string(c);
    }
  } else if (!c.empty() && c.size() <= 32 && std::all_of(c.begin(), c.end(), IsLetter)) {
    return std::string(c);
  }
  return std::string(fallback);
}

AgencyBrand DefaultAgencyBrand(std::string_view domain_view, AgencyBrand b) {
  const std::string domain(domain_view);
  Default(b.Slug, [] { return std::string(kDefaultAgencySlug); });
  Default(b.AgencyName, [] { return std::string(kDefaultAgencyName); });
  Default(b.ClientName, [&] { return domain; });
  Default(b.ContactEmail, [] { return std::string(kDefaultAgencyEmail); });
  KeepSafeLink(b.BookingURL);
  Default(b.BookingURL, [&] {
    return "mailto:" + b.ContactEmail + "?subject=" + domain + "%20AI%20Search%20%26%20SEO%20Remediation%20Pack";
  });
  Default(b.BookingCTAText, [&] { return "Book " + b.AgencyName + " to Implement All Fixes"; });
  Default(b.SelfServePrice, [] { return std::string(kDefaultSelfServePrice); });
  KeepSafeLink(b.CheckoutURL);
  Default(b.CheckoutURL, [&] { return "/carriers?unlock=" + b.Slug + "&domain=" + domain; });
  // The webhook has no default, so a refused one stays empty.
  KeepSafeLink(b.WebhookURL, SafeWebhookURL);
  KeepSafeLink(b.ReportURL);
  Default(b.ReportURL, [&] {
    // The domain is lower-cased with dots turned to dashes, so "A.B.C" gives the path "a-b-c".
    std::string path = core::ToLowerASCII(domain);
    std::replace(path.begin(), path.end(), '.', '-');
    return std::string(kDefaultReportHost) + "/" + path;
  });
  return b;
}

std::string ReportDate(const core::Time& at) {
  const std::time_t t = static_cast<std::time_t>(at.UnixSeconds());
  std::tm local{};
  localtime_r(&t, &local);
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_mon is 0-based and clamped into the table's range; tm_year counts from 1900.
  return std::string(kMonths[std::clamp(local.tm_mon, 0, 11)]) + " " + std::to_string(local.tm_mday) + ", " + std::to_string(local.tm_year + 1900);
}

}  // namespace vantrel::exports
