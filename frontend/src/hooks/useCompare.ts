// The comparison view's state and calls: the other crawl (the newest
// earlier crawl of the same site until the user picks one), the kind and
// field filters, and one page of URL differences from the App. The earlier
// of the two crawls is always the "before" side.
import { useEffect, useMemo, useState } from 'react';
import { call } from '../client';
import type { CrawlSummary, URLChangeField, URLChangeKind, URLChangePage } from '../types';
import { defaultBaseline, timeOf } from '../rules/baseline';
import { compareChoices } from '../rules/compare';

export const COMPARE_PAGE = 100;

export function useCompare(crawlID: string, crawls: CrawlSummary[], version: number) {
  const current = useMemo(() => crawls.find((c) => c.crawl_id === crawlID) ?? null, [crawls, crawlID]);
  const choices = useMemo(() => compareChoices(current, crawls), [current, crawls]);
  const fallback = useMemo(() => defaultBaseline(current, crawls), [current, crawls]);
  const [picked, setPicked] = useState('');
  const [kind, setKindState] = useState<'' | URLChangeKind>('');
  const [field, setFieldState] = useState<'' | URLChangeField>('');
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<URLChangePage | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    setPicked('');
    setOffset(0);
  }, [crawlID]);

  const other = choices.some((c) => c.crawl_id === picked) ? picked : fallback;
  const otherCrawl = choices.find((c) => c.crawl_id === other) ?? null;
  const otherIsLater = !!current && !!otherCrawl && timeOf(otherCrawl.started_at) > timeOf(current.started_at);
  const beforeID = otherIsLater ? crawlID : other;
  const afterID = otherIsLater ? other : crawlID;

  useEffect(() => {
    if (!crawlID || !other) {
      setPage(null);
      return;
    }
    let live = true;
    call<URLChangePage>('QueryURLChanges', beforeID, afterID, kind, field, COMPARE_PAGE, offset)
      .then((p) => {
        if (!live) return;
        setPage(p);
        setError('');
      })
      .catch((err) => live && setError(String(err?.message ?? err)));
    return () => {
      live = false;
    };
  }, [crawlID, other, beforeID, afterID, kind, field, offset, version]);

  return {
    choices,
    other,
    setOther: (id: string) => {
      setPicked(id);
      setOffset(0);
    },
    beforeID,
    afterID,
    kind,
    setKind: (k: '' | URLChangeKind) => {
      setKindState(k);
      setOffset(0);
    },
    field,
    setField: (f: '' | URLChangeField) => {
      setFieldState(f);
      if (f) setKindState('changed');
      setOffset(0);
    },
    offset,
    setOffset,
    page,
    error,
  };
}

export type CompareState = ReturnType<typeof useCompare>;
