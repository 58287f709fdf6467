/*
 * Checks the JSON-LD extractor and the entity validator against table-driven HTML cases. Each case
 * runs through ExtractSchemaJSONLD with one fixed crawl ID and URL, is flattened by Summary, and
 * is compared whole with its expected JSON. Because the comparison is whole, the order of entities
 * and findings is tested along with their content. The same test also holds every finding to the
 * crawl ID, URL, category and a shared creation time. Two further tests check that a malformed
 * block is reported without stopping later blocks, and pin the serialised form of a validated
 * entity.
 */
#include "audit/schema.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::audit {
namespace {

using Json = core::Json;

// Inserts the body unchanged inside a script element with the exact JSON-LD type, so Block("") and
// Block("  \n ") give blocks with no content, which the cases expect to be skipped without any
// finding.
std::string Block(std::string_view body) {
  return "<script type=\"application/ld+json\">" + std::string(body) + "</script>";
}

// A compact picture of an extraction: entity types with their errors, and
// findings as [rule, message, details].
Json Summary(const SchemaExtraction& got) {
  Json entities = Json::array();
  // An entity with no errors shows here as an empty array, even though ToJson writes such an
  // entity's errors as null.
  for (const auto& e : got.Entities) entities.push_back({{"type", e.Type}, {"errors", e.Errors}});
  Json findings = Json::array();
  for (const auto& i : got.Issues) findings.push_back({i.RuleID, i.Message, i.Details});
  return {{"entities", entities}, {"findings", findings}};
}

// One parameter of the suite: name becomes the test-name suffix and the printed form, html is the
// page fed to the extractor, and expected is JSON text parsed only at comparison time.
struct SchemaCase {
  const char* name;
  std::string html;
  const char* expected;
};

// gtest finds this overload when printing the parameter, so failure output and test listings show
// the short case name instead of the whole HTML.
void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.name; }

class SchemaTest : public testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaTest, ExtractsAndValidates) {
  SchemaExtraction got = ExtractSchemaJSONLD(GetParam().html, "crawl_1", "https://a.test/p");
  EXPECT_EQ(Summary(got), Json::parse(GetParam().expected)) << GetParam().html;
  for (const auto& issue : got.Issues) {
    EXPECT_EQ(issue.CrawlID, "crawl_1");
    EXPECT_EQ(issue.URL, "https://a.test/p");
    EXPECT_EQ(issue.Category, "schema");
    // Only the invalid-JSON rule is critical; any other rule must come out as a warning.
    EXPECT_EQ(issue.Severity, issue.RuleID == "SCHEMA_INVALID_JSON" ? "critical" : "warning");
    // Every finding of one extraction must carry the first finding's creation time. The loop body
    // runs only when there is at least one finding, so the index is in range.
    EXPECT_EQ(issue.CreatedAt, got.Issues[0].CreatedAt);
  }
}

// Expected when nothing yields an entity or a finding: no script of the JSON-LD type, blank
// blocks, a self-closing tag, or an empty @graph.
const char* kNothing = R"({"entities": [], "findings": []})";
// An object without a usable string @type still yields an entity with an empty type. The message
// is built as "Schema.org " + type + " Missing Required Property", so the empty type leaves two
// spaces in a row.
const char* kMissingType = R"({"entities": [{"type": "", "errors": ["Missing @type definition in Schema JSON-LD block"]}],
  "findings": [["SCHEMA_VALIDATION_ERROR", "Schema.org  Missing Required Property",
                "Missing @type definition in Schema JSON-LD block"]]})";

