// The links into or out of one URL, in a dialog.
import { useEffect, useRef, useState } from 'react';
import { call } from '../client';
import type { CrawlEdge, LinkPage } from '../types';
import { Pager } from './Pager';
import { displayURL } from '../rules/format';
import { Url } from './Url';

export interface LinkTarget {
  url: string;
  direction: 'in' | 'out';
}

const LINK_LIMIT = 50;

export function LinkModal(p: {
  crawlID: string;
  crawlHost: string;
  target: LinkTarget;
  onClose: () => void;
  onInspect: (url: string) => void;
}) {
  const [rows, setRows] = useState<CrawlEdge[] | null>(null);
  const [total, setTotal] = useState(0);
  const [offset, setOffset] = useState(0);
  const closeRef = useRef<HTMLButtonElement>(null);
  const { url, direction } = p.target;

  useEffect(() => setOffset(0), [direction, p.crawlID, url]);
  useEffect(() => {
    let live = true;
    setRows(null);
    // The App retries a URL without links without its trailing slash.
    call<LinkPage>('GetLinkPage', p.crawlID, url, direction, LINK_LIMIT, offset)
      .then((r) => {
        if (!live) return;
        setRows(r.links ?? []);
        setTotal(r.total);
      })
      .catch((err) => {
        console.error('load links:', err);
        if (live) setRows([]);
      });
    return () => {
      live = false;
    };
  }, [direction, p.crawlID, url, offset]);

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    closeRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') p.onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      previous?.focus?.();
    };
  }, [p.onClose]);

  const title = `${direction === 'in' ? 'Referring Pages Linking To: ' : 'Outbound Links On: '}${displayURL(url, p.crawlHost)}`;
  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()}>
      <div className="modal" role="dialog" aria-modal="true" aria-label={title}>
        <header>
          <h3 title={url}>{title}</h3>
          <button ref={closeRef} className="ghost" aria-label="Close" onClick={p.onClose}>
            ×
          </button>
        </header>
        <div className="modal-body">
          <Pager label="Link pages" offset={offset} shown={rows?.length ?? 0} total={total} pageSize={LINK_LIMIT} onOffset={setOffset} />
          {rows === null ? (
            <div className="muted">Loading links…</div>
          ) : rows.length === 0 ? (
            <div className="empty-state small">No links found for this target.</div>
          ) : (
            <table className="data">
              <thead>
                <tr>
                  <th>Referring source page</th>
                  <th>Target</th>
                  <th>Anchor text</th>
                  <th>Rel</th>
                  <th>Type</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((e, i) => (
                  <tr key={i}>
                    <td>
                      <button className="link" title={e.source_url} onClick={() => p.onInspect(e.source_url)}>
                        <Url text={displayURL(e.source_url, p.crawlHost)} max={45} />
                      </button>
                    </td>
                    <td>
                      <Url text={displayURL(e.target_url, p.crawlHost)} max={45} />
                    </td>
                    <td>{e.anchor_text || <span className="muted">(no text)</span>}</td>
                    <td>{e.rel || '—'}</td>
                    <td>{e.is_internal ? 'Internal' : 'External'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      </div>
    </div>
  );
}
