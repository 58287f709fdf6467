// Structured data: finds the JSON-LD blocks of a page, reads the Schema.org
// objects in them and checks the properties the common types need for rich
// results (articles, FAQ pages, products, organisations, breadcrumbs).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "db/records.h"

namespace vantrel::audit {

// One JSON-LD object.
struct SchemaEntity {
  std::string Type;     // "@type" when it is a text, else empty
  std::string Context;  // "@context" when it is a text, else empty
  core::Json RawPayload;  // the object as parsed (null for a block holding only null)
  bool IsValid = true;
  std::vector<std::string> Errors;  // in the order found
};

// {"@type", "@context", "raw_payload", "is_valid", "errors"}; "errors" is
// null when there are none.
core::Json ToJson(const SchemaEntity& entity);

struct SchemaExtraction {
  std::vector<SchemaEntity> Entities;
  std::vector<db::AuditIssue> Issues;  // SCHEMA_INVALID_JSON, SCHEMA_VALIDATION_ERROR
};

// Reads every <script type="application/ld+json"> of the document. A block
// holding one object gives that object, or the members of its "@graph"
// array; a block holding an array gives its objects. Blocks that are not
// JSON give one SCHEMA_INVALID_JSON finding; every validation error of an
// object gives one SCHEMA_VALIDATION_ERROR. Never fails.
SchemaExtraction ExtractSchemaJSONLD(std::string_view html, std::string_view crawl_id, std::string_view page_url);

// The same for the blocks the page extractor collected (trimmed, non-empty
// texts of those scripts, in document order).
SchemaExtraction AuditSchemaBlocks(const std::vector<std::string>& blocks, std::string_view crawl_id,
                                   std::string_view page_url);

// Checks one object (or null) for "@type" and the required properties of
// its type.
SchemaEntity ValidateSchemaEntity(const core::Json& object);

}  // namespace vantrel::audit
