#include "service/dataset_export.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "export/issues_csv.h"

namespace vantrel::service {

namespace {

constexpr core::JsonStyle kIndented{.indent = 2};

// Gathers small pieces into larger ones before they go to the sink.
class PieceBuffer {
 public:
  explicit PieceBuffer(const ByteSink& sink) : sink_(sink) {}
  std::string& Text() { return text_; }
  // Hands the gathered text on once it is large enough (or always, when
  // `all`); false when the receiver has gone.
  bool Flush(bool all = false) {
    if (text_.empty() || (!all && text_.size() < kExportPieceBytes)) return true;
    const bool ok = sink_(text_);
    text_.clear();
    return ok;
  }

 private:
  const ByteSink& sink_;
  std::string text_;
};

core::Status Gone() { return core::Fail(std::string(kReceiverGone)); }

// A value of a member two levels in (an element of a top-level list): its
// own indented text with every line moved in by four spaces. JSON strings
// hold no raw line feed, so every line feed starts a line of the layout.
void AppendElement(std::string& out, const core::Json& value) {
  const std::string text = core::DumpJSON(value, kIndented);
  out += "    ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    ";
  }
}

// A top-level member `"key": [ ... ],` whose elements come page by page
// from next_page (an empty page ends the list). Returns the number of
// elements written, or next_page's error, or Gone.
template <typename Record>
core::Result<int64_t> WriteList(PieceBuffer& buf, std::string_view key, std::vector<Record> first,
                                const std::function<core::Result<std::vector<Record>>(int64_t offset)>& next_page) {
  buf.Text() += "  \"";
  buf.Text() += key;
  buf.Text() += "\": [";
  int64_t written = 0;
  std::vector<Record> page = std::move(first);
  while (!page.empty()) {
    for (const Record& r : page) {
      buf.Text() += written == 0 ? "\n" : ",\n";
      AppendElement(buf.Text(), db::ToJson(r));
      ++written;
      if (!buf.Flush()) return core::Fail(std::string(kReceiverGone));
    }
    auto next = next_page(written);
    if (!next) return core::Fail(next.error());
    page = std::move(*next);
  }
  buf.Text() += written == 0 ? "],\n" : "\n  ],\n";
  return written;
}

core::Result<std::vector<db::CrawlNode>> NodePage(const core::Context& ctx, db::Store& store,
                                                  const std::string& crawl_id, int64_t offset) {
  auto page = store.QueryNodes(ctx, {.CrawlID = crawl_id, .Limit = kExportPageRecords, .Offset = offset});
  if (!page) return core::Fail(page.error());
  return std::move(page->items);
}

core::Result<std::vector<db::AuditIssue>> IssuePage(const core::Context& ctx, db::Store& store,
                                                    const std::string& crawl_id, int64_t offset, int limit) {
  const int64_t left = limit - offset;
  if (left <= 0) return std::vector<db::AuditIssue>();
  auto page = store.QueryIssues(
      ctx, {.CrawlID = crawl_id, .Limit = std::min<int64_t>(left, kExportPageRecords), .Offset = offset});
  if (!page) return core::Fail(page.error());
  return std::move(page->items);
}

std::string Member(std::string_view key, const core::Json& value) {
  std::string out = "  \"";
  out += key;
  out += "\": ";
  const std::string text = core::DumpJSON(value, kIndented);
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

ByteSink StringSink(std::string& out) {
  return [&out](std::string_view piece) {
    out.append(piece);
    return true;
  };
}

core::Status WriteCrawlJSON(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                            const ByteSink& sink, core::Time now) {
  // The nodes decide whether there is an export at all: their first page
  // is read before anything is written.
  auto first_nodes = NodePage(ctx, store, crawl_id, 0);
  if (!first_nodes) return core::Fail(first_nodes.error());

  PieceBuffer buf(sink);
  buf.Text() += "{\n";
  buf.Text() += Member("crawl_id", crawl_id) + ",\n";
  buf.Text() += Member("exported_at", now.FormatRFC3339Nano()) + ",\n";

  // Issues that fail to load count as none; one that fails after the first
  // page ends the list where it failed.
  std::vector<db::AuditIssue> first_issues;
  if (auto page = IssuePage(ctx, store, crawl_id, 0, kDatasetIssueLimit)) first_issues = std::move(*page);
  auto issues = WriteList<db::AuditIssue>(buf, "issues", std::move(first_issues), [&](int64_t offset) {
    auto page = IssuePage(ctx, store, crawl_id, offset, kDatasetIssueLimit);
    return page ? std::move(page) : core::Result<std::vector<db::AuditIssue>>(std::vector<db::AuditIssue>());
  });
  if (!issues) return core::Fail(issues.error());

  auto nodes = WriteList<db::CrawlNode>(buf, "nodes", std::move(*first_nodes),
                                        [&](int64_t offset) { return NodePage(ctx, store, crawl_id, offset); });
  if (!nodes) {
    if (!buf.Flush(true)) return Gone();
    return core::Fail(nodes.error());
  }

  core::Json stats = nullptr;
  if (auto got = store.GetIssueStats(ctx, crawl_id)) stats = db::ToJson(*got);
  core::Json summary = nullptr;
  if (auto got = store.GetSummary(ctx, crawl_id)) summary = db::ToJson(*got);
  buf.Text() += Member("stats", stats) + ",\n";
  buf.Text() += Member("summary", summary) + ",\n";
  buf.Text() += Member("total_nodes", *nodes) + "\n}";
  if (!buf.Flush(true)) return Gone();
  return core::Ok();
}

core::Status WriteIssuesCSV(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                            const ByteSink& sink, int limit) {
  auto page = IssuePage(ctx, store, crawl_id, 0, limit);
  if (!page) return core::Fail(page.error());
  PieceBuffer buf(sink);
  if (auto st = exports::AppendIssuesCSVHeader(buf.Text()); !st) return st;
  int64_t written = 0;
  while (!page->empty()) {
    if (auto st = exports::AppendIssuesCSVRecords(buf.Text(), *page); !st) return st;
    written += static_cast<int64_t>(page->size());
    if (!buf.Flush()) return Gone();
    page = IssuePage(ctx, store, crawl_id, written, limit);
    if (!page) {
      if (!buf.Flush(true)) return Gone();
      return core::Fail(page.error());
    }
  }
  if (!buf.Flush(true)) return Gone();
  return core::Ok();
}

}  // namespace vantrel::service