// The cases pin these rules. The type attribute matches ignoring case and surrounding spaces. An
// @graph array, even an empty one, replaces the outer object and skips non-objects, while a
// non-array @graph is ignored. A list-valued @type counts as missing. Type names match ignoring
// case, and NewsArticle, BlogPosting and Corporation get the Article and Organization checks while
// keeping their own name in the message. A null value counts as present. A top-level array with
// any non-object fails the whole block, dropping even its valid members.
const SchemaCase kSchemaCases[] = {
    {"no_json_ld", "<html><script>var x = {\"@type\": \"Article\"};</script><p>{}</p></html>", kNothing},
    {"empty_block_skipped", Block("  \n ") + Block(""), kNothing},
    {"other_script_type_ignored", "<script type=\"application/json\">{\"@type\": \"Article\"}</script>", kNothing},
    {"self_closing_script_ignored", "<script type=\"application/ld+json\"/>{\"@type\": \"Thing\"}</script>",
     kNothing},
    {"type_attribute_case_and_spaces", "<SCRIPT Type=' Application/LD+JSON '>{\"@type\": \"Thing\"}</SCRIPT>",
     R"({"entities": [{"type": "Thing", "errors": []}], "findings": []})"},
    {"empty_block_then_real_one", Block("") + Block(R"({"@type": "Thing"})"),
     R"({"entities": [{"type": "Thing", "errors": []}], "findings": []})"},
    {"array_of_two_objects", Block(R"([{"@type": "Thing"}, {"@type": "WebSite"}])"),
     R"({"entities": [{"type": "Thing", "errors": []}, {"type": "WebSite", "errors": []}], "findings": []})"},
    {"graph_members_not_outer",
     Block(R"({"@context": "https://schema.org", "@graph": [
        {"@type": "Organization", "name": "Acme", "url": "https://acme.test"},
        {"@type": "Product", "name": "Anvil", "offers": {"price": "10"}}]})"),
     R"({"entities": [{"type": "Organization", "errors": []}, {"type": "Product", "errors": []}], "findings": []})"},
    {"graph_skips_non_objects", Block(R"({"@graph": [1, null, "x", {"@type": "Thing"}]})"),
     R"({"entities": [{"type": "Thing", "errors": []}], "findings": []})"},
    {"empty_graph", Block(R"({"@type": "WebPage", "@graph": []})"), kNothing},
    {"graph_not_an_array_validates_object", Block(R"({"@graph": {"@type": "Thing"}})"), kMissingType},
    {"type_list_is_no_type", Block(R"({"@type": ["Article", "NewsArticle"], "headline": "x"})"), kMissingType},
    {"empty_type", Block(R"({"@type": ""})"), kMissingType},
    {"null_literal", Block("null"), kMissingType},
    {"article_missing_everything", Block(R"({"@type": "Article"})"),
     R"({"entities": [{"type": "Article", "errors": ["Article requires 'headline' property",
          "Article requires 'author' property", "Article requires 'datePublished' property"]}],
        "findings": [
          ["SCHEMA_VALIDATION_ERROR", "Schema.org Article Missing Required Property", "Article requires 'headline' property"],
          ["SCHEMA_VALIDATION_ERROR", "Schema.org Article Missing Required Property", "Article requires 'author' property"],
          ["SCHEMA_VALIDATION_ERROR", "Schema.org Article Missing Required Property",
           "Article requires 'datePublished' property"]]})"},
    {"type_case_ignored", Block(R"({"@type": "NEWSARTICLE", "headline": "h", "author": null})"),
     R"({"entities": [{"type": "NEWSARTICLE", "errors": ["Article requires 'datePublished' property"]}],
        "findings": [["SCHEMA_VALIDATION_ERROR", "Schema.org NEWSARTICLE Missing Required Property",
                      "Article requires 'datePublished' property"]]})"},
    {"blogposting_complete", Block(R"({"@type": "BlogPosting", "headline": "h", "author": "a", "datePublished": "d"})"),
     R"({"entities": [{"type": "BlogPosting", "errors": []}], "findings": []})"},
    {"product_with_name_and_review", Block(R"({"@type": "Product", "name": "Anvil", "review": {}})"),
     R"({"entities": [{"type": "Product", "errors": []}], "findings": []})"},
    {"product_bare", Block(R"({"@type": "product"})"),
     R"({"entities": [{"type": "product", "errors": ["Product requires 'name' property",
          "Product recommends 'offers', 'review', or 'aggregateRating' for rich snippets"]}],
        "findings": [
          ["SCHEMA_VALIDATION_ERROR", "Schema.org product Missing Required Property", "Product requires 'name' property"],
          ["SCHEMA_VALIDATION_ERROR", "Schema.org product Missing Required Property",
           "Product recommends 'offers', 'review', or 'aggregateRating' for rich snippets"]]})"},
    {"faq_organization_breadcrumb",
     Block(R"([{"@type": "FAQPage"}, {"@type": "Corporation", "name": null}, {"@type": "BreadcrumbList"}])"),
     R"({"entities": [
          {"type": "FAQPage", "errors": ["FAQPage requires 'mainEntity' property with Question items"]},
          {"type": "Corporation", "errors": ["Organization requires 'url' property"]},
          {"type": "BreadcrumbList", "errors": ["BreadcrumbList requires 'itemListElement' property"]}],
        "findings": [
          ["SCHEMA_VALIDATION_ERROR", "Schema.org FAQPage Missing Required Property",
           "FAQPage requires 'mainEntity' property with Question items"],
          ["SCHEMA_VALIDATION_ERROR", "Schema.org Corporation Missing Required Property",
           "Organization requires 'url' property"],
          ["SCHEMA_VALIDATION_ERROR", "Schema.org BreadcrumbList Missing Required Property",
           "BreadcrumbList requires 'itemListElement' property"]]})"},
    {"array_with_a_number", Block(R"([{"@type": "Thing"}, 3])"),
     R"({"entities": [], "findings": [["SCHEMA_INVALID_JSON", "Malformed Schema.org JSON-LD Block",
          "JSON parse error: expected a JSON object, found array"]]})"},
    {"json_string", Block(R"("hello")"),
     R"({"entities": [], "findings": [["SCHEMA_INVALID_JSON", "Malformed Schema.org JSON-LD Block",
          "JSON parse error: expected a JSON object, found string"]]})"},
};

