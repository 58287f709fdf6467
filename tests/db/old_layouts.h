// Layouts of the database file made by earlier builds, for tests that open
// such a file and check that it upgrades in place.
#pragma once

namespace vantrel::testing {

// The last released build: links stored as text, new links first written
// to an unindexed side table.
inline constexpr const char* kReleasedLayout = R"sql(
CREATE TABLE IF NOT EXISTS crawl_nodes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  crawl_id TEXT NOT NULL,
  url TEXT NOT NULL,
  normalized_url TEXT NOT NULL,
  status_code INTEGER NOT NULL,
  status_text TEXT,
  content_type TEXT,
  title TEXT,
  title_count INTEGER NOT NULL DEFAULT 0,
  title_pixel_width INTEGER NOT NULL DEFAULT 0,
  meta_description TEXT,
  meta_desc_count INTEGER NOT NULL DEFAULT 0,
  desc_pixel_width INTEGER NOT NULL DEFAULT 0,
  h1 TEXT,
  h1_count INTEGER NOT NULL DEFAULT 0,
  h2 TEXT DEFAULT '',
  h2_count INTEGER NOT NULL DEFAULT 0,
  canonical TEXT,
  canonical_count INTEGER NOT NULL DEFAULT 0,
  robots_directives TEXT,
  visible_word_count INTEGER NOT NULL DEFAULT 0,
  depth INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  response_time_ms INTEGER NOT NULL,
  is_indexable BOOLEAN NOT NULL,
  indexability_reason TEXT,
  content_hash TEXT,
  sim_hash INTEGER NOT NULL DEFAULT 0,
  link_score REAL NOT NULL DEFAULT 0.0,
  inlinks_count INTEGER NOT NULL DEFAULT 0,
  outlinks_count INTEGER NOT NULL DEFAULT 0,
  created_at DATETIME NOT NULL
);
CREATE TABLE IF NOT EXISTS crawl_edges (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  crawl_id TEXT NOT NULL,
  source_url TEXT NOT NULL,
  target_url TEXT NOT NULL,
  source_hash INTEGER NOT NULL DEFAULT 0,
  target_hash INTEGER NOT NULL DEFAULT 0,
  anchor_text TEXT,
  rel TEXT,
  position INTEGER NOT NULL DEFAULT 0,
  is_internal BOOLEAN NOT NULL
);
CREATE TABLE IF NOT EXISTS crawl_edges_pending (
  id INTEGER PRIMARY KEY,
  crawl_id TEXT NOT NULL,
  source_url TEXT NOT NULL,
  target_url TEXT NOT NULL,
  source_hash INTEGER NOT NULL DEFAULT 0,
  target_hash INTEGER NOT NULL DEFAULT 0,
  anchor_text TEXT,
  rel TEXT,
  position INTEGER NOT NULL DEFAULT 0,
  is_internal BOOLEAN NOT NULL
);
CREATE TABLE IF NOT EXISTS audit_issues (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  crawl_id TEXT NOT NULL,
  url TEXT NOT NULL,
  category TEXT NOT NULL,
  severity TEXT NOT NULL,
  rule_id TEXT NOT NULL,
  message TEXT NOT NULL,
  details TEXT,
  impact_score REAL NOT NULL DEFAULT 0.0,
  created_at DATETIME NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_nodes_crawl_url ON crawl_nodes(crawl_id, normalized_url);
CREATE INDEX IF NOT EXISTS idx_nodes_status ON crawl_nodes(crawl_id, status_code);
CREATE INDEX IF NOT EXISTS idx_nodes_indexable ON crawl_nodes(crawl_id, is_indexable);
CREATE INDEX IF NOT EXISTS idx_nodes_link_score ON crawl_nodes(crawl_id, link_score DESC);
CREATE INDEX IF NOT EXISTS idx_nodes_search ON crawl_nodes(crawl_id, id, status_code, is_indexable, url, title, h1);
CREATE INDEX IF NOT EXISTS idx_edges_source_hash ON crawl_edges(crawl_id, source_hash);
CREATE INDEX IF NOT EXISTS idx_edges_target_hash ON crawl_edges(crawl_id, target_hash);
CREATE INDEX IF NOT EXISTS idx_issues_crawl_sev ON audit_issues(crawl_id, severity);
CREATE INDEX IF NOT EXISTS idx_issues_crawl_cat ON audit_issues(crawl_id, category);
DROP INDEX IF EXISTS idx_issues_crawl_rule;
CREATE INDEX IF NOT EXISTS idx_issues_rule_groups
  ON audit_issues(crawl_id, rule_id, id, severity, category, impact_score, message, details);
CREATE INDEX IF NOT EXISTS idx_issues_rule_impact ON audit_issues(crawl_id, rule_id, impact_score DESC);
CREATE INDEX IF NOT EXISTS idx_issues_url ON audit_issues(crawl_id, url);
CREATE INDEX IF NOT EXISTS idx_issues_impact ON audit_issues(crawl_id, impact_score DESC);
)sql";

// The first layout: no hashes or positions on links, no counts or link
// metrics on nodes, no impacts on issues.
inline constexpr const char* kFirstLayout = R"sql(
CREATE TABLE crawl_nodes (id INTEGER PRIMARY KEY AUTOINCREMENT, crawl_id TEXT NOT NULL, url TEXT NOT NULL,
  normalized_url TEXT NOT NULL, status_code INTEGER NOT NULL, status_text TEXT, content_type TEXT, title TEXT,
  meta_description TEXT, h1 TEXT, canonical TEXT, depth INTEGER NOT NULL, size_bytes INTEGER NOT NULL,
  response_time_ms INTEGER NOT NULL, is_indexable BOOLEAN NOT NULL, indexability_reason TEXT,
  created_at DATETIME NOT NULL);
CREATE TABLE crawl_edges (id INTEGER PRIMARY KEY AUTOINCREMENT, crawl_id TEXT NOT NULL, source_url TEXT NOT NULL,
  target_url TEXT NOT NULL, anchor_text TEXT, rel TEXT, is_internal BOOLEAN NOT NULL);
CREATE TABLE audit_issues (id INTEGER PRIMARY KEY AUTOINCREMENT, crawl_id TEXT NOT NULL, url TEXT NOT NULL,
  category TEXT NOT NULL, severity TEXT NOT NULL, rule_id TEXT NOT NULL, message TEXT NOT NULL, details TEXT,
  created_at DATETIME NOT NULL);
CREATE INDEX idx_issues_crawl_rule ON audit_issues(crawl_id, rule_id);
)sql";

}  // namespace vantrel::testing
