// One site report's page from the App (a method taking the crawl, a limit
// and an offset and answering with a total), fetched again when the crawl,
// its data or the page change.
import { useEffect, useState } from 'react';
import { call } from '../client';

export const REPORT_PAGE_SIZE = 100;

export function useReportPage<T extends { total: number }>(method: string, crawlID: string, version: number) {
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<T | null>(null);
  const [error, setError] = useState('');

  useEffect(() => setOffset(0), [crawlID, method]);
  useEffect(() => {
    if (!crawlID) return;
    let live = true;
    call<T>(method, crawlID, REPORT_PAGE_SIZE, offset)
      .then((r) => {
        if (!live) return;
        setPage(r);
        setError('');
      })
      .catch((err) => live && setError(String(err)));
    return () => {
      live = false;
    };
  }, [method, crawlID, version, offset]);

  return { page, offset, setOffset, error };
}
