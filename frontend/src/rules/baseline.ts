// Which earlier crawl a comparison starts from.
import type { CrawlSummary } from '../types';
import { hostOf } from './format';

// An RFC 3339 time in milliseconds, fractions of any length kept; NaN when
// it does not read as one.
export function timeOf(text: string): number {
  const m = /^(.*T\d\d:\d\d:\d\d)(\.\d+)?(Z|[+-]\d\d:\d\d)$/i.exec(text || '');
  if (!m) return NaN;
  return Date.parse(m[1] + m[3]) + Number(`0${m[2] ?? ''}`) * 1000;
}

// The baseline picked before the user picks one: the newest crawl of the
// same host (and port) that started before the current one; '' (none) when
// there is no such crawl or the current crawl is not known yet. A crawl of
// another site is never a default: comparing two sites reports nonsense.
export function defaultBaseline(current: CrawlSummary | null, crawls: CrawlSummary[]): string {
  if (!current) return '';
  const host = hostOf(current.seed_url);
  const started = timeOf(current.started_at);
  if (!host || Number.isNaN(started)) return '';
  let best = '';
  let bestTime = -Infinity;
  for (const c of crawls) {
    if (c.crawl_id === current.crawl_id || hostOf(c.seed_url) !== host) continue;
    const t = timeOf(c.started_at);
    if (!(t < started) || t <= bestTime) continue;
    best = c.crawl_id;
    bestTime = t;
  }
  return best;
}
