import { describe, expect, it } from 'vitest';
import type { CrawlSummary, URLChange, URLFacts } from '../types';
import { changeLines, compareChoices } from './compare';

const crawl = (crawl_id: string, seed_url: string, started_at: string) => ({ crawl_id, seed_url, started_at }) as CrawlSummary;
const facts = (f: Partial<URLFacts>): URLFacts => ({
  status: 200, title: 'T', description: 'D', h1: 'H', canonical: '', indexable: true, indexabilityReason: 'Indexable', ...f,
});

describe('compare choices', () => {
  it('are the other crawls of the same host and port, newest first', () => {
    const current = crawl('now', 'https://docs.test/', '2026-03-02T10:00:00Z');
    const list = [
      crawl('old', 'https://docs.test/a/', '2026-03-01T10:00:00Z'),
      current,
      crawl('shop', 'https://shop.test/', '2026-03-02T09:00:00Z'),
      crawl('later', 'https://docs.test/', '2026-03-03T10:00:00Z'),
      crawl('port', 'https://docs.test:8443/', '2026-03-02T09:00:00Z'),
    ];
    expect(compareChoices(current, list).map((c) => c.crawl_id)).toEqual(['later', 'old']);
    expect(compareChoices(null, list)).toEqual([]);
  });
});

describe('change lines', () => {
  it('show only the changed fields of a changed URL, before and after', () => {
    const c: URLChange = {
      url: 'u', kind: 'changed', fields: ['status', 'indexability'],
      before: facts({}), after: facts({ status: 404, title: 'X', indexable: false, indexabilityReason: 'Client Error' }),
    };
    expect(changeLines(c)).toEqual([
      { field: 'status', before: '200', after: '404' },
      { field: 'indexability', before: 'Indexable', after: 'Non-indexable: Client Error' },
    ]);
  });

  it('leave the missing side of an added or removed URL empty', () => {
    const added: URLChange = { url: 'u', kind: 'added', fields: [], before: null, after: facts({ indexable: false, indexabilityReason: '' }) };
    expect(changeLines(added)).toEqual([
      { field: 'status', before: '', after: '200' },
      { field: 'title', before: '', after: 'T' },
      { field: 'indexability', before: '', after: 'Non-indexable' },
    ]);
    const removed: URLChange = { ...added, kind: 'removed', before: facts({}), after: null };
    expect(changeLines(removed).map((l) => l.after)).toEqual(['', '', '']);
  });
});
