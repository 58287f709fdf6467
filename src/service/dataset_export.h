// The exports of a whole stored crawl that can grow large: the full
// dataset as JSON and the findings as CSV. Both are written in pieces to a
// sink as they are read from the store, a page of records at a time, so a
// crawl of any size is saved without holding all of it in memory; the
// text is the same whether it is collected into one string or streamed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/time.h"
#include "db/store.h"

namespace vantrel::service {

// Takes the next piece of the text; returns false when the receiver has
// gone, which ends the export with kReceiverGone.
using ByteSink = std::function<bool(std::string_view piece)>;

inline constexpr std::string_view kReceiverGone = "download receiver went away";

// Issues in a dataset export, at most.
inline constexpr int kDatasetIssueLimit = 50000;
// Records read from the store at once, and the bytes gathered before they
// are handed to the sink.
inline constexpr int kExportPageRecords = 2000;
inline constexpr size_t kExportPieceBytes = 256 * 1024;

// One JSON object, indented by two spaces per level, with the keys
// "crawl_id", "exported_at" (`now`, RFC 3339 with fractional seconds),
// "issues" (up to kDatasetIssueLimit, highest impact first), "nodes" (all,
// in stored order), "stats" (or null), "summary" (or null) and
// "total_nodes". The nodes must load: a failure of their first page is
// returned as the store gave it before anything is written, a later one
// ends the text unfinished and is returned the same way. The other parts
// are empty or null when they fail to load. Safe from several threads.
core::Status WriteCrawlJSON(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                            const ByteSink& sink, core::Time now = core::Time::Now());

// The findings CSV of GenerateIssuesCSV over up to `limit` issues, highest
// impact first. A failed load is returned as the store gave it (before
// anything is written when it is the first page).
core::Status WriteIssuesCSV(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                            const ByteSink& sink, int limit = kDatasetIssueLimit);

// A sink that appends to out.
ByteSink StringSink(std::string& out);

}  // namespace vantrel::service
