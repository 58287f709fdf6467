// The URL tree's data and calls: levels fetched from the App as folders
// are opened, dropped when the crawl or its data change.
import { useCallback, useEffect, useState } from 'react';
import { call } from '../client';
import type { TreeLevel } from '../types';

export function useSiteTree(crawlID: string, version: number) {
  const [levels, setLevels] = useState<Map<string, TreeLevel>>(new Map());
  const [open, setOpen] = useState<Set<string>>(new Set());

  const load = useCallback(
    (prefix: string) => {
      if (!crawlID) return;
      call<TreeLevel>('GetSiteTree', crawlID, prefix)
        .then((l) => setLevels((m) => new Map(m).set(prefix, l)))
        .catch((err) => console.error('load tree:', err));
    },
    [crawlID],
  );

  useEffect(() => {
    setLevels(new Map());
    load('/');
    // Open folders stay open across new data of the same crawl.
    setOpen((o) => {
      o.forEach((p) => load(p));
      return o;
    });
  }, [load, version]);
  useEffect(() => setOpen(new Set()), [crawlID]);

  const toggle = useCallback(
    (prefix: string) => {
      setOpen((o) => {
        const next = new Set(o);
        if (next.has(prefix)) next.delete(prefix);
        else {
          next.add(prefix);
          load(prefix);
        }
        return next;
      });
    },
    [load],
  );

  return { levels, open, toggle };
}
