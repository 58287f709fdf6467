import { describe, expect, it } from 'vitest';
import {
  crawlLabel,
  crawlOption,
  displayURL,
  endedState,
  formatBytes,
  formatDelta,
  formatElapsed,
  formatNumber,
  formatSeconds,
  gradeClass,
  scoreLevel,
  statusClass,
  truncate,
  urlCount,
} from './format';
import { descriptionBadge, titleBadge } from './snippet';
import { explain, EXPLANATIONS, FALLBACK_EXPLANATION } from './explanations';
import { keywordArgs, termLabel } from './keywords';

describe('display forms', () => {
  it.each([
    ['https://shop.test/', 'shop.test', '/ (Homepage)'],
    ['https://shop.test', 'shop.test', '/ (Homepage)'],
    ['https://shop.test/a/b?x=1', 'shop.test', '/a/b?x=1'],
    ['https://SHOP.test/a', 'shop.test', '/a'],
    ['https://cdn.shop.test/a', 'shop.test', 'https://cdn.shop.test/a'],
    ['http://shop.test:8080/a', 'shop.test', 'http://shop.test:8080/a'],
    ['not a url', 'shop.test', 'not a url'],
    ['https://shop.test/a', '', 'https://shop.test/a'],
  ])('URL %s on host %j shows as %j', (url, host, shown) => {
    expect(displayURL(url, host)).toBe(shown);
  });

  it.each([
    ['https://shop.test/', 'crawl_1', 'shop.test'],
    ['http://shop.test/blog//', 'crawl_1', 'shop.test/blog'],
    ['', 'crawl_42', 'crawl_42'],
  ])('crawl %j / %s is listed as %j', (seed, id, label) => {
    expect(crawlLabel(seed, id)).toBe(label);
  });

  it.each([
    ['completed', 'completed'],
    ['stopped', 'stopped'],
    ['interrupted', 'interrupted'],
    ['', 'completed'],
    [undefined, 'completed'],
  ])('a crawl that ended %j opens as %j', (end, shown) => {
    expect(endedState(end)).toBe(shown);
  });

  it('numbers, sizes, times and deltas', () => {
    expect(formatNumber(1234567)).toBe('1,234,567');
    expect(formatNumber(undefined)).toBe('0');
    expect(urlCount(1)).toBe('1 URL');
    expect(urlCount(12000)).toBe('12,000 URLs');
    expect([0, 1023, 1024, 1536, 5 * 1024 * 1024, 300 * 1024].map(formatBytes)).toEqual([
      '0 B', '1023 B', '1.0 KB', '1.5 KB', '5.0 MB', '300 KB',
    ]);
    expect([0, 59.9, 65, 3725].map(formatSeconds)).toEqual(['0s', '59s', '1m 05s', '1h 02m']);
    expect([3.456, -2, 0, -0.04].map(formatDelta)).toEqual(['+3.5', '-2.0', '0.0', '0.0']);
    expect(['1m2.345s', '250ms', '0s', ''].map(formatElapsed)).toEqual(['1m2s', '250ms', '0s', '0s']);
    expect(truncate('abcdef', 4)).toBe('abc…');
    expect(truncate('abcd', 4)).toBe('abcd');
  });

  it('classes of statuses, grades and scores', () => {
    expect([200, 204, 301, 404, 503, 0, 99].map(statusClass)).toEqual(['2xx', '2xx', '3xx', '4xx', '5xx', 'other', 'other']);
    expect(['A+', 'A', 'B', 'C', 'D', 'F', 'E', ''].map(gradeClass)).toEqual(['a', 'a', 'b', 'c', 'd', 'f', 'f', 'f']);
    expect([100, 85, 84.9, 65, 64.9, 0].map(scoreLevel)).toEqual(['good', 'good', 'warning', 'warning', 'critical', 'critical']);
  });
});

