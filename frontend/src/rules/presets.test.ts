import { describe, expect, it } from 'vitest';
import {
  choosePace,
  choosePreset,
  crawlScope,
  chooseWorkers,
  INITIAL_TUNING,
  normalizeSeed,
  PACES,
  presetLabel,
  startCall,
  tune,
  type Tuning,
} from './presets';

const pace = (label: string) => PACES.find((p) => p.label.startsWith(label))!;

describe('presets', () => {
  it.each([
    ['prospect', 1000, 10, 15, 'Prospect · 1K URLs (15/s)'],
    ['quick', 250, 10, 15, 'Quick Check · 250 URLs (15/s)'],
    ['deep', 10000, 20, 35, 'Deep Audit · 10K URLs (35/s)'],
    ['full', 50000, 40, 75, 'Full Site · 50K URLs (75/s)'],
  ] as const)('%s sets limits and pace, closes the panel and unpins', (id, maxURLs, workers, rate, label) => {
    const pinnedOpen: Tuning = { ...choosePace(INITIAL_TUNING, pace('Turbo')), panelOpen: true, maxURLs: 5000 };
    const t = choosePreset(pinnedOpen, id);
    expect(t).toMatchObject({ preset: id, maxURLs, workers, rate, panelOpen: false, pacePinned: false });
    expect(presetLabel(id, t)).toBe(label);
  });

  it('custom opens the panel and keeps the tuned values', () => {
    const t = choosePreset({ ...INITIAL_TUNING, maxURLs: 2500, rate: 7 }, 'custom');
    expect(t).toMatchObject({ preset: 'custom', panelOpen: true, maxURLs: 2500, rate: 7 });
  });

  it.each([
    [250, 15, 'Custom (250 · 15/s)'],
    [1000, 35, 'Custom (1K · 35/s)'],
    [2500, 5, 'Custom (2.5K · 5/s)'],
    [50000, 0, 'Custom (50K · Max)'],
  ])('custom label for %i URLs at %i/s', (maxURLs, rate, label) => {
    expect(presetLabel('custom', { maxURLs, rate })).toBe(label);
  });

  it('every tuning change makes the preset custom', () => {
    for (const t of [
      tune(INITIAL_TUNING, { maxURLs: 250 }),
      tune(INITIAL_TUNING, { scope: 'subdomains' }),
      tune(INITIAL_TUNING, { userAgent: 'gptbot' }),
      chooseWorkers(INITIAL_TUNING, 10),
      choosePace(INITIAL_TUNING, pace('Polite')),
    ]) {
      expect(t.preset).toBe('custom');
    }
  });
});

describe('pace and workers', () => {
  it.each([
    [5, 8],
    [10, 15],
    [20, 30],
    [40, 60],
    [80, 120],
  ])('worker chip %i without a pinned pace sets %i requests per second', (workers, rate) => {
    expect(chooseWorkers(INITIAL_TUNING, workers)).toMatchObject({ workers, rate });
  });

  it('a pace button pins the rate: worker chips then leave it alone', () => {
    const fast = choosePace(INITIAL_TUNING, pace('Fast'));
    expect(fast).toMatchObject({ rate: 35, workers: 20, pacePinned: true });
    expect(chooseWorkers(fast, 80)).toMatchObject({ rate: 35, workers: 80 });
    // A fixed preset unpins again.
    expect(chooseWorkers(choosePreset(fast, 'quick'), 20)).toMatchObject({ rate: 30 });
  });

  it('uncapped means no rate limit with 50 workers', () => {
    const t = choosePace(INITIAL_TUNING, pace('Uncapped'));
    expect(startCall('https://a.test', t).args.slice(0, 4)).toEqual(['https://a.test', 1000, 50, 0]);
  });
});

describe('starting a crawl', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['  example.com/shop  ', 'https://example.com/shop'],
    ['http://intranet.local', 'http://intranet.local'],
    ['HTTPS://Example.com', 'HTTPS://Example.com'],
    ['HTTP://x.test', 'HTTP://x.test'],
    ['   ', ''],
    ['ftp.example.com', 'https://ftp.example.com'],
    ['localhost:8080/docs', 'https://localhost:8080/docs'],
    ['example.com:8443', 'https://example.com:8443'],
    // A typed scheme stays, so the crawl can refuse it by name.
    ['htp://example.com', 'htp://example.com'],
    ['ftp://example.com', 'ftp://example.com'],
    ['mailto:team@example.com', 'mailto:team@example.com'],
  ])('seed %j becomes %j', (input, seed) => {
    expect(normalizeSeed(input)).toBe(seed);
  });

  it('passes scope, rendering and agent without credentials', () => {
    const t = tune(INITIAL_TUNING, { scope: 'subdomains', render: true, userAgent: 'googlebot_desktop' });
    expect(startCall('https://a.test', t)).toEqual({
      method: 'StartCrawlWithOptions',
      args: ['https://a.test', 1000, 10, 15, true, true, 'googlebot_desktop'],
    });
  });

  it('starts a scoped crawl only when the scope asks for more than the defaults', () => {
    const base = ['https://a.test', 1000, 10, 15, false, false, 'polite'];
    // Blank lines, white space and zero or unset numbers ask for nothing.
    const untouched = tune(INITIAL_TUNING, { includePatterns: ' \n\n', excludePatterns: '  ', maxDepth: 0, externalBudget: 0 });
    expect(crawlScope(untouched)).toBeNull();
    expect(startCall('https://a.test', untouched).method).toBe('StartCrawlWithOptions');

    const t = tune(INITIAL_TUNING, {
      includePatterns: ' /docs/ \r\n\n/guide/',
      excludePatterns: '\\.pdf$\n',
      maxDepth: 3,
      externalBudget: 200,
    });
    expect(startCall('https://a.test', t)).toEqual({
      method: 'StartCrawlWithScope',
      args: [...base, { includePatterns: ['/docs/', '/guide/'], excludePatterns: ['\\.pdf$'], maxDepth: 3, maxExternalURLs: 200 }],
    });
    // Switched off, external links have no budget to pass.
    expect(crawlScope(tune(t, { includePatterns: '', excludePatterns: '', maxDepth: 0, checkExternal: false }))).toEqual({
      checkExternalLinks: false,
    });
  });

  it('a staging crawl ignores the scope too', () => {
    const t = tune(INITIAL_TUNING, { excludePatterns: '/private/', authUser: 'qa' });
    expect(startCall('https://staging.test', t).method).toBe('StartStagingCrawl');
  });

  it.each([
    ['user only', 'qa', ''],
    ['password only', '', 's3cret'],
  ])('credentials (%s) start a staging crawl that ignores scope, rendering and agent', (_, authUser, authPassword) => {
    const t = tune(INITIAL_TUNING, { scope: 'subdomains', render: true, userAgent: 'gptbot', authUser, authPassword });
    expect(startCall('https://staging.test', t)).toEqual({
      method: 'StartStagingCrawl',
      args: ['https://staging.test', 1000, 10, 15, authUser, authPassword],
    });
  });
});
