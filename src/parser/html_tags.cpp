/*
 * Maps an already lower-cased tag name to its TagId through a hash table built at compile time
 * from kTags. A name's key packs its first eight bytes and its length, Index turns the key into
 * one of 256 slots, and a taken slot sends the name on to the next one. LookupTag follows the same
 * probe until it meets the key or an empty slot, giving kOther for any unlisted name.
 */
#include "parser/html_tags.h"

#include <array>
#include <bit>
#include <cstring>

namespace vantrel::parser {
namespace {

struct TagName {
  std::string_view name;
  TagId id;
};

constexpr TagName kTags[] = {
    {"a", TagId::kA},           {"aside", TagId::kAside},       {"b", TagId::kB},
    {"big", TagId::kBig},       {"blockquote", TagId::kBlockquote}, {"body", TagId::kBody},
    {"br", TagId::kBr},         {"center", TagId::kCenter},     {"code", TagId::kCode},
    {"dd", TagId::kDd},         {"div", TagId::kDiv},           {"dl", TagId::kDl},
    {"dt", TagId::kDt},         {"em", TagId::kEm},             {"embed", TagId::kEmbed},
    {"font", TagId::kFont},     {"footer", TagId::kFooter},     {"h1", TagId::kH1},
    {"h2", TagId::kH2},         {"h3", TagId::kH3},             {"h4", TagId::kH4},
    {"h5", TagId::kH5},         {"h6", TagId::kH6},             {"head", TagId::kHead},
    {"header", TagId::kHeader}, {"hr", TagId::kHr},             {"html", TagId::kHtml},
    {"i", TagId::kI},           {"iframe", TagId::kIframe},     {"img", TagId::kImg},
    {"li", TagId::kLi},         {"link", TagId::kLink},         {"listing", TagId::kListing},
    {"main", TagId::kMain},     {"math", TagId::kMath},         {"menu", TagId::kMenu},
    {"meta", TagId::kMeta},     {"nav", TagId::kNav},           {"nobr", TagId::kNobr},
    {"noembed", TagId::kNoembed}, {"noframes", TagId::kNoframes}, {"noscript", TagId::kNoscript},
    {"ol", TagId::kOl},         {"p", TagId::kP},               {"plaintext", TagId::kPlaintext},
    {"pre", TagId::kPre},       {"ruby", TagId::kRuby},         {"s", TagId::kS},
    {"script", TagId::kScript}, {"small", TagId::kSmall},       {"span", TagId::kSpan},
    {"strike", TagId::kStrike}, {"strong", TagId::kStrong},     {"style", TagId::kStyle},
    {"sub", TagId::kSub},       {"sup", TagId::kSup},           {"svg", TagId::kSvg},
    {"table", TagId::kTable},   {"textarea", TagId::kTextarea}, {"title", TagId::kTitle},
    {"tt", TagId::kTt},         {"u", TagId::kU},               {"ul", TagId::kUl},
    {"var", TagId::kVar},       {"xmp", TagId::kXmp},
};

static_assert(std::endian::native == std::endian::little, "TagTable::Key packs bytes little-endian");

// Open-addressing table keyed by the name's first eight bytes and length
// (every name is unique in its first eight bytes and length).
struct TagTable {
  static constexpr size_t kSize = 256;
  struct Slot {
    uint64_t key = 0;
    std::string_view name;
    TagId id = TagId::kOther;
  };
  std::array<Slot, kSize> slots{};

  // Example: "div" puts its three bytes in the key's low three bytes, and the length is XORed in
  // from bit 59, so names sharing their first bytes but differing in length get different keys.
  static constexpr uint64_t Key(std::string_view name) {
    uint64_t key = 0;
    const size_t n = name.size() < 8 ? name.size() : 8;
    if consteval {
      for (size_t i = 0; i < n; ++i) key |= static_cast<uint64_t>(static_cast<uint8_t>(name[i])) << (8 * i);
    } else {
      std::memcpy(&key, name.data(), n);  // little-endian, like the loop above
    }
    return key ^ (static_cast<uint64_t>(name.size()) << 59);
  }
  // Keeps the top eight bits of the 64-bit product, so the index is always 0 to 255.
  static constexpr size_t Index(uint64_t key) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 56);
  }

  // kOther marks a free slot, and kTags has far fewer entries than there are slots, so every probe
  // finds one.
  constexpr TagTable() {
    for (const TagName& t : kTags) {
      size_t i = Index(Key(t.name));
      while (slots[i].id != TagId::kOther) i = (i + 1) % kSize;
      slots[i] = {Key(t.name), t.name, t.id};
    }
  }
};

constexpr TagTable kTagTable;

}  // namespace

TagId LookupTag(std::string_view lower_name) {
  // No listed name is longer than ten bytes, so empty and longer names are turned away before
  // hashing.
  if (lower_name.empty() || lower_name.size() > 10) return TagId::kOther;
  const uint64_t key = TagTable::Key(lower_name);
  for (size_t i = TagTable::Index(key);; i = (i + 1) % TagTable::kSize) {
    const TagTable::Slot& slot = kTagTable.slots[i];
    if (slot.id == TagId::kOther) return TagId::kOther;
    // Up to eight bytes, the key holds the whole name and its length, so equal keys mean equal
    // names.
    if (slot.key == key) {
      // Names longer than eight bytes must also match in their tail.
      return lower_name.size() <= 8 || slot.name == lower_name ? slot.id : TagId::kOther;
    }
  }
}

}  // namespace vantrel::parser
