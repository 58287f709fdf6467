// Leads: the people who left their details on a report page, appended to
// leads.json of the downloads directory (a list, oldest first).
//
// Thread safety: every function may be called from many threads at once.
// One process-wide mutex guards leads.json for the whole
// read-append-write of a capture.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include <nlohmann/json.hpp>

#include "core/json.h"

namespace vantrel::web {

inline constexpr std::string_view kLeadsFileName = "leads.json";
// Caps on what one lead may carry.
inline constexpr size_t kMaxLeadTextBytes = 4096;       // each text, each issue
inline constexpr size_t kMaxLeadIssues = 50;
inline constexpr size_t kMaxLeadMetadataBytes = 16 * 1024;  // the metadata as compact JSON

// The body of a lead capture.
struct LeadCaptureRequest {
  std::string email;
  std::string name;
  std::string domain;
  std::string grade;
  double score = 0;
  std::vector<std::string> top_issues;
  core::Json metadata = nullptr;  // an object, or null
};

struct LeadRecord {
  std::string id;         // "lead_" and the Unix time in nanoseconds
  std::string timestamp;  // RFC 3339, whole seconds
  std::string name;
  std::string email;
  std::string domain;
  std::string plan_or_type;
  std::string carrier_slug;
  double score = 0;
  std::string grade;
  std::vector<std::string> top_issues;
  core::Json metadata = nullptr;
};

// The record's JSON in member order, empty optional members left out.
core::Json ToJson(const LeadRecord& lead);

// Decodes a capture body (first JSON value, members matched without regard
// to case). Fails when it is not an object of the right member types.
core::Result<LeadCaptureRequest> DecodeLeadCapture(std::string_view body);
// "" when the request is within the caps, else the message of the 400.
std::string LeadSizeProblem(const LeadCaptureRequest& lead);

// Appends the lead (texts trimmed; type from the metadata's "plan", partner
// from its "carrier") and rewrites the file. A file that did not decode is
// kept aside first and rewritten with what could be decoded plus the lead.
// Fails when the file cannot be written (the previous file stays whole).
core::Result<LeadRecord> SaveLeadRecord(const std::filesystem::path& dir, std::string_view email,
                                        std::string_view name, std::string_view domain, std::string_view grade,
                                        const std::vector<std::string>& top_issues, const core::Json& metadata,
                                        double score);

// Every stored lead, oldest first: a JSON list, or null when the file is
// missing, empty or unreadable.
core::Json GetSavedLeads(const std::filesystem::path& dir);

}  // namespace vantrel::web
