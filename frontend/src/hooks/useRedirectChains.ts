// The redirect chains report: a page of chains from the App, with totals,
// fetched again when the crawl, its data or the page change.
import { useEffect, useState } from 'react';
import { call } from '../client';
import type { RedirectChainPage } from '../rules/reports';

export const REDIRECT_PAGE_SIZE = 100;

export function useRedirectChains(crawlID: string, version: number) {
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<RedirectChainPage | null>(null);
  const [error, setError] = useState('');

  useEffect(() => setOffset(0), [crawlID]);
  useEffect(() => {
    if (!crawlID) return;
    let live = true;
    call<RedirectChainPage>('GetRedirectChains', crawlID, REDIRECT_PAGE_SIZE, offset)
      .then((r) => {
        if (!live) return;
        setPage(r);
        setError('');
      })
      .catch((err) => live && setError(String(err)));
    return () => {
      live = false;
    };
  }, [crawlID, version, offset]);

  return { page, offset, setOffset, error };
}
