// The records the App returns, with the JSON keys it sends.

export interface CrawlSummary {
  crawl_id: string;
  seed_url: string;
  total_urls: number;
  status_2xx_count: number;
  status_3xx_count: number;
  status_4xx_count: number;
  status_5xx_count: number;
  total_edges: number;
  internal_links: number;
  external_links: number;
  indexable_count: number;
  avg_response_ms: number;
  total_size_bytes: number;
  started_at: string;
  finished_at: string;
  duration_seconds: number;
  external_checks?: number;
  budget_note?: string;
  // "running", "completed", "stopped", "interrupted", or "" when not recorded.
  end_state?: string;
}

export interface CrawlNode {
  id: number;
  crawl_id: string;
  url: string;
  status_code: number;
  status_text: string;
  content_type: string;
  title: string;
  title_count: number;
  title_pixel_width: number;
  meta_description: string;
  meta_desc_count: number;
  desc_pixel_width: number;
  h1: string;
  h1_count: number;
  h2: string;
  h2_count: number;
  canonical: string;
  robots_directives: string;
  visible_word_count: number;
  depth: number;
  size_bytes: number;
  response_time_ms: number;
  is_indexable: boolean;
  indexability_reason: string;
  link_score: number;
  inlinks_count: number;
  outlinks_count: number;
}

export interface CrawlEdge {
  source_url: string;
  target_url: string;
  anchor_text: string;
  rel: string;
  is_internal: boolean;
}

export interface AuditIssue {
  id: number;
  url: string;
  category: string;
  severity: string;
  rule_id: string;
  message: string;
  details: string;
  impact_score: number;
}

export interface IssueGroup {
  rule_id: string;
  category: string;
  severity: string;
  message: string;
  details: string;
  count: number;
  max_impact: number;
  total_impact: number;
  sample_urls: string[] | null;
}

export interface IssueStats {
  critical_count: number;
  warning_count: number;
  info_count: number;
  total_issues: number;
}

export interface ScoreDeduction {
  rule_id: string;
  description: string;
  affected_count: number;
  points_lost: number;
  potential_gain: number;
  remediation: string;
}

export interface DimensionScore {
  id: string;
  name: string;
  weight: number;
  score: number;
  grade: string;
  status: string;
  passed_checks: number;
  failed_checks: number;
  top_deductions: ScoreDeduction[];
}

export interface SiteScorecard {
  // Set when no page of the site could be fetched: the seed's error. The
  // crawl then has no score (null) and the grade "not graded".
  unreachable?: string;
  crawl_id: string;
  overall_score: number | null;
  overall_grade: string;
  build_gate_passed: boolean;
  total_urls: number;
  total_issues: number;
  dimensions: DimensionScore[];
  quickest_wins: ScoreDeduction[];
}

export interface DimensionDelta {
  id: string;
  name: string;
  baseline_score: number;
  current_score: number;
  delta: number;
}

export interface FeedbackLoopReport {
  score_delta: number;
  tasks_resolved: number;
  total_page_defects_fixed: number;
  // Pages with a baseline defect that are gone from the current crawl or no
  // longer answer 2xx: neither fixed nor open.
  total_urls_gone: number;
  tasks_gone: number;
  tasks_still_open: number;
  new_regressions: number;
  dimension_deltas: DimensionDelta[] | null;
  remaining_priorities: unknown[] | null;
}

export interface CrawlProgress {
  crawl_id: string;
  state: string;
  crawled_count: number;
  queued_count: number;
  urls_per_second: number;
  elapsed_duration: string;
  budget_note?: string;
}

export interface KeywordTerm {
  term: string;
  count: number;
  in_title: boolean;
  in_h1: boolean;
  in_meta_desc: boolean;
}

export interface KeywordAlignmentReport {
  overall_alignment_score: number;
  top_unigrams: KeywordTerm[] | null;
  top_bigrams: KeywordTerm[] | null;
}

export interface QueryResult {
  nodes: CrawlNode[] | null;
  total: number;
}

export interface IssueResult {
  issues: AuditIssue[] | null;
  total: number;
}

export type CrawlState = 'idle' | 'running' | 'paused' | 'stopped' | 'completed' | 'interrupted';

export interface ValueCount {
  value: string;
  count: number;
}

export interface NodeFacets {
  content_types: ValueCount[];
  indexability_reasons: ValueCount[];
  internal: number;
  external: number;
}

export interface LinkPage {
  links: CrawlEdge[] | null;
  total: number;
}

export interface TreeFolder {
  path: string;
  count: number;
  ok: number;
  redirects: number;
  errors: number;
  avg_link_score: number;
  avg_words: number;
}

export interface TreeLevel {
  prefix: string;
  count: number;
  folders: TreeFolder[];
  files: { path: string; url: string; status_code: number; link_score: number }[];
  files_total: number;
  site_urls: number;
  external_hosts: ValueCount[];
  external_urls: number;
}

// One URL's compared values in one crawl (QueryURLChanges).
export interface URLFacts {
  status: number;
  title: string;
  description: string;
  h1: string;
  canonical: string;
  indexable: boolean;
  indexabilityReason: string;
}

export type URLChangeKind = 'added' | 'removed' | 'changed';
export type URLChangeField = 'status' | 'title' | 'description' | 'h1' | 'canonical' | 'indexability';

export interface URLChange {
  url: string;
  kind: URLChangeKind;
  fields: URLChangeField[];
  before: URLFacts | null;
  after: URLFacts | null;
}

export interface URLChangePage {
  items: URLChange[];
  total: number;
  counts: Record<URLChangeKind, number>;
}