// The lambda names each instance after its case name; gtest requires these names to be unique and
// made of letters, digits and underscores, so a new case needs such a name.
INSTANTIATE_TEST_SUITE_P(JSONLD, SchemaTest, testing::ValuesIn(kSchemaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first block has a trailing comma and fails to parse. The test expects exactly one finding
// for it and still one Thing entity from the later block, so a parse failure must not end the scan
// of the page.
TEST(SchemaMalformedTest, ReportsParseErrorAndKeepsGoing) {
  SchemaExtraction got = ExtractSchemaJSONLD(
      Block("{\"@type\": \"Article\",}") + "<p>text</p>" + Block(R"({"@type": "Thing"})"), "c", "u");
  ASSERT_EQ(got.Issues.size(), 1u);
  EXPECT_EQ(got.Issues[0].RuleID, "SCHEMA_INVALID_JSON");
  EXPECT_EQ(got.Issues[0].Message, "Malformed Schema.org JSON-LD Block");
  // Only the fixed prefix is pinned; the next check demands some parser text after it without
  // fixing what that text says.
  EXPECT_TRUE(got.Issues[0].Details.starts_with("JSON parse error: ")) << got.Issues[0].Details;
  EXPECT_GT(got.Issues[0].Details.size(), std::string("JSON parse error: ").size());
  ASSERT_EQ(got.Entities.size(), 1u);
  EXPECT_EQ(got.Entities[0].Type, "Thing");
}

// Pins the exact key order and values that ToJson writes. A valid entity keeps @context from its
// payload and writes errors as null. A null payload gives empty @type and @context, a null
// raw_payload, is_valid false and the missing-type error.
TEST(SchemaEntityTest, JSONForm) {
  SchemaEntity valid = ValidateSchemaEntity(Json::parse(R"({"@context": "https://schema.org", "@type": "Thing"})"));
  EXPECT_EQ(core::DumpJSON(ToJson(valid)),
            R"({"@type":"Thing","@context":"https://schema.org","raw_payload":{"@context":"https://schema.org",)"
            R"("@type":"Thing"},"is_valid":true,"errors":null})");
  SchemaEntity null_block = ValidateSchemaEntity(Json());
  EXPECT_EQ(core::DumpJSON(ToJson(null_block)),
            R"({"@type":"","@context":"","raw_payload":null,"is_valid":false,)"
            R"("errors":["Missing @type definition in Schema JSON-LD block"]})");
}

}  // namespace
}  // namespace vantrel::audit
