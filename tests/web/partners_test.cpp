// The partners and leads files below the routes: damaged files give up what
// still decodes and are kept aside, writes replace files whole, the
// operator token is read and compared safely, and concurrent captures
// keep every lead.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/hash.h"
#include "support/fixture_server.h"
#include "web/carriers.h"
#include "web/data_file.h"
#include "web/leads.h"
#include "web/operator_token.h"

namespace vantrel::web {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the bytes compare exactly, with no newline translation, including the
// trailing "\n" that the atomic writes put in.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream truncates the file, writes the text and closes at the end of the statement,
// so a read that follows sees the whole text.
void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Sorted so the comparisons do not depend on directory iteration order; the tests use it to prove
// that no temporary or extra file is left behind.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The second field is the contact address that a newly upserted carrier falls back to when none is
// given.
const PartnerSettings kSettings{"https://seo.example.com", "hello@seo.example.com"};

TEST(DataFileTest, DamagedDocumentsGiveUpTheElementsThatDecode) {
  struct Case {
    const char* text;
    bool damaged;
    const char* salvaged;  // compact JSON of what is kept
  };
  // The first document is whole even though a string in it holds ",]}", so bracket characters
  // inside strings never count as structure. Truncated arrays keep the elements that ended before
  // the cut. A garbage element is skipped and the complete elements after it are kept. Objects
  // keep their complete members. Text that is not JSON at all is damaged and yields null.
  // Whitespace alone is null but not damaged.
  const Case cases[] = {
      {R"([{"a":1},{"b":"x,]}"}])", false, R"([{"a":1},{"b":"x,]}"}])"},
      {R"([{"a":1},{"b":"cut)", true, R"([{"a":1}])"},
      {R"([{"a":[1,2]}, garbage, {"c":"\"q\""}, {"d")", true, R"([{"a":[1,2]},{"c":"\"q\""}])"},
      {R"({"one":{"n":1},"two":{"n":)", true, R"({"one":{"n":1}})"},
      {"not json at all", true, "null"},
      {"   \n", false, "null"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    Put(dir.File("f.json"), c.text);
    DataFileRead read = ReadDataFile(dir.File("f.json"));
    // Every existing file reports that it exists, however unreadable it is; only the missing file
    // below reports false.
    EXPECT_TRUE(read.exists) << c.text;
    EXPECT_EQ(read.damaged, c.damaged) << c.text;
    EXPECT_EQ(core::DumpJSON(read.document), c.salvaged) << c.text;
  }
  EXPECT_FALSE(ReadDataFile(dir.File("missing.json")).exists);
}

TEST(DataFileTest, WritesReplaceTheFileWholeAndDamagedOnesAreKeptAside) {
  testing::TempDir dir;
  const fs::path file = dir.File("leads.json");
  ASSERT_TRUE(WriteFileAtomically(file, "[1]\n"));
  ASSERT_TRUE(WriteFileAtomically(file, "[1,2]\n"));
  EXPECT_EQ(Slurp(file), "[1,2]\n");
  // After masking to the permission bits, the replacement file has mode 0644.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"leads.json"}) << "no temporary file is left";

  // When the parent directory is missing, the write fails with a falsy result and leaves nothing
  // in the test directory.
  auto failed = WriteFileAtomically(dir.File("no-such-dir/leads.json"), "[]");
  EXPECT_FALSE(failed);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"leads.json"});

  Put(file, "[{\"id\":");
  // Both copies hold the damaged bytes, so the first call must leave the original in place for the
  // second one to copy.
  auto first = KeepDamagedAside(file);
  auto second = KeepDamagedAside(file);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second) << "a second copy never overwrites the first";
  EXPECT_TRUE(first->filename().string().starts_with("leads.json.damaged-"));
  EXPECT_EQ(Slurp(*first), "[{\"id\":");
  EXPECT_EQ(Slurp(*second), "[{\"id\":");
}

