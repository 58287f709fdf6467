// Crawl presets, the tuning panel's choices and the rules that tie them
// together: a fixed preset sets limits and pace at once, every hand-made
// change turns the preset into "custom", and a pace button pins the rate
// so worker chips stop deriving it.

export type PresetId = 'prospect' | 'quick' | 'deep' | 'full' | 'custom';
export type Scope = 'host' | 'subdomains';
export type UserAgentPreset = 'polite' | 'googlebot_desktop' | 'gptbot';

export interface Tuning {
  preset: PresetId;
  panelOpen: boolean;
  maxURLs: number;
  workers: number;
  rate: number; // requests per second; 0 means no limit
  pacePinned: boolean;
  scope: Scope;
  render: boolean;
  userAgent: UserAgentPreset;
  authUser: string;
  authPassword: string;
  // Which found URLs the crawl keeps: regular expressions, one a line,
  // searched for anywhere in the URL (the start page is always crawled).
  includePatterns: string;
  excludePatterns: string;
  maxDepth: number; // deepest link depth; 0 keeps the crawl's default
  checkExternal: boolean; // fetch external links once for their status
  externalBudget: number; // external checks at most; 0 as many as Maximum URLs
}

interface FixedPreset {
  id: Exclude<PresetId, 'custom'>;
  label: string;
  maxURLs: number;
  workers: number;
  rate: number;
}

export const FIXED_PRESETS: readonly FixedPreset[] = [
  { id: 'prospect', label: 'Prospect · 1K URLs (15/s)', maxURLs: 1000, workers: 10, rate: 15 },
  { id: 'quick', label: 'Quick Check · 250 URLs (15/s)', maxURLs: 250, workers: 10, rate: 15 },
  { id: 'deep', label: 'Deep Audit · 10K URLs (35/s)', maxURLs: 10000, workers: 20, rate: 35 },
  { id: 'full', label: 'Full Site · 50K URLs (75/s)', maxURLs: 50000, workers: 40, rate: 75 },
];

export const MAX_URL_CHIPS = [250, 1000, 2500, 5000, 10000, 50000] as const;
export const WORKER_CHIPS = [5, 10, 20, 40, 80] as const;

export interface Pace {
  label: string;
  rate: number;
  workers: number;
}
export const PACES: readonly Pace[] = [
  { label: 'Stealth · 5/s', rate: 5, workers: 5 },
  { label: 'Polite · 15/s', rate: 15, workers: 10 },
  { label: 'Fast · 35/s', rate: 35, workers: 20 },
  { label: 'Turbo · 75/s', rate: 75, workers: 40 },
  { label: 'Uncapped', rate: 0, workers: 50 },
];

export const USER_AGENTS: readonly { id: UserAgentPreset; label: string }[] = [
  { id: 'polite', label: 'Vantrel Polite' },
  { id: 'googlebot_desktop', label: 'Googlebot Desktop' },
  { id: 'gptbot', label: 'GPTBot (AI)' },
];

export const INITIAL_TUNING: Tuning = {
  preset: 'prospect',
  panelOpen: false,
  maxURLs: 1000,
  workers: 10,
  rate: 15,
  pacePinned: false,
  scope: 'host',
  render: false,
  userAgent: 'polite',
  authUser: '',
  authPassword: '',
  includePatterns: '',
  excludePatterns: '',
  maxDepth: 0,
  checkExternal: true,
  externalBudget: 0,
};

// 250 -> "250", 1000 -> "1K", 2500 -> "2.5K", 50000 -> "50K".
export function formatURLCount(n: number): string {
  if (n < 1000) return String(n);
  const k = n / 1000;
  return `${Number.isInteger(k) ? k : Number(k.toFixed(1))}K`;
}

export function formatRate(rate: number): string {
  return rate === 0 ? 'Max' : `${rate}/s`;
}

export function presetLabel(id: PresetId, t: Pick<Tuning, 'maxURLs' | 'rate'>): string {
  if (id === 'custom') return `Custom (${formatURLCount(t.maxURLs)} · ${formatRate(t.rate)})`;
  return FIXED_PRESETS.find((p) => p.id === id)!.label;
}

// The rate that a worker count implies when no pace button pins it.
export function rateForWorkers(workers: number): number {
  return Math.max(1, Math.round(workers * 1.5));
}

