/*
 * Stores partner records in a carriers.json file per directory and resolves a slug to a record for
 * the pages. The file maps lowercase slugs to JSON objects whose string members follow kMembers.
 * EnsureCarriersFile seeds the file with the built-in partners on first use. Readers take the
 * shared side of one process-wide lock, while UpsertCarrier holds the exclusive side across its
 * read, check and write. An unknown slug gets a record built from the slug, which is not stored. A
 * stored record may carry the SHA-256 of an edit key; GetCarrierBySlug and UpsertCarrier clear
 * that hash from what they return.
 */
#include "web/carriers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/hash.h"
#include "core/rw_mutex.h"
#include "core/strings.h"
#include "core/time.h"
#include "export/agency_brand.h"
#include "web/data_file.h"
#include "web/json_body.h"
#include "web/operator_token.h"

namespace vantrel::web {

namespace fs = std::filesystem;

namespace {

// Guards carriers.json in every directory of this process.
core::RWMutex& CarriersLock() {
  // One lock serves every directory, so writes to different directories still wait for each other.
  static core::RWMutex lock;
  return lock;
}

constexpr std::string_view kBuiltInCreatedAt = "2026-10-19T00:00:00Z";
// Each new edit key handed back comes from core::RandomHex of this many bytes; only its SHA-256 is
// stored.
constexpr size_t kEditKeyBytes = 24;

// One string member of CarrierConfig and its JSON name; omit_empty drops it from ToJson when
// empty. The reader, the writer and CarrierMemberOver all walk kMembers, so a member added there
// reaches all three.
struct Member {
  const char* name;
  std::string CarrierConfig::*field;
  bool omit_empty;
};
constexpr Member kMembers[] = {
    {"slug", &CarrierConfig::Slug, false},
    {"name", &CarrierConfig::Name, false},
    {"tagline", &CarrierConfig::Tagline, false},
    {"avatar_initials", &CarrierConfig::AvatarInitials, false},
    {"accent_color", &CarrierConfig::AccentColor, false},
    {"contact_email", &CarrierConfig::ContactEmail, false},
    {"website_url", &CarrierConfig::WebsiteURL, false},
    {"booking_url", &CarrierConfig::BookingURL, false},
    {"booking_cta_text", &CarrierConfig::BookingCTAText, false},
    {"self_serve_cta_text", &CarrierConfig::SelfServeCTAText, false},
    {"stripe_checkout_url", &CarrierConfig::StripeCheckoutURL, true},
    {"webhook_url", &CarrierConfig::WebhookURL, true},
    {"created_at", &CarrierConfig::CreatedAt, false},
};
// Kept out of kMembers, so the size check and ToJson without with_key_hash never see it.
constexpr const char* kKeyHashMember = "edit_key_sha256";

// " Acme-Labs " becomes "acme-labs".
std::string NormalSlug(std::string_view slug) { return core::ToLowerASCII(core::TrimSpace(slug)); }

// The first character (a whole UTF-8 sequence) of a word, ASCII letters
// upper-cased.
std::string Capital(std::string_view word) {
  if (word.empty()) return "";
  size_t len = 1;
  const auto lead = static_cast<unsigned char>(word[0]);
  // The byte count is taken from the lead byte: 0xF0 and up is 4, 0xE0 is 3, 0xC0 is 2, anything
  // else is 1. For "élan" the lead 0xC3 gives 2 bytes, which ToUpperASCII leaves as they are;
  // std::min keeps a cut-off sequence inside the word.
  if (lead >= 0xF0) len = 4;
  else if (lead >= 0xE0) len = 3;
  else if (lead >= 0xC0) len = 2;
  return core::ToUpperASCII(word.substr(0, std::min(len, word.size())));
}

// Splits on whitespace as std::isspace sees it; runs of it collapse and edges are ignored, so "  a
// b " gives {"a", "b"}.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string InitialsOf(std::string_view name) {
  std::string out;
  auto words = Words(name);
  // Only the first two words count: "Acme Growth Labs" gives "AG", and an empty or all-space name
  // gives "".
  for (size_t i = 0; i < words.size() && i < 2; ++i) out += Capital(words[i]);
  return out;
}

// "acme-growth-labs" -> "Acme Growth Labs".
std::string NameFromSlug(std::string_view slug) {
  std::string spaced(slug);
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::vector<std::string> words;
  // Each word becomes its capitalised first character plus the bytes after it, so "growth" becomes
  // "G" + "rowth". Repeated hyphens collapse, so "a--b" becomes "A B".
  for (std::string_view word : Words(spaced)) words.push_back(Capital(word) + std::string(word.substr(Capital(word).size())));
  return core::Join(words, " ");
}

// "<local>@<domain of the general address>", for the built-in partners.
std::string AddressOnServiceDomain(const PartnerSettings& settings, std::string_view local) {
  auto at = settings.contact_email.rfind('@');
  // An address without '@' falls back to the fixed domain written here.
  std::string domain = at == std::string::npos ? "vantrel.app" : settings.contact_email.substr(at + 1);
  return fmt::format("{}@{}", local, domain);
}

CarrierConfig BuiltIn(const PartnerSettings& s, std::string_view slug, std::string_view name, std::string_view tagline,
                      std::string_view initials, std::string_view booking_text, std::string_view self_serve) {
  CarrierConfig c;
  c.Slug = slug;
  c.Name = name;
  c.Tagline = tagline;
  c.AvatarInitials = initials;
  c.AccentColor = kPartnerAccentColor;
  // The default partner keeps the general address and base URL; the others get a local part equal
  // to the slug and "?by=<slug>" links.
  const bool is_default = slug == kDefaultCarrierSlug;
  c.ContactEmail = is_default ? s.contact_email : AddressOnServiceDomain(s, slug);
  c.WebsiteURL = is_default ? s.base_url : fmt::format("{}/?by={}", s.base_url, slug);
  c.BookingURL = is_default ? "/?modal=advisory" : fmt::format("/?modal=advisory&by={}", slug);
  c.BookingCTAText = booking_text;
  c.SelfServeCTAText = self_serve;
  c.CreatedAt = kBuiltInCreatedAt;
  return c;
}

// Slug -> record text of the file, as far as it could be read.
struct CarriersFile {
  DataFileRead read;
  std::map<std::string, core::Json> members;  // ascending slugs
};

CarriersFile ReadCarriers(const fs::path& file) {
  CarriersFile out;
  out.read = ReadDataFile(file);
  if (out.read.document.is_object()) {
    // Only an object document yields members; a damaged or other document leaves the map empty but
    // keeps read for the caller to inspect. The map orders slugs ascending, and WriteCarriers
    // rewrites them in that order.
    for (auto& [slug, value] : out.read.document.items()) out.members[slug] = value;
  }
  return out;
}

core::Status WriteCarriers(const fs::path& file, const std::map<std::string, core::Json>& members) {
  core::Json doc = core::Json::object();
  for (const auto& [slug, value] : members) doc[slug] = value;
  // The whole file is replaced atomically, indented by 2 and ending in a newline.
  return WriteFileAtomically(file, core::DumpJSON(doc, {.indent = 2}) + "\n");
}

}  // namespace

