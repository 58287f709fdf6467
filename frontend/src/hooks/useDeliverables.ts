// The deliverables studio's data and calls: the selection, the second
// crawls, the brand and the preview, which regenerates whenever the call
// it needs changes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../client';
import { defaultBaseline } from '../rules/baseline';
import type { CrawlSummary } from '../types';
import {
  BRAND_KEY,
  callKey,
  comparisonNote,
  defaultOther,
  deliverable,
  outputKind,
  readBrand,
  resultText,
  storedBrand,
  studioCall,
  type Brand,
  type DeliverableID,
  type RuleFormat,
  type SlideMode,
} from '../rules/deliverables';

export interface Preview {
  key: string; // the call that made it
  text: string;
  generatedAt: Date;
}

function readStoredBrand(): Brand {
  try {
    return readBrand(localStorage.getItem(BRAND_KEY));
  } catch {
    return readBrand(null);
  }
}

// Nothing is generated while the tab is hidden (active false); coming back
// to it generates only when the call or the crawl's data changed.
export function useDeliverables(crawlID: string, crawls: CrawlSummary[], version: number, active: boolean) {
  const [selected, setSelected] = useState<DeliverableID>('teardown');
  const [slideMode, setSlideMode] = useState<SlideMode>('html');
  const [ruleFormat, setRuleFormat] = useState<RuleFormat>('nginx');
  // '' until the user picks: the default follows the crawl list.
  const [baselinePick, setBaseline] = useState('');
  const [competitorPick, setCompetitor] = useState('');
  const [oldPick, setOldCrawl] = useState('');
  const [draft, setDraft] = useState<Brand>(readStoredBrand);
  const [brand, setBrand] = useState<Brand>(draft);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    setBaseline('');
    setCompetitor('');
    setOldCrawl('');
  }, [crawlID]);

  const known = (id: string) => crawls.some((c) => c.crawl_id === id);
  const fallback = defaultOther(crawls, crawlID);
  // A baseline is an earlier crawl of the same site: a crawl of another
  // site is never offered as one, the crawl itself stands in when there is
  // none (and the studio says so).
  const currentCrawl = crawls.find((c) => c.crawl_id === crawlID) ?? null;
  const baseline = known(baselinePick) ? baselinePick : defaultBaseline(currentCrawl, crawls) || crawlID;
  const competitor = known(competitorPick) ? competitorPick : fallback;
  const oldCrawl = known(oldPick) ? oldPick : fallback;

  const current = useMemo(
    () => studioCall({ crawlID, deliverable: selected, baseline, competitor, oldCrawl, slideMode, ruleFormat, brand }),
    [crawlID, selected, baseline, competitor, oldCrawl, slideMode, ruleFormat, brand],
  );
  const key = callKey(current);

  // One generation at a time counts: the answer to an older call never
  // replaces a newer one.
  const seq = useRef(0);
  const made = useRef('');
  useEffect(() => {
    if (!crawlID) {
      setPreview(null);
      return;
    }
    const generation = `${key}|${version}`;
    if (!active || made.current === generation) return;
    made.current = generation;
    const mine = ++seq.current;
    setBusy(true);
    setError('');
    call<unknown>(current.method, ...current.args)
      .then((r) => {
        if (mine !== seq.current) return;
        setPreview({ key, text: resultText(current.method, r), generatedAt: new Date() });
      })
      .catch((err: Error) => {
        if (mine !== seq.current) return;
        made.current = ''; // a failure is tried again next time
        setPreview(null);
        setError(err.message || String(err));
      })
      .finally(() => mine === seq.current && setBusy(false));
    // The key stands for the call; version brings new data of the crawl.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, version, active]);

  // "Save & Apply" or leaving a field: keep the brand and regenerate with it.
  const applyBrand = useCallback(() => {
    setBrand(draft);
    try {
      localStorage.setItem(BRAND_KEY, storedBrand(draft));
    } catch (err) {
      console.error('store brand:', err);
    }
  }, [draft]);

  const d = deliverable(selected);
  return {
    selected,
    setSelected,
    deliverable: d,
    slideMode,
    setSlideMode,
    ruleFormat,
    setRuleFormat,
    baseline,
    setBaseline,
    competitor,
    setCompetitor,
    oldCrawl,
    setOldCrawl,
    draft,
    setDraft,
    brand,
    applyBrand,
    call: current,
    kind: outputKind(selected, slideMode, ruleFormat),
    preview: preview?.key === key ? preview : null,
    busy,
    error,
    note: comparisonNote(d, crawls, crawlID, { competitor, old: oldCrawl, baseline, '': '' }[d.comparison]),
  };
}

export type Studio = ReturnType<typeof useDeliverables>;
