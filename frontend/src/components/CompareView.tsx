// Two crawls of one site side by side: the URLs added, removed and changed
// (status, title, description, H1, canonical, indexability) with each value
// before and after, filtered by kind and field, paged and exported as CSV.
import { downloadURL, saveFile } from '../client';
import type { CrawlSummary, URLChangeField, URLChangeKind } from '../types';
import { COMPARE_PAGE, useCompare } from '../hooks/useCompare';
import { FIELD_LABELS, changeLines } from '../rules/compare';
import { crawlOption, displayURL, formatNumber } from '../rules/format';
import { Pager } from './Pager';

const KINDS: { key: '' | URLChangeKind; label: string }[] = [
  { key: '', label: 'All' },
  { key: 'added', label: 'Added' },
  { key: 'removed', label: 'Removed' },
  { key: 'changed', label: 'Changed' },
];

export function CompareView(p: { crawlID: string; crawlHost: string; crawls: CrawlSummary[]; version: number; onInspectURL: (url: string) => void }) {
  const s = useCompare(p.crawlID, p.crawls, p.version);
  const counts = s.page?.counts;
  const all = counts ? counts.added + counts.removed + counts.changed : 0;
  if (!s.choices.length || !s.other) {
    return (
      <div className="compare">
        {s.choices.length > 0 && <ComparePick s={s} />}
        <div className="empty-state" data-testid="compare-none">
          No earlier crawl of this site{s.choices.length ? ': pick a later one to compare with.' : '. Crawl it again to compare.'}
        </div>
      </div>
    );
  }
  return (
    <div className="compare">
      <div className="toolbar">
        <ComparePick s={s} />
        <div className="pills" role="group" aria-label="Kind of change">
          {KINDS.map((k) => (
            <button key={k.key} className={s.kind === k.key ? 'pill active' : 'pill'} aria-pressed={s.kind === k.key} onClick={() => s.setKind(k.key)}>
              {k.label} {counts ? `(${formatNumber(k.key ? counts[k.key] : all)})` : ''}
            </button>
          ))}
        </div>
        <select aria-label="Changed field" value={s.field} onChange={(e) => s.setField(e.target.value as '' | URLChangeField)}>
          <option value="">Any field</option>
          {(Object.keys(FIELD_LABELS) as URLChangeField[]).map((f) => (
            <option key={f} value={f}>
              {FIELD_LABELS[f]} changed
            </option>
          ))}
        </select>
        <button className="ghost" disabled={!s.page?.total} onClick={() => saveFile(downloadURL('ExportURLChangesCSV', s.beforeID, s.afterID, s.kind, s.field))}>
          Export CSV
        </button>
        <div className="spacer" />
        <Pager offset={s.offset} shown={s.page?.items.length ?? 0} total={s.page?.total ?? 0} pageSize={COMPARE_PAGE} onOffset={s.setOffset} label="Differences pages" />
      </div>
      {s.error && <div className="error-banner" role="alert">{s.error}</div>}
      {s.page && s.page.total === 0 ? (
        <div className="empty-state" data-testid="compare-empty">
          {all ? 'No differences match these filters.' : 'The two crawls show the same URLs with the same values.'}
        </div>
      ) : (
        <table className="data compare-table" data-testid="compare-table">
          <thead>
            <tr>
              <th>URL</th>
              <th>Change</th>
              <th>Field</th>
              <th>Before</th>
              <th>After</th>
            </tr>
          </thead>
          <tbody>
            {(s.page?.items ?? []).map((c) =>
              changeLines(c).map((l, i) => (
                <tr key={`${c.url} ${l.field}`} className={i === 0 ? 'first' : 'more'}>
                  {i === 0 && (
                    <>
                      <td rowSpan={changeLines(c).length} className="url-cell">
                        {c.kind === 'removed' ? (
                          <span title={c.url}>{displayURL(c.url, p.crawlHost)}</span>
                        ) : (
                          <button className="link" title={c.url} onClick={() => p.onInspectURL(c.url)}>
                            {displayURL(c.url, p.crawlHost)}
                          </button>
                        )}
                      </td>
                      <td rowSpan={changeLines(c).length}>
                        <span className={`change ${c.kind}`}>{c.kind}</span>
                      </td>
                    </>
                  )}
                  <td className="muted">{FIELD_LABELS[l.field]}</td>
                  <td className={l.before ? 'before' : 'before muted'}>{l.before || '—'}</td>
                  <td className={l.after ? 'after' : 'after muted'}>{l.after || '—'}</td>
                </tr>
              )),
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}

function ComparePick({ s }: { s: ReturnType<typeof useCompare> }) {
  return (
    <label className="compare-pick">
      <span className="muted small">Compare with</span>
      <select aria-label="Compare with" value={s.other} onChange={(e) => s.setOther(e.target.value)}>
        {!s.other && <option value="">Choose a crawl…</option>}
        {s.choices.map((c) => (
          <option key={c.crawl_id} value={c.crawl_id}>
            {crawlOption(c)}
          </option>
        ))}
      </select>
    </label>
  );
}
