// The URL differences of two crawls of one site, as the comparison view
// pages through them and exports them.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "analysis/url_changes.h"
#include "app/application.h"
#include "core/csv.h"
#include "service/crawl_loader.h"

namespace vantrel::app {

namespace {


// Seventeen columns. Each row written in StreamURLChangesCSV must list its values in this same
// order, and columns 3 and 4 (counted from 0) are the two status columns named in literal_columns.
constexpr const char* kCSVHeader[] = {
    "url",          "kind",          "changed_fields",     "status_before",     "status_after",
    "title_before", "title_after",   "description_before", "description_after", "h1_before",
    "h1_after",     "canonical_before", "canonical_after", "indexable_before",  "indexable_after",
    "indexability_reason_before", "indexability_reason_after"};

}  // namespace

namespace {

// Both crawls are read through the one store passed in, and the whole diff is built in memory
// before any filtering or paging.
core::Result<std::vector<analysis::URLChange>> LoadDiff(db::Store& store, const std::string& baselineID,
                                                        const std::string& currentID) {
  const core::Context ctx = core::Context::Background();
  auto before = service::LoadCrawlData(ctx, store, baselineID, service::kNodes, "load baseline");
  if (!before) return core::Fail(before.error());
  auto after = service::LoadCrawlData(ctx, store, currentID, service::kNodes, "load current");
  if (!after) return core::Fail(after.error());
  return analysis::DiffCrawlURLs(before->nodes, after->nodes);
}

}  // namespace

// The filter is checked before any store work, so a bad kind or field fails without loading
// anything.
core::Result<core::Json> App::QueryURLChanges(const std::string& baselineID, const std::string& currentID,
                                              const std::string& kind, const std::string& field, int limit,
                                              int offset) {
  const analysis::URLChangeFilter filter{.Kind = kind, .Field = field};
  if (auto st = analysis::CheckURLChangeFilter(filter); !st) return core::Fail(st.error());
  if (auto known = requireCrawl(baselineID); !known) return core::Fail(known.error());
  auto store = requireCrawl(currentID);
  if (!store) return core::Fail(store.error());
  auto diff = LoadDiff(**store, baselineID, currentID);
  if (!diff) return core::Fail(diff.error());
  // A limit below 1 means 100 rows, and anything above 1000 is capped at 1000; a negative offset
  // counts as 0. For example, limit 0 and offset 250 return the matches numbered 250 to 349.
  const int64_t page = limit < 1 ? 100 : std::min(limit, 1000);
  const int64_t skip = std::max(offset, 0);
  int64_t total = 0, added = 0, removed = 0, changed = 0;
  core::Json items = core::Json::array();
  for (const auto& c : *diff) {
    (c.Kind == "added" ? added : c.Kind == "removed" ? removed : changed)++;
    if (!analysis::Matches(c, filter)) continue;
    // total is the index of this match among the matches, so the page is taken from the filtered
    // sequence rather than from the raw diff.
    if (total >= skip && total < skip + page) items.push_back(analysis::ToJson(c));
    ++total;
  }
  return core::Json{{"items", std::move(items)},
                    {"total", total},
                    {"counts", {{"added", added}, {"removed", removed}, {"changed", changed}}}};
}

// Applies the same checks as QueryURLChanges, but with no paging: every matching change becomes a
// row, written into a buffer that is handed to the sink in chunks.
core::Status App::StreamURLChangesCSV(const std::string& baselineID, const std::string& currentID,
                                      const std::string& kind, const std::string& field,
                                      const service::ByteSink& sink) {
  const analysis::URLChangeFilter filter{.Kind = kind, .Field = field};
  if (auto st = analysis::CheckURLChangeFilter(filter); !st) return st;
  if (auto known = requireCrawl(baselineID); !known) return core::Fail(known.error());
  auto store = requireCrawl(currentID);
  if (!store) return core::Fail(store.error());
  auto diff = LoadDiff(**store, baselineID, currentID);
  if (!diff) return core::Fail(diff.error());
  // The statuses are numbers written here, so the guard leaves them be.
  const core::CSVOptions options{.guard_formulas = true, .literal_columns = {3, 4}};
  std::string out;
  core::CSVWriter w(out, options);
  // The header goes into the buffer first, so it leaves with the first chunk.
  if (auto st = w.Write(std::vector<std::string>(std::begin(kCSVHeader), std::end(kCSVHeader))); !st) return st;
  // A missing side gives an empty cell: an added URL has no before facts and a removed one has no
  // after facts.
  auto side = [](const std::optional<analysis::URLFacts>& f, auto get) { return f ? get(*f) : std::string(); };
  size_t rows = 0;
  for (const auto& c : *diff) {
    if (!analysis::Matches(c, filter)) continue;
    std::string fields;
    // The changed field names are joined with single spaces.
    for (const auto& f : c.Fields) fields += (fields.empty() ? "" : " ") + f;
    auto status = [](const analysis::URLFacts& f) { return std::to_string(f.Status); };
    auto title = [](const analysis::URLFacts& f) { return f.Title; };
    auto desc = [](const analysis::URLFacts& f) { return f.MetaDescription; };
    auto h1 = [](const analysis::URLFacts& f) { return f.H1; };
    auto canonical = [](const analysis::URLFacts& f) { return f.Canonical; };
    auto indexable = [](const analysis::URLFacts& f) { return std::string(f.Indexable ? "true" : "false"); };
    auto reason = [](const analysis::URLFacts& f) { return f.IndexabilityReason; };
    auto st = w.Write({c.URL, c.Kind, fields, side(c.Before, status), side(c.After, status), side(c.Before, title),
                       side(c.After, title), side(c.Before, desc), side(c.After, desc), side(c.Before, h1),
                       side(c.After, h1), side(c.Before, canonical), side(c.After, canonical),
                       side(c.Before, indexable), side(c.After, indexable), side(c.Before, reason),
                       side(c.After, reason)});
    if (!st) return st;
    // The buffer is flushed every 1000 rows. With 2500 matching rows the sink gets the header and
    // rows 1 to 1000, then rows 1001 to 2000, and the last 500 in the final flush below. A sink
    // that returns false ends the export with "download ended".
    if (++rows % 1000 == 0) {
      if (!sink(out)) return core::Fail(core::Error("download ended"));
      out.clear();
    }
  }
  // Nothing is sent when the buffer is empty, which is the case when the row count is a nonzero
  // multiple of 1000.
  if (!out.empty() && !sink(out)) return core::Fail(core::Error("download ended"));
  return core::Ok();
}

// Gathers the whole streamed CSV into one string, so it fails on exactly what StreamURLChangesCSV
// fails on.
core::Result<std::string> App::ExportURLChangesCSV(const std::string& baselineID, const std::string& currentID,
                                                   const std::string& kind, const std::string& field) {
  std::string text;
  if (auto st = StreamURLChangesCSV(baselineID, currentID, kind, field, service::StringSink(text)); !st) {
    return core::Fail(st.error());
  }
  return text;
}

}  // namespace vantrel::app