describe('snippet badges', () => {
  it.each([
    ['', 0, 'Title: 0/60 chars (0px)', true],
    ['a'.repeat(29), 0, 'Title: 29/60 chars (247px)', true],
    ['a'.repeat(30), 0, 'Title: 30/60 chars (255px)', false],
    ['a'.repeat(60), 512, 'Title: 60/60 chars (512px)', false],
    ['a'.repeat(61), 0, 'Title: 61/60 chars (519px)', true],
  ])('title of %#', (title, px, text, flagged) => {
    expect(titleBadge(title, px)).toEqual({ text, flagged });
  });

  it.each([
    ['b'.repeat(69), 0, 'Desc: 69/160 chars (400px)', true],
    ['b'.repeat(70), 0, 'Desc: 70/160 chars (406px)', false],
    ['b'.repeat(160), 900, 'Desc: 160/160 chars (900px)', false],
    ['b'.repeat(161), 0, 'Desc: 161/160 chars (934px)', true],
  ])('description of %#', (desc, px, text, flagged) => {
    expect(descriptionBadge(desc, px)).toEqual({ text, flagged });
  });

  it('counts characters, not UTF-16 units', () => {
    expect(titleBadge('😀'.repeat(30), 0).text).toBe('Title: 30/60 chars (255px)');
  });
});

describe('keyword alignment in the inspector', () => {
  it('asks with the page head and its text, the H2 as a list only when there is one', () => {
    const page = { url: 'https://s.test/a', title: 'Garden Tools', meta_description: 'Buy tools', h1: 'Tools', h2: 'Spades' };
    expect(keywordArgs(page)).toEqual(['https://s.test/a', 'Garden Tools', 'Buy tools', 'Tools', ['Spades'], 'Garden Tools Tools Spades Buy tools']);
    expect(keywordArgs({ ...page, h2: '', h1: '' })).toEqual(['https://s.test/a', 'Garden Tools', 'Buy tools', '', [], 'Garden Tools Buy tools']);
  });

  it('writes a term with its count and where it appears', () => {
    const t = { term: 'garden tools', count: 3, in_title: true, in_h1: true, in_meta_desc: false };
    expect(termLabel(t)).toBe('garden tools (3x) T H1');
    expect(termLabel({ ...t, in_title: false, in_h1: false, in_meta_desc: true })).toBe('garden tools (3x) M');
    expect(termLabel({ ...t, in_title: false, in_h1: false })).toBe('garden tools (3x)');
  });
});

describe('rule explanations', () => {
  it('has the fifty rules, each with its own impact and fix', () => {
    const ids = Object.keys(EXPLANATIONS);
    expect(ids).toHaveLength(50);
    for (const id of ids) {
      expect(id).toBe(id.toUpperCase());
      expect(EXPLANATIONS[id].impact.length).toBeGreaterThan(20);
      expect(EXPLANATIONS[id].fix.length).toBeGreaterThan(20);
    }
    expect(new Set(ids.map((id) => EXPLANATIONS[id].fix)).size).toBe(50);
  });

  it('looks up stored lower-case IDs and falls back for unknown ones', () => {
    expect(explain('redirect_chain')).toBe(EXPLANATIONS.REDIRECT_CHAIN);
    expect(explain('Status_4xx')).toBe(EXPLANATIONS.STATUS_4XX);
    expect(explain('geo_empty_shell')).toBe(FALLBACK_EXPLANATION);
    expect(explain('')).toBe(FALLBACK_EXPLANATION);
  });
});

describe('crawl picker', () => {
  const c = { crawl_id: 'crawl_1', seed_url: 'https://docs.example.org/', total_urls: 1173, started_at: '2026-03-04T05:06:07Z', end_state: 'stopped' } as never;
  it('names the site, the start time, the URL count and how the crawl ended', () => {
    expect(crawlOption(c)).toMatch(/^docs\.example\.org · \d{4}-\d\d-\d\d \d\d:\d\d · 1,173 URLs · stopped$/);
    expect(crawlOption(c, true)).toMatch(/ · running$/);
    expect(crawlOption({ ...(c as object), end_state: undefined, started_at: '' } as never)).toBe('docs.example.org · 1,173 URLs · completed');
  });
});
