// The agency's brand record that white-labels the deliverables (teardown,
// outreach playbook, competitor showdown, lead-capture page), its
// defaults, and the checks that keep a brand's links and colours from
// carrying script into a page.
#pragma once

#include <string>
#include <string_view>

#include "core/time.h"

namespace vantrel::exports {

struct AgencyBrand {
  std::string Slug;            // partner identifier used in links
  std::string AgencyName;      // agency display name
  std::string ClientName;      // prospect's display name
  std::string ContactEmail;    // agency contact address
  std::string BookingURL;      // where the prospect books the agency
  std::string BookingCTAText;  // booking button text
  std::string SelfServePrice;  // price label of the self-serve pack
  std::string CheckoutURL;     // self-serve purchase link
  std::string WebhookURL;      // lead webhook target
  std::string ReportURL;       // where the agency hosts the teardown
};

inline constexpr std::string_view kDefaultAgencySlug = "deduvede-roz";
inline constexpr std::string_view kDefaultAgencyName = "AI Search & Technical SEO Advisory";
// Placeholder contact address for brands and graders that name none.
inline constexpr std::string_view kDefaultAgencyEmail = "audits@example.com";
inline constexpr std::string_view kDefaultSelfServePrice = "$49/mo";
// Placeholder host of the hosted teardown when a brand names no report link.
inline constexpr std::string_view kDefaultReportHost = "https://reports.example.com";

// The record with every blank field (after trimming white space) set to its
// default, in field order, so later defaults use the defaulted slug, agency
// name and e-mail. Booking, checkout and report links that SafeLinkURL
// refuses count as blank and get their defaults; a webhook that
// SafeWebhookURL refuses becomes empty. Other fields are trimmed and otherwise kept as given.
AgencyBrand DefaultAgencyBrand(std::string_view domain, AgencyBrand brand);

// Whether a link may stand in an href: http(s) and mailto URLs and
// site-relative paths ("/..." but not "//..."). Anything else (javascript:,
// data:, protocol-relative, control characters) is refused.
bool SafeLinkURL(std::string_view url);

// Whether a lead webhook may be posted to from a page: http(s) URLs and
// site-relative paths, as SafeLinkURL accepts them.
bool SafeWebhookURL(std::string_view url);

// The colour when it is a CSS colour a brand may set (#rgb, #rgba, #rrggbb,
// #rrggbbaa or a plain colour name of letters only), else `fallback`.
std::string SafeCSSColor(std::string_view color, std::string_view fallback);

// The date line of the deliverables in local time: "Mar 1, 2026".
std::string ReportDate(const core::Time& at);

}  // namespace vantrel::exports