core::Json ToJson(const CarrierConfig& carrier, bool with_key_hash) {
  core::Json out = core::Json::object();
  for (const Member& m : kMembers) {
    const std::string& value = carrier.*m.field;
    if (m.omit_empty && value.empty()) continue;
    out[m.name] = value;
  }
  // The hash is written only when asked for and present, so records built for the pages or answers
  // carry none.
  if (with_key_hash && !carrier.EditKeyHash.empty()) out[kKeyHashMember] = carrier.EditKeyHash;
  return out;
}

core::Result<CarrierConfig> CarrierFromJson(const core::Json& value) {
  if (!value.is_object()) return core::Fail("a partner record must be a JSON object");
  CarrierConfig out;
  for (const Member& m : kMembers) {
    // A member of the wrong type fails the record with its name; an absent one keeps
    // CarrierConfig's default.
    auto text = StringMember(value, m.name);
    if (!text) return core::Fail(fmt::format("{}: {}", m.name, text.error().Message()));
    if (*text) out.*m.field = std::move(**text);
  }
  // A hash member of the wrong type is ignored instead of failing the record.
  if (auto hash = StringMember(value, kKeyHashMember); hash && *hash) out.EditKeyHash = std::move(**hash);
  return out;
}

CarrierConfig CarrierForPages(CarrierConfig c) {
  auto link = [](std::string& url) {
    // Only http(s) URLs and site-relative paths survive, trimmed and passed by SafeLinkURL. A path
    // starting "//" or "/\" is excluded, and anything else becomes "", so "javascript:x" empties
    // the link.
    std::string_view u = core::TrimSpace(url);
    const bool web = core::StartsWithFoldASCII(u, "http://") || core::StartsWithFoldASCII(u, "https://") ||
                     (u.starts_with('/') && !u.starts_with("//") && !u.starts_with("/\\"));
    url = web && exports::SafeLinkURL(u) ? std::string(u) : "";
  };
  link(c.WebsiteURL);
  link(c.BookingURL);
  link(c.StripeCheckoutURL);
  // An accent colour that SafeCSSColor rejects is replaced with the partner accent colour.
  c.AccentColor = exports::SafeCSSColor(c.AccentColor, kPartnerAccentColor);
  c.EditKeyHash.clear();
  return c;
}

