// The site reports the Pages tab offers beside its table, which issue rules
// open which report, and how a redirect chain ends.

export type ReportKind = 'redirects';

export const REPORTS: { kind: ReportKind; label: string }[] = [{ kind: 'redirects', label: 'Redirect chains' }];

const RULE_REPORTS: Record<string, ReportKind> = {
  redirect_chain: 'redirects',
  redirect_loop: 'redirects',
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
