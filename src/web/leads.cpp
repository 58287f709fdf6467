/*
 * Decodes, size-checks, stores and lists captured leads in a JSON array file. DecodeLeadCapture
 * turns a request body into a LeadCaptureRequest, and LeadSizeProblem checks it against the caps.
 * SaveLeadRecord builds the LeadRecord, then under g_leads_mu reads the file, appends ToJson of
 * the record and rewrites the file atomically. GetSavedLeads reads under the same mutex, so it
 * waits for a save in progress in this process.
 */
#include "web/leads.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

#include "core/strings.h"
#include "core/time.h"
#include "web/data_file.h"
#include "web/json_body.h"

namespace vantrel::web {

namespace fs = std::filesystem;

namespace {

// Guards leads.json in every directory of this process, and g_last_lead_nanos.
std::mutex g_leads_mu;
// Nanoseconds used by the last ID handed out; within one process run the IDs only ever grow.
int64_t g_last_lead_nanos = 0;

// The member `name` of any letter case.
const core::Json* FindMember(const core::Json& object, std::string_view name) {
  // The exact name wins, so with both "Email" and "email" present, a lookup of "email" takes
  // "email".
  if (auto it = object.find(std::string(name)); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (core::EqualFoldASCII(it.key(), name)) return &*it;
  }
  return nullptr;
}

}  // namespace

core::Json ToJson(const LeadRecord& lead) {
  core::Json out = core::Json::object();
  out["id"] = lead.id;
  out["timestamp"] = lead.timestamp;
  out["name"] = lead.name;
  out["email"] = lead.email;
  out["domain"] = lead.domain;
  out["plan_or_type"] = lead.plan_or_type;
  if (!lead.carrier_slug.empty()) out["carrier_slug"] = lead.carrier_slug;
  // A score of zero is treated as no score and left out, so a real score of 0 is not written.
  if (lead.score != 0) out["score"] = lead.score;
  if (!lead.grade.empty()) out["grade"] = lead.grade;
  if (!lead.top_issues.empty()) out["top_issues"] = lead.top_issues;
  if (lead.metadata.is_object() && !lead.metadata.empty()) out["metadata"] = lead.metadata;
  return out;
}

core::Result<LeadCaptureRequest> DecodeLeadCapture(std::string_view body) {
  auto doc = DecodeJSONObjectBody(body);
  if (!doc) return core::Fail(doc.error());
  LeadCaptureRequest out;
  // Each text member is optional: a missing or null one leaves the field empty, but a non-string
  // value fails the whole decode.
  for (auto [name, field] : {std::pair{"email", &out.email}, std::pair{"name", &out.name},
                             std::pair{"domain", &out.domain}, std::pair{"grade", &out.grade}}) {
    auto text = StringMember(*doc, name);
    if (!text) return core::Fail(text.error());
    if (*text) *field = std::move(**text);
  }
  if (const core::Json* score = FindMember(*doc, "score"); score && !score->is_null()) {
    if (!score->is_number()) return core::Fail("score must be a number");
    // Any JSON number is accepted, integers included, and is read as a double.
    out.score = score->get<double>();
  }
  if (const core::Json* issues = FindMember(*doc, "top_issues"); issues && !issues->is_null()) {
    if (!issues->is_array()) return core::Fail("top_issues must be a list of texts");
    // A single non-string element rejects the whole request, not just that element.
    for (const core::Json& issue : *issues) {
      if (!issue.is_string()) return core::Fail("top_issues must be a list of texts");
      out.top_issues.push_back(issue.get<std::string>());
    }
  }
  if (const core::Json* metadata = FindMember(*doc, "metadata"); metadata && !metadata->is_null()) {
    if (!metadata->is_object()) return core::Fail("metadata must be an object");
    out.metadata = *metadata;
  }
  return out;
}

std::string LeadSizeProblem(const LeadCaptureRequest& lead) {
  for (auto [name, text] : {std::pair{"email", &lead.email}, std::pair{"name", &lead.name},
                            std::pair{"domain", &lead.domain}, std::pair{"grade", &lead.grade}}) {
    // Sizes count bytes of the string, not characters.
    if (text->size() > kMaxLeadTextBytes) {
      return fmt::format("Lead field too long: {} is over {} bytes", name, kMaxLeadTextBytes);
    }
  }
  if (lead.top_issues.size() > kMaxLeadIssues) {
    return fmt::format("Lead field too long: top_issues holds more than {} issues", kMaxLeadIssues);
  }
  for (const std::string& issue : lead.top_issues) {
    if (issue.size() > kMaxLeadTextBytes) {
      return fmt::format("Lead field too long: an issue of top_issues is over {} bytes", kMaxLeadTextBytes);
    }
  }
  // Metadata is measured as compact JSON, so {"a":1} counts 7 bytes.
  if (!lead.metadata.is_null() && core::DumpJSON(lead.metadata).size() > kMaxLeadMetadataBytes) {
    return fmt::format("Lead field too long: metadata is over {} bytes", kMaxLeadMetadataBytes);
  }
  return "";
}

core::Result<LeadRecord> SaveLeadRecord(const fs::path& dir, std::string_view email, std::string_view name,
                                        std::string_view domain, std::string_view grade,
                                        const std::vector<std::string>& top_issues, const core::Json& metadata,
                                        double score) {
  LeadRecord lead;
  lead.name = core::TrimSpace(name);
  lead.email = core::TrimSpace(email);
  lead.domain = core::TrimSpace(domain);
  // Unlike the other texts, the grade is stored as given, without trimming.
  lead.grade = grade;
  lead.score = score;
  lead.top_issues = top_issues;
  lead.plan_or_type = "report_unlock";
  if (metadata.is_object()) {
    lead.metadata = metadata;
    if (auto plan = metadata.find("plan"); plan != metadata.end() && plan->is_string() &&
                                           !plan->get<std::string>().empty()) {
      lead.plan_or_type = plan->get<std::string>();
    }
    if (auto carrier = metadata.find("carrier"); carrier != metadata.end() && carrier->is_string()) {
      // Any string counts here, even an empty one, which ToJson then leaves out.
      lead.carrier_slug = carrier->get<std::string>();
    }
  }
  const fs::path file = dir / kLeadsFileName;
  // The lock covers ID assignment and the whole read-append-write, so two concurrent saves cannot
  // both read the old list and drop each other's lead.
  std::lock_guard lock(g_leads_mu);
  const core::Time now = core::Time::Now();
  // IDs stay unique even when the clock repeats or steps back.
  g_last_lead_nanos = std::max(now.UnixNanos(), g_last_lead_nanos + 1);
  lead.id = fmt::format("lead_{}", g_last_lead_nanos);
  lead.timestamp = now.FormatRFC3339();
  std::error_code ec;
  // create_directories returns true only when it made the directory, so permissions are set only
  // on a new one; errors land in ec instead of throwing.
  if (fs::create_directories(dir, ec)) fs::permissions(dir, fs::perms(0755), ec);
  DataFileRead read = ReadDataFile(file);
  // A damaged file, or one that holds something other than a list, is
  // kept aside before it is rewritten.
  const bool keep_aside = read.damaged || (!read.document.is_null() && !read.document.is_array());
  // A damaged file whose decoded part is still a list keeps that part and gets the new lead
  // appended.
  core::Json list = read.document.is_array() ? std::move(read.document) : core::Json::array();
  if (keep_aside) {
    // If the damaged file cannot be kept aside, nothing is written and the lead is not saved.
    if (auto aside = KeepDamagedAside(file); !aside) return core::Fail(core::Wrap("save lead", aside.error()));
  }
  list.push_back(ToJson(lead));
  if (auto written = WriteFileAtomically(file, core::DumpJSON(list, {.indent = 2}) + "\n"); !written) {
    return core::Fail(core::Wrap("save lead", written.error()));
  }
  return lead;
}

core::Json GetSavedLeads(const fs::path& dir) {
  DataFileRead read;
  {
    std::lock_guard lock(g_leads_mu);
    read = ReadDataFile(dir / kLeadsFileName);
  }
  // An existing but empty list also gives null, the same as a missing file.
  if (!read.exists || read.damaged || !read.document.is_array() || read.document.empty()) return nullptr;
  return std::move(read.document);
}

}  // namespace vantrel::web