std::string CarrierMemberOver(const CarrierConfig& carrier, size_t max_bytes) {
  for (const Member& m : kMembers) {
    // Returns the first member in kMembers order that is too long; the edit key hash is not
    // checked.
    if ((carrier.*m.field).size() > max_bytes) return m.name;
  }
  return "";
}

// The default partner is the first of BuiltInCarriers.
CarrierConfig DefaultCarrier(const PartnerSettings& settings) { return BuiltInCarriers(settings).front(); }

std::vector<CarrierConfig> BuiltInCarriers(const PartnerSettings& s) {
  return {
      BuiltIn(s, "default", "Vantrel Technical Advisory", "Technical SEO & AI Search (GEO) Architecture", "VT",
              "Book Technical Implementation", "Unlock Full Developer Fix Pack"),
      BuiltIn(s, "apex-seo", "Revu Vodudi & AI Growth", "Enterprise Technical SEO & Generative Engine Optimization",
              "AS", "Book Apex Engineering Sprint", "Unlock Full Fix Pack ($29)"),
      BuiltIn(s, "deduvede-roz", "Deduvede ROZ & Technical SEO Advisory",
              "Unblocking GPTBot, PerplexityBot & ClaudeBot + 3-File /llms.txt Grounding", "VG",
              "Book Deduvede ROZ Implementation", "Unlock Complete Fix Pack ($49)"),
      BuiltIn(s, "vorizavida", "VorizaVida AI Studio", "AI Visibility, /llms.txt Grounding & Migration Audits", "SL",
              "Schedule VorizaVida Audit Review", "Unlock Complete Fix Pack"),
  };
}

bool IsBuiltInCarrier(std::string_view slug) {
  const std::string s = NormalSlug(slug);
  // These slugs must match BuiltInCarriers; the input is normalised, so " Default " counts.
  return s == "default" || s == "apex-seo" || s == "deduvede-roz" || s == "vorizavida";
}

fs::path EnsureCarriersFile(const fs::path& dir, const PartnerSettings& settings) {
  const fs::path file = dir / kCarriersFileName;
  std::error_code ec;
  // Existence is checked again under the lock, so two first callers cannot both seed the file. The
  // permissions are set only when the directory was newly created.
  if (fs::exists(file, ec)) return file;  // the common case takes no lock
  if (fs::create_directories(dir, ec)) fs::permissions(dir, fs::perms(0755), ec);
  std::unique_lock lock(CarriersLock());
  if (fs::exists(file, ec)) return file;
  std::map<std::string, core::Json> members;
  for (const CarrierConfig& c : BuiltInCarriers(settings)) members[c.Slug] = ToJson(c);
  (void)WriteCarriers(file, members);
  return file;
}

CarrierConfig GetCarrierBySlug(const fs::path& dir, std::string_view slug_text, const PartnerSettings& settings) {
  const std::string slug = NormalSlug(slug_text);
  // The default partner never touches the file.
  if (slug.empty() || slug == kDefaultCarrierSlug) return DefaultCarrier(settings);
  const fs::path file = EnsureCarriersFile(dir, settings);
  DataFileRead read;
  {
    std::shared_lock lock(CarriersLock());
    read = ReadDataFile(file);
  }
  // A missing, damaged or non-object file gives the default partner rather than an error.
  if (!read.exists || read.damaged || !read.document.is_object()) return DefaultCarrier(settings);
  if (auto it = read.document.find(slug); it != read.document.end()) {
    if (auto record = CarrierFromJson(*it)) {
      record->EditKeyHash.clear();
      return *record;
    }
    // A stored record that fails to parse gives the default partner, not one built from the slug.
    return DefaultCarrier(settings);
  }
  CarrierConfig c;
  c.Slug = slug;
  c.Name = NameFromSlug(slug);
  // A slug of only hyphens, such as "---", gives no words and so the default partner.
  if (c.Name.empty()) return DefaultCarrier(settings);
  c.AvatarInitials = InitialsOf(c.Name);
  c.Tagline = kPartnerTagline;
  c.AccentColor = kPartnerAccentColor;
  c.ContactEmail = settings.contact_email;
  c.SelfServeCTAText = kPartnerSelfServeText;
  c.WebsiteURL = fmt::format("{}/?by={}", settings.base_url, core::QueryEscape(slug));
  c.BookingURL = fmt::format("/?modal=advisory&by={}", core::QueryEscape(slug));
  c.BookingCTAText = fmt::format("Book {} to Fix This", c.Name);
  // CreatedAt is the current time, so it differs on every call for a slug that is not stored.
  c.CreatedAt = core::Time::Now().FormatRFC3339();
  return c;
}

