// Partners ("carriers" in routes and files): the co-branding profiles
// agencies keep under a slug in carriers.json of the downloads directory,
// the four built-in ones, the lookup with its fallbacks and the upsert
// with its edit keys.
//
// A stranger may create a partner; the creation answer carries a one-time
// edit key and the file keeps only the key's SHA-256. Replacing a stored
// partner needs that key or the operator; the built-in partners need the
// operator.
//
// Thread safety: every function may be called from many threads at once.
// One process-wide reader-writer lock guards carriers.json: shared for
// lookups, exclusive for its creation and for upserts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace vantrel::web {

inline constexpr std::string_view kCarriersFileName = "carriers.json";
inline constexpr std::string_view kDefaultCarrierSlug = "default";
inline constexpr std::string_view kPartnerTagline = "Technical SEO & AI Search Advisory Partner";
inline constexpr std::string_view kPartnerAccentColor = "#0071e3";
inline constexpr std::string_view kPartnerSelfServeText = "Unlock Full Developer Fix Pack";

struct CarrierConfig {
  std::string Slug;
  std::string Name;
  std::string Tagline;
  std::string AvatarInitials;
  std::string AccentColor;
  std::string ContactEmail;
  std::string WebsiteURL;
  std::string BookingURL;
  std::string BookingCTAText;
  std::string SelfServeCTAText;
  std::string StripeCheckoutURL;  // omitted from JSON when empty
  std::string WebhookURL;         // omitted from JSON when empty
  std::string CreatedAt;          // RFC 3339, whole seconds
  // SHA-256 (hex) of the partner's edit key; kept in the file only, never
  // in an answer or a page.
  std::string EditKeyHash;
};

// What the built-in and ad-hoc partners name: the service's public base
// URL (no trailing "/") and its general contact address.
struct PartnerSettings {
  std::string base_url;
  std::string contact_email;
};

// The record's JSON in member order; `with_key_hash` adds the edit key's
// hash (the file's form only).
core::Json ToJson(const CarrierConfig& carrier, bool with_key_hash = false);
// A record from a request body or a file value: members matched without
// regard to case, unknown ones ignored, absent ones empty. Fails when the
// value is not an object or a member is not a text.
core::Result<CarrierConfig> CarrierFromJson(const core::Json& value);

// The JSON name of the first text member longer than `max_bytes`, or ""
// when every one fits.
std::string CarrierMemberOver(const CarrierConfig& carrier, size_t max_bytes);

// The record as pages may show it: website, booking and checkout links
// kept only when they are http(s) or site-relative (else empty), the
// accent colour only when it is a CSS colour (else the default accent),
// no edit key hash. Texts still need HTML escaping where they are used.
CarrierConfig CarrierForPages(CarrierConfig carrier);

// The built-in "default" partner, the fallback of every lookup.
CarrierConfig DefaultCarrier(const PartnerSettings& settings);
// The four built-in partners ("default", "apex-seo", "deduvede-roz",
// "vorizavida").
std::vector<CarrierConfig> BuiltInCarriers(const PartnerSettings& settings);
bool IsBuiltInCarrier(std::string_view slug);

// The partners file's path; creates the directory (0755) and, when the
// file is missing, writes the built-in partners into it.
std::filesystem::path EnsureCarriersFile(const std::filesystem::path& dir, const PartnerSettings& settings);

// Never fails: an empty slug or "default" gives the default partner
// without touching the file; a stored slug its record; an unknown one an
// unsaved partner named after its words; an unreadable or damaged file the
// default partner.
CarrierConfig GetCarrierBySlug(const std::filesystem::path& dir, std::string_view slug,
                               const PartnerSettings& settings);

// Who asks for an upsert.
struct CarrierChange {
  std::string edit_key;       // as sent; empty when none
  bool by_operator = false;   // the request carried the operator token
};

struct CarrierUpsert {
  CarrierConfig stored;
  // Set when this upsert created the slug: the key to show once. Never stored.
  std::string new_edit_key;
  // Set when the caller may not replace the slug; nothing was written.
  std::string refusal;
};

// Fills the blank fields, then (under the exclusive lock) checks that the
// caller may write the slug, puts the record under it and rewrites the
// file. A file that did not decode is kept aside first and rewritten with
// what could be decoded plus the record. Errors: "missing carrier slug";
// the write's error (nothing was changed on disk).
core::Result<CarrierUpsert> UpsertCarrier(const std::filesystem::path& dir, CarrierConfig record,
                                          const PartnerSettings& settings, const CarrierChange& change);

}  // namespace vantrel::web
