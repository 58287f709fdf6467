// The site reports the Pages tab offers beside its table, which issue rules
// open which report, and how a redirect chain ends.

export type ReportKind = 'redirects' | 'canonicals' | 'duplicates';

export const REPORTS: { kind: ReportKind; label: string }[] = [
  { kind: 'redirects', label: 'Redirect chains' },
  { kind: 'canonicals', label: 'Canonicals elsewhere' },
  { kind: 'duplicates', label: 'Duplicate content' },
];

const RULE_REPORTS: Record<string, ReportKind> = {
  redirect_chain: 'redirects',
  redirect_loop: 'redirects',
  canonical_external: 'canonicals',
  canonical_loop: 'canonicals',
  canonical_non_indexable: 'canonicals',
  exact_duplicate_content: 'duplicates',
  near_duplicate_content: 'duplicates',
};

// The report an issue rule's group links to, if any (rule IDs in any case).
export function reportForRule(ruleID: string): ReportKind | null {
  return RULE_REPORTS[ruleID.toLowerCase()] ?? null;
}

export interface RedirectHop {
  url: string;
  status_code: number;
  crawled: boolean;
}

export interface RedirectChain {
  hops: RedirectHop[];
  redirects: number;
  is_loop: boolean;
  truncated: boolean;
}

export interface RedirectChainPage {
  chains: RedirectChain[];
  total: number;
  offset: number;
  loops: number;
  multi_hop: number;
  max_redirects: number;
}

export type ChainEnd = 'loop' | 'cut' | 'not-crawled' | 'ok' | 'redirect' | 'error' | 'failed';

// How a chain ends: a loop or cut at the step limit first, then by the
// last hop's status (0 for a crawled URL that gave no answer).
export function chainEnd(c: RedirectChain): ChainEnd {
  if (c.is_loop) return 'loop';
  if (c.truncated) return 'cut';
  const last = c.hops[c.hops.length - 1];
  if (!last || !last.crawled) return 'not-crawled';
  if (last.status_code >= 200 && last.status_code < 300) return 'ok';
  if (last.status_code >= 300 && last.status_code < 400) return 'redirect';
  if (last.status_code >= 400) return 'error';
  return 'failed';
}

export const CHAIN_END_LABEL: Record<ChainEnd, string> = {
  loop: 'Loop',
  cut: 'Cut at the step limit',
  'not-crawled': 'Ends at an uncrawled URL',
  ok: 'Ends OK',
  redirect: 'Ends at a redirect',
  error: 'Ends in an error',
  failed: 'Ends without an answer',
};

export interface CanonicalisedPage {
  url: string;
  status_code: number;
  canonical: string;
  target_crawled: boolean;
  target_status: number;
  target_indexable: boolean;
  target_canonical: string;
  problem: '' | 'external' | 'not_crawled' | 'redirects' | 'error' | 'canonicalised' | 'non_indexable';
}

export interface CanonicalPage {
  pages: CanonicalisedPage[];
  total: number;
  offset: number;
  with_problem: number;
}

export const CANONICAL_PROBLEM_LABEL: Record<CanonicalisedPage['problem'], string> = {
  '': 'Target OK',
  external: 'Points to another host',
  not_crawled: 'Target not crawled',
  redirects: 'Target redirects',
  error: 'Target fails',
  canonicalised: 'Target points on again',
  non_indexable: 'Target not indexable',
};

export interface DuplicateGroup {
  kind: 'exact' | 'near';
  content_hash: string;
  max_distance: number;
  pages: { url: string; title: string; words: number; link_score: number }[];
}

export interface DuplicateGroupPage {
  groups: DuplicateGroup[];
  total: number;
  offset: number;
  exact_groups: number;
  near_groups: number;
  exact_pages: number;
  near_pages: number;
}
