// The URL table's data and calls: the query (filters and order), the
// filters' choices, the count of all matching rows and the pages of rows
// fetched so far for the current query. A new query or crawl drops the
// pages; new data of the same query (a running crawl) refetches the pages
// in view.
import { useCallback, useEffect, useRef, useState } from 'react';
import { call } from '../client';
import type { CrawlNode, NodeFacets } from '../types';
import { COLUMNS, INITIAL_QUERY, pageArgs, type UrlQuery } from '../rules/urlTable';

const COLUMNS_KEY = 'vantrel_url_columns';

function storedColumns(): string[] {
  try {
    const v = JSON.parse(localStorage.getItem(COLUMNS_KEY) ?? 'null');
    if (Array.isArray(v) && v.every((x) => typeof x === 'string')) return v;
  } catch {
    /* the default set */
  }
  return COLUMNS.filter((c) => c.shown).map((c) => c.key);
}

export interface UrlTable {
  query: UrlQuery;
  setQuery: (change: Partial<UrlQuery>) => void;
  total: number;
  loaded: boolean; // the first page of the current query has answered
  pages: Map<number, CrawlNode[]>;
  need: (pages: number[]) => void;
  facets: NodeFacets | null;
  columns: string[];
  toggleColumn: (key: string) => void;
}

export function useUrlTable(crawlID: string, version: number): UrlTable {
  const [query, setQueryState] = useState<UrlQuery>(INITIAL_QUERY);
  const [total, setTotal] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const [pages, setPages] = useState<Map<number, CrawlNode[]>>(new Map());
  const [facets, setFacets] = useState<NodeFacets | null>(null);
  const [columns, setColumns] = useState<string[]>(storedColumns);
  // The generation of the current query: answers of older ones are dropped.
  const gen = useRef(0);
  const requested = useRef(new Set<number>());
  const inView = useRef<number[]>([0]);

  const fetchPage = useCallback(
    (page: number, g: number) => {
      if (!crawlID) return;
      requested.current.add(page);
      call<{ nodes: CrawlNode[] | null; total: number }>('QueryNodePage', ...pageArgs(crawlID, query, page))
        .then((r) => {
          if (g !== gen.current) return;
          setTotal(r.total);
          setLoaded(true);
          setPages((prev) => new Map(prev).set(page, r.nodes ?? []));
        })
        .catch((err) => {
          if (g === gen.current) requested.current.delete(page);
          console.error('load pages', err);
        });
    },
    [crawlID, query],
  );

  // A new query or crawl: start from the first page.
  useEffect(() => {
    const g = ++gen.current;
    requested.current = new Set();
    setPages(new Map());
    setLoaded(false);
    inView.current = [0];
    fetchPage(0, g);
  }, [fetchPage]);

  // New data of the same query: the pages in view again, others dropped.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const g = ++gen.current;
    requested.current = new Set();
    for (const p of inView.current) fetchPage(p, g);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [version]);

  useEffect(() => {
    if (!crawlID) return;
    call<NodeFacets>('GetNodeFacets', crawlID)
      .then(setFacets)
      .catch((err) => console.error('load filter choices', err));
  }, [crawlID, version]);

  const need = useCallback(
    (want: number[]) => {
      inView.current = want;
      for (const p of want) if (!requested.current.has(p)) fetchPage(p, gen.current);
    },
    [fetchPage],
  );

  const setQuery = useCallback((change: Partial<UrlQuery>) => setQueryState((q) => ({ ...q, ...change })), []);
  const toggleColumn = useCallback((key: string) => {
    setColumns((cols) => {
      const next = cols.includes(key) ? cols.filter((c) => c !== key) : COLUMNS.map((c) => c.key).filter((k) => k === key || cols.includes(k));
      localStorage.setItem(COLUMNS_KEY, JSON.stringify(next));
      return next;
    });
  }, []);

  return { query, setQuery, total, loaded, pages, need, facets, columns, toggleColumn };
}
