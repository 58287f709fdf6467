import { describe, expect, it } from 'vitest';
import type { CrawlSummary } from '../types';
import { defaultBaseline, timeOf } from './baseline';

const crawl = (crawl_id: string, seed_url: string, started_at: string) =>
  ({ crawl_id, seed_url, started_at }) as CrawlSummary;

describe('default baseline', () => {
  const current = crawl('now', 'https://docs.test/', '2026-03-02T10:00:00.5Z');
  const list = [
    current,
    crawl('other-site', 'https://shop.test/', '2026-03-02T09:59:00Z'), // newer, but another site
    crawl('older', 'https://docs.test/library/', '2026-03-01T08:00:00Z'),
    crawl('newest-earlier', 'https://docs.test/', '2026-03-02T10:00:00.123456789Z'),
    crawl('later', 'https://docs.test/', '2026-03-03T10:00:00Z'), // after the current crawl
    crawl('other-port', 'https://docs.test:8443/', '2026-03-02T09:00:00Z'),
  ];

  it('is the newest earlier crawl of the same host', () => {
    expect(defaultBaseline(current, list)).toBe('newest-earlier');
    expect(defaultBaseline(current, list.filter((c) => c.crawl_id !== 'newest-earlier'))).toBe('older');
  });

  it.each([
    ['only other sites and later crawls', [current, list[1], list[4], list[5]]],
    ['no other crawl', [current]],
  ])('is none with %s', (_, crawls) => {
    expect(defaultBaseline(current, crawls)).toBe('');
  });

  it('is none while the current crawl is not known', () => {
    expect(defaultBaseline(null, list)).toBe('');
    expect(defaultBaseline(crawl('now', '', current.started_at), list)).toBe('');
  });

  it.each([
    ['2026-03-02T10:00:00Z', Date.UTC(2026, 2, 2, 10)],
    ['2026-03-02T10:00:00.25Z', Date.UTC(2026, 2, 2, 10) + 250],
    ['2026-03-02T10:00:00.123456789+01:00', Date.UTC(2026, 2, 2, 9) + 123.456789],
  ])('reads the time %s', (text, ms) => {
    expect(timeOf(text)).toBeCloseTo(ms, 3);
  });
  it('reads no time from other text', () => {
    expect(timeOf('yesterday')).toBeNaN();
  });
});
