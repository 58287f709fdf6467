// Display forms of numbers, URLs, sizes, times, statuses and scores.
import type { CrawlSummary } from '../types';

const numberFormat = new Intl.NumberFormat('en-US');

export function formatNumber(n: number | null | undefined): string {
  return numberFormat.format(Number.isFinite(n) ? (n as number) : 0);
}

// "1 URL", "1,234 URLs".
export function urlCount(n: number): string {
  return `${formatNumber(n)} ${n === 1 ? 'URL' : 'URLs'}`;
}

export function formatPercent(part: number, whole: number): string {
  if (!whole) return '0%';
  return `${((part / whole) * 100).toFixed(1)}%`;
}

export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 1024) return `${Math.max(0, bytes | 0)} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = bytes / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v >= 100 ? Math.round(v) : v.toFixed(1)} ${units[i]}`;
}

export function formatMillis(ms: number): string {
  if (!Number.isFinite(ms) || ms < 0) return '0 ms';
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}

// Whole seconds as "45s", "3m 05s", "1h 02m".
export function formatSeconds(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds || 0));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ${String(s % 60).padStart(2, '0')}s`;
  return `${Math.floor(m / 60)}h ${String(m % 60).padStart(2, '0')}m`;
}

// A signed delta with one decimal: "+3.5", "-2.0", "0.0".
export function formatDelta(d: number): string {
  const v = Number((d || 0).toFixed(1));
  return `${v > 0 ? '+' : ''}${v.toFixed(1)}`;
}

function parseURL(u: string): URL | null {
  try {
    return new URL(u);
  } catch {
    return null;
  }
}

export function hostOf(u: string): string {
  return parseURL(u)?.host ?? '';
}

// A crawl in the list: its seed without scheme and trailing slash, or its ID.
export function crawlLabel(seedURL: string, crawlID: string): string {
  const s = (seedURL || '').replace(/^https?:\/\//i, '').replace(/\/+$/, '');
  return s || crawlID;
}

// A crawl as the crawl picker lists it: site, local start date and time,
// URL count and how it ended ("running" while it runs).
export function crawlOption(c: CrawlSummary, running = false): string {
  const d = new Date(c.started_at);
  const pad = (n: number) => String(n).padStart(2, '0');
  const when = Number.isNaN(d.getTime())
    ? ''
    : `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  const end = running ? 'running' : endedState(c.end_state);
  return [crawlLabel(c.seed_url, c.crawl_id), when, urlCount(c.total_urls), end].filter(Boolean).join(' · ');
}

// The state a stored crawl shows when it is opened: how it ended. A crawl
// stored before ends were recorded shows as completed.
export function endedState(endState: string | undefined): 'completed' | 'stopped' | 'interrupted' {
  return endState === 'stopped' || endState === 'interrupted' ? endState : 'completed';
}

// A page URL as the tables show it: its path (and query) on the crawled
// host, "/ (Homepage)" for the root, the full URL elsewhere.
export function displayURL(url: string, crawlHost: string): string {
  const u = parseURL(url);
  if (!u || !crawlHost || u.host.toLowerCase() !== crawlHost.toLowerCase()) return url;
  const path = u.pathname + u.search;
  return path === '/' || path === '' ? '/ (Homepage)' : path;
}

// Cuts long text in the middle-free way tables need: the start, then "…".
export function truncate(text: string, max: number): string {
  if (text.length <= max) return text;
  return `${text.slice(0, Math.max(1, max - 1))}…`;
}

export type StatusClass = '2xx' | '3xx' | '4xx' | '5xx' | 'other';
export function statusClass(code: number): StatusClass {
  if (code >= 200 && code < 300) return '2xx';
  if (code >= 300 && code < 400) return '3xx';
  if (code >= 400 && code < 500) return '4xx';
  if (code >= 500 && code < 600) return '5xx';
  return 'other';
}

export type ScoreLevel = 'good' | 'warning' | 'critical';
export function scoreLevel(score: number): ScoreLevel {
  if (score >= 85) return 'good';
  if (score >= 65) return 'warning';
  return 'critical';
}

// Grade tile styles: A+ and A share one, B, C and D have their own,
// anything else is styled as F.
export function gradeClass(grade: string): 'a' | 'b' | 'c' | 'd' | 'f' {
  switch (grade) {
    case 'A+':
    case 'A':
      return 'a';
    case 'B':
      return 'b';
    case 'C':
      return 'c';
    case 'D':
      return 'd';
    default:
      return 'f';
  }
}

// "1m2.345s" (the engine's elapsed form) as shown in the status bar: whole
// units with the fraction of seconds dropped.
export function formatElapsed(d: string): string {
  if (!d) return '0s';
  return d.replace(/(\d+)\.\d+s$/, '$1s');
}
