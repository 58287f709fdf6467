import { describe, expect, it } from 'vitest';
import { INITIAL_QUERY, PAGE_ROWS, ROW_HEIGHT, nextSort, pageArgs, pagesInView, rowsInView } from './urlTable';

describe('URL table', () => {
  it('cycles a header through its two orders and back to crawl order', () => {
    let q = { ...INITIAL_QUERY };
    const clicks = [];
    for (let i = 0; i < 3; i++) {
      q = { ...q, ...nextSort(q, 'title') };
      clicks.push([q.sortBy, q.descending]);
    }
    expect(clicks).toEqual([['title', false], ['title', true], ['', false]]);
    // Numbers start with the largest.
    expect(nextSort(INITIAL_QUERY, 'link_score')).toEqual({ sortBy: 'link_score', descending: true });
    expect(nextSort({ ...INITIAL_QUERY, sortBy: 'link_score', descending: true }, 'link_score')).toEqual({ sortBy: 'link_score', descending: false });
  });

  it('asks for the pages around the window only, never past the end', () => {
    const h = 600;
    expect(pagesInView(0, h, 5000)).toEqual([0]);
    expect(pagesInView(0, h, 0)).toEqual([]);
    const bottom = 4999 * ROW_HEIGHT - h;
    expect(pagesInView(bottom, h, 5000)).toEqual([49]);
    expect(pagesInView(PAGE_ROWS * ROW_HEIGHT - 100, h, 5000)).toEqual([0, 1]);
    const [first, last] = rowsInView(bottom, h, 5000);
    expect(last).toBe(5000);
    expect(first).toBeGreaterThan(4900);
  });

  it('pages by offset with every filter', () => {
    const q = { ...INITIAL_QUERY, status: 404, indexable: 'no' as const, scope: 'internal' as const, sortBy: 'title' };
    expect(pageArgs('c1', q, 3)).toEqual(['c1', 404, '', 'no', '', 'internal', '', 'title', false, PAGE_ROWS, 300]);
  });
});