TEST(OperatorTokenTest, ReadFromTheEnvironmentOrAFileAndComparedWhole) {
  testing::TempDir dir;
  Put(dir.File("token"), "  file-token-0123456789abcdef \nsecond line\n");
  Put(dir.File("empty"), "\n");
  struct Case {
    std::string env, file;
    bool ok;
    std::string token;
  };
  // An empty environment value and an empty path give an empty token, meaning no token is
  // configured. The environment value is trimmed. A file path wins over the environment, and only
  // its trimmed first line is used. "short" fails a length floor that the 20-character value
  // passes. An empty file and a missing file are errors.
  const Case cases[] = {
      {"", "", true, ""},
      {" env-token-0123456789 ", "", true, "env-token-0123456789"},
      {"env-token-0123456789", dir.File("token"), true, "file-token-0123456789abcdef"},
      {"short", "", false, ""},
      {"", dir.File("empty"), false, ""},
      {"", dir.File("missing"), false, ""},
  };
  for (const Case& c : cases) {
    auto got = LoadOperatorToken(c.env, c.file);
    ASSERT_EQ(got.has_value(), c.ok) << c.env << " " << c.file;
    if (c.ok) {
      EXPECT_EQ(*got, c.token);
    } else if (!c.env.empty()) {
      // For a rejected environment value, the error text must not contain the token itself.
      EXPECT_EQ(got.error().Message().find(c.env), std::string::npos) << "an error never shows the token";
    }
  }
  const std::string token = "the-operator-token-42";
  // The scheme matches in any case, and extra spaces around the token are tolerated. A token that
  // is one character short or one character long fails, which shows the token is compared whole. A
  // missing scheme, the Basic scheme and an empty bearer all fail.
  const std::pair<std::string, bool> headers[] = {
      {"Bearer the-operator-token-42", true},  {"bearer  the-operator-token-42 ", true},
      {"Bearer the-operator-token-4", false},  {"Bearer the-operator-token-421", false},
      {"the-operator-token-42", false},        {"Basic the-operator-token-42", false},
      {"Bearer ", false},                      {"", false},
  };
  for (const auto& [header, ok] : headers) EXPECT_EQ(BearerMatches(header, token), ok) << header;
  EXPECT_FALSE(BearerMatches("Bearer ", "")) << "no token configured matches nothing";
}

TEST(CarriersTest, ADamagedFileFallsBackToDefaultAndTheNextUpsertCarriesOnWhatDecoded) {
  testing::TempDir dir;
  const fs::path file = EnsureCarriersFile(dir.Path(), kSettings);
  ASSERT_TRUE(fs::exists(file));
  const std::string damaged = R"({"kept":{"slug":"kept","name":"Kept Agency"},"lost":{"slug":"lo)";
  Put(file, damaged);
  // Even though the "kept" entry decodes, a damaged file makes the lookup fall back to the default
  // carrier.
  EXPECT_EQ(GetCarrierBySlug(dir.Path(), "kept", kSettings).Slug, "default");

  CarrierConfig next;
  // Upserting trims and lowercases the slug, so " NEW-One " is stored as "new-one". The initials
  // come from its first letter, and the contact email comes from kSettings. The copy that is
  // returned has its edit key hash blanked.
  next.Slug = " NEW-One ";
  auto stored = UpsertCarrier(dir.Path(), next, kSettings, {});
  ASSERT_TRUE(stored) << stored.error().Message();
  EXPECT_EQ(stored->stored.Slug, "new-one");
  EXPECT_EQ(stored->stored.AvatarInitials, "N");
  EXPECT_EQ(stored->stored.ContactEmail, "hello@seo.example.com");
  EXPECT_EQ(stored->stored.EditKeyHash, "") << "the hash never leaves the file";
  auto doc = core::ParseJSON(Slurp(file));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["kept"]["name"], "Kept Agency");
  // The file holds both the salvaged "kept" entry and the new entry. The stored hash is the
  // SHA-256 hex of the one plain edit key returned to the caller.
  EXPECT_EQ((*doc)["new-one"]["edit_key_sha256"], core::SHA256Hex(stored->new_edit_key));
  bool aside = false;
  for (const std::string& name : Names(dir.Path())) {
    // A name with the prefix only counts if its bytes equal the damaged text exactly; when several
    // files match, the last one iterated decides.
    if (name.starts_with("carriers.json.damaged-")) aside = Slurp(dir.Path() + "/" + name) == damaged;
  }
  EXPECT_TRUE(aside) << "the damaged file is kept beside the new one";
  EXPECT_EQ(GetCarrierBySlug(dir.Path(), "kept", kSettings).Name, "Kept Agency");
}