export function choosePreset(t: Tuning, id: PresetId): Tuning {
  if (id === 'custom') return { ...t, preset: 'custom', panelOpen: true };
  const p = FIXED_PRESETS.find((x) => x.id === id);
  if (!p) return t;
  return { ...t, preset: id, panelOpen: false, pacePinned: false, maxURLs: p.maxURLs, workers: p.workers, rate: p.rate };
}

// Every hand-made change of the tuning panel goes through here.
export function tune(t: Tuning, change: Partial<Omit<Tuning, 'preset' | 'panelOpen'>>): Tuning {
  return { ...t, ...change, preset: 'custom' };
}

export function choosePace(t: Tuning, pace: Pace): Tuning {
  return tune(t, { rate: pace.rate, workers: pace.workers, pacePinned: true });
}

export function chooseWorkers(t: Tuning, workers: number): Tuning {
  return tune(t, t.pacePinned ? { workers } : { workers, rate: rateForWorkers(workers) });
}

export type StartCall =
  | { method: 'StartStagingCrawl'; args: [string, number, number, number, string, string] }
  | { method: 'StartCrawlWithOptions'; args: [string, number, number, number, boolean, boolean, string] }
  | { method: 'StartCrawlWithScope'; args: [string, number, number, number, boolean, boolean, string, CrawlScope] };

// The scope object of StartCrawlWithScope; a field left out keeps the
// crawl's default.
export interface CrawlScope {
  includePatterns?: string[];
  excludePatterns?: string[];
  maxDepth?: number;
  checkExternalLinks?: boolean;
  maxExternalURLs?: number;
}

// The patterns of a text field, one a line: trimmed, blank lines dropped.
export function patternLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

// What the tuning asks of the crawl's scope beyond the defaults; null when
// nothing (the crawl then starts as it always did).
export function crawlScope(t: Tuning): CrawlScope | null {
  const scope: CrawlScope = {};
  const include = patternLines(t.includePatterns);
  const exclude = patternLines(t.excludePatterns);
  if (include.length > 0) scope.includePatterns = include;
  if (exclude.length > 0) scope.excludePatterns = exclude;
  if (Number.isInteger(t.maxDepth) && t.maxDepth > 0) scope.maxDepth = t.maxDepth;
  if (!t.checkExternal) {
    scope.checkExternalLinks = false;
  } else if (Number.isInteger(t.externalBudget) && t.externalBudget > 0) {
    scope.maxExternalURLs = t.externalBudget;
  }
  return Object.keys(scope).length > 0 ? scope : null;
}

// The seed a user typed, as the crawl starts it: trimmed, and https://
// unless a scheme is given. Empty input gives "".
// The scheme a typed address names, lower-cased, as the crawl itself
// reads it: "htp" for "htp://x", "mailto" for "mailto:a@b"; '' for
// "example.com" or "localhost:8080/docs" (a host and its port).
export function typedScheme(input: string): string {
  const m = /^([a-z][a-z0-9+.-]*):([\s\S]*)$/i.exec(input.trim());
  if (!m) return '';
  const [, name, rest] = m;
  if (!rest.startsWith('//') && (name.includes('.') || /^\d*([/?#]|$)/.test(rest))) return '';
  return name.toLowerCase();
}

// "https://" goes in front of an address without a scheme; one typed with
// a scheme stays as it is, so that a mistyped "htp://" is refused by name
// instead of being crawled as the host "htp".
export function normalizeSeed(input: string): string {
  const url = input.trim();
  if (url === '') return '';
  return typedScheme(url) ? url : `https://${url}`;
}

// Which start method the tuning asks for: entered credentials mean a
// staging crawl (which has no scope, rendering or agent choices); scope
// patterns, a depth or external-check choice a crawl within that scope.
export function startCall(seed: string, t: Tuning): StartCall {
  if (t.authUser !== '' || t.authPassword !== '') {
    return { method: 'StartStagingCrawl', args: [seed, t.maxURLs, t.workers, t.rate, t.authUser, t.authPassword] };
  }
  const scope = crawlScope(t);
  if (scope) {
    return {
      method: 'StartCrawlWithScope',
      args: [seed, t.maxURLs, t.workers, t.rate, t.scope === 'subdomains', t.render, t.userAgent, scope],
    };
  }
  return {
    method: 'StartCrawlWithOptions',
    args: [seed, t.maxURLs, t.workers, t.rate, t.scope === 'subdomains', t.render, t.userAgent],
  };
}
