/*
 * Scans HTML for JSON-LD script tags, parses each block's text, and turns every object it yields
 * into a SchemaEntity that is checked for @type and for the keys its type requires.
 * ExtractSchemaJSONLD collects the trimmed block texts and hands them to AuditSchemaBlocks.
 * AuditSchemaBlocks runs ReadBlock on each block with one FindingList shared by all blocks, so
 * findings keep block order. A parse failure or a value that is not an object ends its block with
 * one critical finding. Each entity error becomes one warning, and an entity is appended to the
 * result only after its findings.
 */
#include "audit/schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "audit/findings.h"
#include "audit/text.h"
#include "core/strings.h"
#include "parser/html_tokenizer.h"

namespace vantrel::audit {
namespace {

// Pairs a property that a type must carry with the exact message recorded when it is absent.
struct RequiredKey {
  const char* key;
  const char* error;
};

const RequiredKey kArticleKeys[] = {
    {"headline", "Article requires 'headline' property"},
    {"author", "Article requires 'author' property"},
    {"datePublished", "Article requires 'datePublished' property"},
};
const RequiredKey kFAQPageKeys[] = {
    {"mainEntity", "FAQPage requires 'mainEntity' property with Question items"},
};
const RequiredKey kOrganizationKeys[] = {
    {"name", "Organization requires 'name' property"},
    {"url", "Organization requires 'url' property"},
};
const RequiredKey kBreadcrumbKeys[] = {
    {"itemListElement", "BreadcrumbList requires 'itemListElement' property"},
};

// Appends the message of each absent key in table order; only presence is checked, so a key
// holding null or an empty text still counts.
void RequireKeys(const core::Json& object, std::span<const RequiredKey> keys, std::vector<std::string>& errors) {
  for (const RequiredKey& k : keys) {
    if (!object.contains(k.key)) errors.emplace_back(k.error);
  }
}

// lower_type is the already lower-cased @type, so "BlogPosting" and "blogposting" select the same
// table, and unknown types add no errors. Product is checked inline because its second message
// asks for any one of three keys.
void CheckTypeProperties(const core::Json& object, const std::string& lower_type, std::vector<std::string>& errors) {
  if (lower_type == "article" || lower_type == "blogposting" || lower_type == "newsarticle") {
    RequireKeys(object, kArticleKeys, errors);
  } else if (lower_type == "faqpage") {
    RequireKeys(object, kFAQPageKeys, errors);
  } else if (lower_type == "product") {
    if (!object.contains("name")) errors.emplace_back("Product requires 'name' property");
    // The recommendation is added only when all three keys are absent; an object with just
    // "review" passes.
    if (!object.contains("offers") && !object.contains("review") && !object.contains("aggregateRating")) {
      errors.emplace_back("Product recommends 'offers', 'review', or 'aggregateRating' for rich snippets");
    }
  } else if (lower_type == "organization" || lower_type == "corporation") {
    RequireKeys(object, kOrganizationKeys, errors);
  } else if (lower_type == "breadcrumblist") {
    RequireKeys(object, kBreadcrumbKeys, errors);
  }
}

// Gives an empty string both when the member is missing and when it holds a non-text value such as
// an array of types, so such an object is reported as missing @type.
std::string TextMember(const core::Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool IsObjectOrNull(const core::Json& value) { return value.is_object() || value.is_null(); }

// Reads one block and validates what it holds.
void ReadBlock(std::string_view text, std::vector<SchemaEntity>& entities, FindingList& findings) {
  std::vector<SchemaEntity> found;
  auto parsed = core::ParseJSON(text);
  if (!parsed) {
    std::string cause = parsed.error().Message();
    // Dropping the 14-character prefix makes the detail read "JSON parse error: <cause>" instead
    // of repeating "invalid JSON".
    if (cause.starts_with("invalid JSON: ")) cause.erase(0, 14);
    findings.Add(db::IssueCategory::kSchema, db::IssueSeverity::kCritical, "SCHEMA_INVALID_JSON",
                 "Malformed Schema.org JSON-LD Block", fmt::format("JSON parse error: {}", cause));
    return;
  }
  const core::Json& value = *parsed;
  if (IsObjectOrNull(value)) {
    // @graph is looked up only on objects; for null, value.end() means "not found", so the null
    // itself is validated. An @graph that is not an array also falls through to validating the
    // whole object.
    auto graph = value.is_object() ? value.find("@graph") : value.end();
    if (graph != value.end() && graph->is_array()) {
      for (const core::Json& member : *graph) {
        // Non-object members of @graph are skipped one by one, whereas a top-level array is
        // rejected as a whole.
        if (member.is_object()) found.push_back(ValidateSchemaEntity(member));
      }
    } else {
      found.push_back(ValidateSchemaEntity(value));
    }
  } else if (value.is_array() && std::all_of(value.begin(), value.end(), IsObjectOrNull)) {
    for (const core::Json& member : value) found.push_back(ValidateSchemaEntity(member));
  } else {
    findings.Add(db::IssueCategory::kSchema, db::IssueSeverity::kCritical, "SCHEMA_INVALID_JSON",
                 "Malformed Schema.org JSON-LD Block",
                 fmt::format("JSON parse error: expected a JSON object, found {}", value.type_name()));
    return;
  }

  // Each entity's findings are added before it is moved, because after the move its Type and
  // Errors may no longer be read.
  for (SchemaEntity& entity : found) {
    for (const std::string& error : entity.Errors) {
      findings.Add(db::IssueCategory::kSchema, db::IssueSeverity::kWarning, "SCHEMA_VALIDATION_ERROR",
                   fmt::format("Schema.org {} Missing Required Property", entity.Type), error);
    }
    entities.push_back(std::move(entity));
  }
}

// The type attribute value is trimmed and compared without ASCII case; the tag and attribute names
// must match as the tokenizer gives them.
bool IsJSONLDScript(const parser::HtmlToken& token) {
  if (token.type != parser::TokenType::kStartTag || token.data != "script") return false;
  for (const parser::HtmlAttribute& attr : token.attributes) {
    if (attr.name == "type" && core::EqualFoldASCII(core::TrimSpace(attr.value), "application/ld+json")) return true;
  }
  return false;
}

}  // namespace

// Context and Type come from TextMember, so a null object gets both empty plus the missing-@type
// error. IsValid is just whether any error was recorded.
SchemaEntity ValidateSchemaEntity(const core::Json& object) {
  SchemaEntity entity;
  entity.RawPayload = object;
  entity.Context = TextMember(object, "@context");
  entity.Type = TextMember(object, "@type");
  if (entity.Type.empty()) {
    entity.Errors.emplace_back("Missing @type definition in Schema JSON-LD block");
  } else {
    CheckTypeProperties(object, ToLower(entity.Type), entity.Errors);
  }
  entity.IsValid = entity.Errors.empty();
  return entity;
}

core::Json ToJson(const SchemaEntity& entity) {
  core::Json j = core::Json::object();
  j["@type"] = entity.Type;
  j["@context"] = entity.Context;
  j["raw_payload"] = entity.RawPayload;
  j["is_valid"] = entity.IsValid;
  // When there are no errors, "errors" becomes JSON null rather than an empty array.
  j["errors"] = entity.Errors.empty() ? core::Json() : core::Json(entity.Errors);
  return j;
}

SchemaExtraction ExtractSchemaJSONLD(std::string_view html, std::string_view crawl_id, std::string_view page_url) {
  std::vector<std::string> blocks;
  parser::HtmlTokenizer tokenizer(html);
  // token always points at the token returned by the latest Next call.
  const parser::HtmlToken* token = &tokenizer.Next();
  while (token->type != parser::TokenType::kEndOfFile) {
    if (!IsJSONLDScript(*token)) {
      token = &tokenizer.Next();
      continue;
    }
    // Only the text right after the start tag is the block; anything else
    // there (an end tag for an empty script) is looked at as usual.
    token = &tokenizer.Next();
    if (token->type != parser::TokenType::kText) continue;
    // Whitespace-only blocks are dropped, so they produce neither an entity nor a parse finding.
    if (std::string_view text = core::TrimSpace(token->data); !text.empty()) blocks.emplace_back(text);
    token = &tokenizer.Next();
  }
  return AuditSchemaBlocks(blocks, crawl_id, page_url);
}

SchemaExtraction AuditSchemaBlocks(const std::vector<std::string>& blocks, std::string_view crawl_id,
                                   std::string_view page_url) {
  SchemaExtraction result;
  // One FindingList tagged with the crawl and page collects the issues of every block; Take moves
  // them all out once at the end.
  FindingList findings(crawl_id, page_url);
  for (const std::string& block : blocks) ReadBlock(block, result.Entities, findings);
  result.Issues = findings.Take();
  return result;
}

}  // namespace vantrel::audit
