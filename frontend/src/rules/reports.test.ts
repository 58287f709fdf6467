import { describe, expect, it } from 'vitest';
import { chainEnd, reportForRule, type RedirectChain } from './reports';

const chain = (hops: [string, number, boolean][], extra: Partial<RedirectChain> = {}): RedirectChain => ({
  hops: hops.map(([url, status_code, crawled]) => ({ url, status_code, crawled })),
  redirects: hops.length - 1,
  is_loop: false,
  truncated: false,
  ...extra,
});

describe('redirect chain ends', () => {
  it('reads loops and cuts before the last status, then the status class', () => {
    const cases: [RedirectChain, string][] = [
      [chain([['a', 301, true], ['b', 200, true]]), 'ok'],
      [chain([['a', 301, true], ['b', 404, true]]), 'error'],
      [chain([['a', 301, true], ['b', 503, true]]), 'error'],
      [chain([['a', 301, true], ['b', 0, false]]), 'not-crawled'],
      [chain([['a', 301, true], ['b', 0, true]]), 'failed'],
      [chain([['a', 301, true], ['b', 302, true]]), 'redirect'],
      [chain([['a', 301, true], ['b', 301, true], ['a', 301, true]], { is_loop: true }), 'loop'],
      [chain([['a', 301, true], ['b', 301, true]], { truncated: true }), 'cut'],
      [chain([]), 'not-crawled'],
    ];
    for (const [c, want] of cases) expect(chainEnd(c), JSON.stringify(c.hops)).toBe(want);
  });
});

describe('reports opened from issue rules', () => {
  it('maps redirect rules in any case and nothing else', () => {
    expect(reportForRule('REDIRECT_CHAIN')).toBe('redirects');
    expect(reportForRule('redirect_loop')).toBe('redirects');
    expect(reportForRule('CANONICAL_NON_INDEXABLE')).toBe('canonicals');
    expect(reportForRule('CANONICAL_MISSING')).toBeNull();
    expect(reportForRule('NEAR_DUPLICATE_CONTENT')).toBe('duplicates');
    expect(reportForRule('DUPLICATE_TITLE')).toBeNull();
    expect(reportForRule('MISSING_TITLE')).toBeNull();
  });
});
