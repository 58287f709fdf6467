// The URL table's columns, its query and which pages of rows a scrolled
// window needs. The rows themselves are always one page of the App's
// sorted, filtered answer: nothing here orders or filters rows.
import type { CrawlNode } from '../types';

export const ROW_HEIGHT = 32;
export const PAGE_ROWS = 100;

export interface Column {
  key: string; // the stored column the App sorts by
  label: string;
  numeric?: boolean;
  width: number; // px
  shown: boolean; // shown by default
}

export const COLUMNS: Column[] = [
  { key: 'status_code', label: 'Status', width: 70, shown: true },
  { key: 'url', label: 'Path', width: 320, shown: true },
  { key: 'link_score', label: 'Link score', numeric: true, width: 90, shown: true },
  { key: 'inlinks_count', label: 'Inlinks', numeric: true, width: 75, shown: true },
  { key: 'outlinks_count', label: 'Outlinks', numeric: true, width: 80, shown: false },
  { key: 'is_indexable', label: 'Indexable', width: 85, shown: true },
  { key: 'indexability_reason', label: 'Reason', width: 150, shown: false },
  { key: 'title', label: 'Title', width: 260, shown: true },
  { key: 'meta_description', label: 'Description', width: 260, shown: false },
  { key: 'h1', label: 'H1', width: 200, shown: false },
  { key: 'canonical', label: 'Canonical', width: 240, shown: false },
  { key: 'content_type', label: 'Type', width: 150, shown: false },
  { key: 'depth', label: 'Depth', numeric: true, width: 65, shown: true },
  { key: 'visible_word_count', label: 'Words', numeric: true, width: 75, shown: false },
  { key: 'size_bytes', label: 'Size', numeric: true, width: 80, shown: true },
  { key: 'response_time_ms', label: 'Latency', numeric: true, width: 80, shown: true },
];

export interface UrlQuery {
  status: number; // 0 all, or a class code (200, 301, 404, 500)
  search: string;
  indexable: '' | 'yes' | 'no';
  reason: string;
  scope: '' | 'internal' | 'external';
  contentType: string;
  sortBy: string; // '' for crawl order
  descending: boolean;
}

export const INITIAL_QUERY: UrlQuery = {
  status: 0,
  search: '',
  indexable: '',
  reason: '',
  scope: '',
  contentType: '',
  sortBy: '',
  descending: false,
};

// The arguments of QueryNodePage for one page.
export function pageArgs(crawlID: string, q: UrlQuery, page: number): unknown[] {
  return [crawlID, q.status, q.search, q.indexable, q.reason, q.scope, q.contentType, q.sortBy, q.descending, PAGE_ROWS, page * PAGE_ROWS];
}

// A header click: a new column sorts ascending (numbers descending first,
// as the largest matter most), the same column flips, and a third click on
// it goes back to crawl order.
export function nextSort(q: UrlQuery, key: string): Pick<UrlQuery, 'sortBy' | 'descending'> {
  const numeric = COLUMNS.find((c) => c.key === key)?.numeric ?? false;
  if (q.sortBy !== key) return { sortBy: key, descending: numeric };
  if (q.descending === numeric) return { sortBy: key, descending: !numeric };
  return { sortBy: '', descending: false };
}

// The pages of rows a window from scrollTop of the given height shows,
// with a screen of rows more on either side.
export function pagesInView(scrollTop: number, height: number, total: number): number[] {
  if (total <= 0) return [];
  const first = Math.max(0, Math.floor((scrollTop - height) / ROW_HEIGHT));
  const last = Math.min(total - 1, Math.ceil((scrollTop + 2 * height) / ROW_HEIGHT));
  const pages: number[] = [];
  for (let p = Math.floor(first / PAGE_ROWS); p <= Math.floor(last / PAGE_ROWS); p++) pages.push(p);
  return pages;
}

// The row indexes to render for a window (a few rows of margin).
export function rowsInView(scrollTop: number, height: number, total: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - 10);
  const last = Math.min(total, Math.ceil((scrollTop + height) / ROW_HEIGHT) + 10);
  return [first, Math.max(first, last)];
}

export function rowAt(pages: Map<number, CrawlNode[]>, index: number): CrawlNode | undefined {
  return pages.get(Math.floor(index / PAGE_ROWS))?.[index % PAGE_ROWS];
}