TEST(CarriersTest, UnsavedPartnersAreNamedAfterTheirSlug) {
  testing::TempDir dir;
  // Dashes become word breaks and runs of them collapse into one ("  a--b  " gives "A B"). Only
  // ASCII letters are capitalized, so "élan" keeps its lowercase é. A slug that is all dashes,
  // empty, or "default" in any case gets the default name.
  const std::pair<const char*, const char*> cases[] = {
      {"acme-growth-labs", "Acme Growth Labs"}, {"  a--b  ", "A B"}, {"---", "Vantrel Technical Advisory"},
      {"DEFAULT", "Vantrel Technical Advisory"}, {"", "Vantrel Technical Advisory"}, {"élan-vital", "élan Vital"},
  };
  for (const auto& [slug, name] : cases) EXPECT_EQ(GetCarrierBySlug(dir.Path(), slug, kSettings).Name, name) << slug;
  const CarrierConfig odd = GetCarrierBySlug(dir.Path(), "x&y z", kSettings);
  // In the booking link, "&" is escaped as %26 and the space as "+".
  EXPECT_EQ(odd.BookingURL, "/?modal=advisory&by=x%26y+z") << "the slug is query-escaped in its links";
}

TEST(CarriersTest, PagesGetOnlyWebLinksAndRealColours) {
  // Only absolute http(s) links and site-relative paths survive; relative paths are trimmed.
  // Scheme links such as javascript:, mailto: and data:, protocol-relative "//" links, "/\" links
  // and links holding a control character become empty.
  const std::pair<const char*, const char*> links[] = {
      {"https://book.example/x", "https://book.example/x"}, {" /?modal=advisory ", "/?modal=advisory"},
      {"javascript:alert(1)", ""}, {"//evil.example/", ""}, {"/\\evil.example", ""},
      {"mailto:a@b.example", ""}, {"data:text/html,x", ""}, {"http://a.example/\nx", ""},
  };
  for (const auto& [given, kept] : links) {
    CarrierConfig c;
    c.WebsiteURL = c.BookingURL = c.StripeCheckoutURL = given;
    const CarrierConfig shown = CarrierForPages(c);
    EXPECT_EQ(shown.WebsiteURL, kept) << given;
    EXPECT_EQ(shown.BookingURL, kept) << given;
    EXPECT_EQ(shown.StripeCheckoutURL, kept) << given;
  }
  const std::pair<const char*, const char*> colours[] = {
      {"#ff6600", "#ff6600"}, {"teal", "teal"}, {"red;background:url(x)", "#0071e3"}, {"", "#0071e3"},
  };
  for (const auto& [given, kept] : colours) {
    CarrierConfig c;
    c.AccentColor = given;
    EXPECT_EQ(CarrierForPages(c).AccentColor, kept) << given;
  }
}

TEST(LeadsTest, ConcurrentCapturesKeepEveryLeadWithItsOwnID) {
  testing::TempDir dir;
  // Eight threads each save 20 leads, 160 in all. Only 160 distinct ids prove that no concurrent
  // read-modify-write lost a lead and that no two leads shared an id.
  constexpr int kThreads = 8, kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto saved = SaveLeadRecord(dir.Path(), "e@x.example", "n", "d", "", {}, nullptr, 0);
        EXPECT_TRUE(saved);
      }
    });
  }
  for (auto& t : threads) t.join();
  core::Json leads = GetSavedLeads(dir.Path());
  ASSERT_TRUE(leads.is_array());
  std::set<std::string> ids;
  for (const auto& lead : leads) ids.insert(lead["id"].get<std::string>());
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));

  // An empty leads file reads as null rather than as an error or an empty array.
  Put(dir.File("leads.json"), "");
  EXPECT_TRUE(GetSavedLeads(dir.Path()).is_null()) << "an empty file reads as no leads";
}

}  // namespace
}  // namespace vantrel::web