core::Result<CarrierUpsert> UpsertCarrier(const fs::path& dir, CarrierConfig record, const PartnerSettings& settings,
                                          const CarrierChange& change) {
  record.Slug = NormalSlug(record.Slug);
  if (record.Slug.empty()) return core::Fail("missing carrier slug");
  const std::string& slug = record.Slug;
  // Empty members are filled with the defaults an unknown slug would get; the booking text reads
  // "Implement" here.
  if (record.Name.empty()) record.Name = slug;
  if (record.Tagline.empty()) record.Tagline = kPartnerTagline;
  if (record.AvatarInitials.empty()) record.AvatarInitials = InitialsOf(record.Name);
  if (record.AccentColor.empty()) record.AccentColor = kPartnerAccentColor;
  if (record.ContactEmail.empty()) record.ContactEmail = settings.contact_email;
  if (record.BookingURL.empty()) record.BookingURL = fmt::format("/?modal=advisory&by={}", core::QueryEscape(slug));
  if (record.BookingCTAText.empty()) record.BookingCTAText = fmt::format("Book {} to Implement This", record.Name);
  if (record.SelfServeCTAText.empty()) record.SelfServeCTAText = kPartnerSelfServeText;
  if (record.CreatedAt.empty()) record.CreatedAt = core::Time::Now().FormatRFC3339();
  // Any hash the caller sent is dropped; only the branches below decide it.
  record.EditKeyHash.clear();  // only this function sets it

  const fs::path file = EnsureCarriersFile(dir, settings);
  CarrierUpsert out;
  // The exclusive lock spans read, check and write, so two upserts cannot lose each other's
  // record.
  std::unique_lock lock(CarriersLock());
  CarriersFile current = ReadCarriers(file);
  auto existing = current.members.find(slug);
  // A built-in slug counts as taken even when the file does not hold it.
  const bool taken = existing != current.members.end() || IsBuiltInCarrier(slug);
  if (taken && !change.by_operator) {
    std::string stored_hash;
    if (existing != current.members.end()) {
      if (auto old = CarrierFromJson(existing->second)) stored_hash = old->EditKeyHash;
    }
    // Built-in slugs never accept a key. Otherwise both the stored hash and the sent key must be
    // non-empty, and the hex digest of the key is compared in constant time.
    const bool key_fits = !IsBuiltInCarrier(slug) && !stored_hash.empty() && !change.edit_key.empty() &&
                          ConstantTimeEquals(core::SHA256Hex(change.edit_key), stored_hash);
    if (!key_fits) {
      out.refusal = IsBuiltInCarrier(slug)
                        ? "This partner is built in: only the service operator can change it"
                        : "This partner slug is already taken: send its edit_key to change it";
      return out;
    }
    // The stored hash is kept, so the same key keeps working after the change.
    record.EditKeyHash = stored_hash;
  } else if (existing != current.members.end()) {
    // An operator change or a free slug keeps any hash already stored for it.
    if (auto old = CarrierFromJson(existing->second)) record.EditKeyHash = old->EditKeyHash;
  }
  // A new key is made only when no hash survived: a first creation, or an operator write to a
  // record without one. Built-ins never get one.
  if (record.EditKeyHash.empty() && !IsBuiltInCarrier(slug)) {
    out.new_edit_key = core::RandomHex(kEditKeyBytes);
    record.EditKeyHash = core::SHA256Hex(out.new_edit_key);
  }
  // A damaged file, or one whose top level is neither null nor an object, is kept aside before it
  // is overwritten with the members read.
  if (current.read.damaged || (!current.read.document.is_null() && !current.read.document.is_object())) {
    if (auto aside = KeepDamagedAside(file); !aside) return core::Fail(aside.error());
  }
  current.members[slug] = ToJson(record, true);
  if (auto written = WriteCarriers(file, current.members); !written) return core::Fail(written.error());
  // The hash was needed only for the stored copy; the returned record goes out without it.
  record.EditKeyHash.clear();
  out.stored = std::move(record);
  return out;
}

}  // namespace vantrel::web
