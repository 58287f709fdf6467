// The URL table over the whole crawl: rows are fetched a page at a time
// for the part scrolled into view, ordered and filtered by the App; the
// headers sort, the toolbar filters and chooses the columns.
import { useEffect, useRef, useState } from 'react';
import type { CrawlNode } from '../types';
import { downloadURL, saveFile } from '../client';
import { displayURL, formatBytes, formatMillis, formatNumber } from '../rules/format';
import { COLUMNS, ROW_HEIGHT, nextSort, pagesInView, rowAt, rowsInView, type Column } from '../rules/urlTable';
import type { UrlTable as Table } from '../hooks/useUrlTable';
import { StatusBadge, Url } from './Url';

const STATUS_PILLS = [
  { code: 0, label: 'All' },
  { code: 200, label: '2xx' },
  { code: 301, label: '3xx' },
  { code: 404, label: '4xx' },
  { code: 500, label: '5xx' },
];

interface Props {
  crawlID: string;
  table: Table;
  crawlHost: string;
  inspectedURL: string;
  onInspect: (n: CrawlNode) => void;
}

function cell(c: Column, n: CrawlNode, host: string) {
  switch (c.key) {
    case 'status_code':
      return <StatusBadge code={n.status_code} />;
    case 'url':
      return <Url text={displayURL(n.url, host)} max={60} />;
    case 'link_score':
      return n.link_score.toFixed(1);
    case 'inlinks_count':
      return formatNumber(n.inlinks_count);
    case 'outlinks_count':
      return formatNumber(n.outlinks_count);
    case 'is_indexable':
      return n.is_indexable ? 'Yes' : <span className="critical-text">No</span>;
    case 'depth':
      return n.depth;
    case 'visible_word_count':
      return formatNumber(n.visible_word_count);
    case 'size_bytes':
      return formatBytes(n.size_bytes);
    case 'response_time_ms':
      return formatMillis(n.response_time_ms);
    default:
      return <Url text={String((n as unknown as Record<string, unknown>)[c.key] ?? '')} max={60} />;
  }
}

export function UrlTable({ crawlID, table, crawlHost, inspectedURL, onInspect }: Props) {
  const { query, setQuery, total, pages, need, facets, columns } = table;
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 600 });
  const shown = COLUMNS.filter((c) => columns.includes(c.key));

  // Back to the top when the query changes.
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    setView((v) => ({ ...v, top: 0 }));
  }, [query]);
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight || 600 });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useEffect(() => need(pagesInView(view.top, view.height, Math.max(total, 1))), [view, total, need]);

  const [first, last] = rowsInView(view.top, view.height, total);
  const rows = [];
  for (let i = first; i < last; i++) {
    const n = rowAt(pages, i);
    rows.push(
      n ? (
        <tr
          key={i}
          data-row={i}
          tabIndex={0}
          className={inspectedURL === n.url ? 'selected' : ''}
          onClick={() => onInspect(n)}
          onKeyDown={(e) => e.key === 'Enter' && onInspect(n)}
        >
          {shown.map((c) => (
            <td key={c.key} className={c.numeric ? 'num' : ''}>
              {cell(c, n, crawlHost)}
            </td>
          ))}
        </tr>
      ) : (
        <tr key={i} data-row={i} className="loading-row">
          <td colSpan={shown.length}>…</td>
        </tr>
      ),
    );
  }
  const crawlTotal = facets ? facets.internal + facets.external : total;
  const select = (label: string, value: string, onChange: (v: string) => void, options: [string, string][]) => (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map(([v, text]) => (
        <option key={v} value={v}>
          {text}
        </option>
      ))}
    </select>
  );
  return (
    <div className="url-table">
      <div className="toolbar filters">
        <div className="pills" role="group" aria-label="Status filter">
          {STATUS_PILLS.map((s) => (
            <button key={s.code} className={`pill ${query.status === s.code ? 'active' : ''}`} aria-pressed={query.status === s.code} onClick={() => setQuery({ status: s.code })}>
              {s.label}
            </button>
          ))}
        </div>
        {select('Indexability', query.indexable, (v) => setQuery({ indexable: v as '' | 'yes' | 'no', reason: v === 'yes' ? '' : query.reason }), [
          ['', 'Indexable or not'],
          ['yes', 'Indexable'],
          ['no', 'Non-indexable'],
        ])}
        {select('Reason', query.reason, (v) => setQuery({ reason: v, indexable: v ? 'no' : query.indexable }), [
          ['', 'Any reason'],
          ...(facets?.indexability_reasons ?? []).map((r): [string, string] => [r.value, `${r.value || '(none given)'} (${formatNumber(r.count)})`]),
        ])}
        {select('Scope', query.scope, (v) => setQuery({ scope: v as '' | 'internal' | 'external' }), [
          ['', 'Internal and external'],
          ['internal', `Internal (${formatNumber(facets?.internal ?? 0)})`],
          ['external', `External (${formatNumber(facets?.external ?? 0)})`],
        ])}
        {select('Content type', query.contentType, (v) => setQuery({ contentType: v }), [
          ['', 'Any type'],
          ...(facets?.content_types ?? []).filter((t) => t.value).map((t): [string, string] => [t.value, `${t.value} (${formatNumber(t.count)})`]),
        ])}
        <input className="search" type="search" aria-label="Search pages" placeholder="Search URL, title or H1…" value={query.search} onChange={(e) => setQuery({ search: e.target.value })} />
        <details className="columns-menu">
          <summary>Columns</summary>
          <div className="menu" role="group" aria-label="Columns">
            {COLUMNS.map((c) => (
              <label key={c.key}>
                <input type="checkbox" checked={columns.includes(c.key)} onChange={() => table.toggleColumn(c.key)} /> {c.label}
              </label>
            ))}
          </div>
        </details>
        <button
          className="ghost"
          onClick={() => saveFile(downloadURL('ExportNodesCSV', crawlID, query.status, query.search, query.indexable, query.reason, query.scope, query.contentType, query.sortBy, query.descending))}
          disabled={!crawlID || total === 0}
        >
          Export CSV
        </button>
        <div className="spacer" />
        <span className="muted small" data-testid="pages-count">
          {formatNumber(total)} of {formatNumber(crawlTotal)} pages
        </span>
      </div>
      {table.loaded && total === 0 ? (
        <div className="empty-state">{crawlTotal ? 'No pages match these filters.' : 'No pages stored for this crawl yet.'}</div>
      ) : (
        <div className="table-scroll" ref={scroller} onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}>
          <table className="data pages-table virtual" style={{ width: shown.reduce((w, c) => w + c.width, 0) }}>
            <colgroup>
              {shown.map((c) => (
                <col key={c.key} style={{ width: c.width }} />
              ))}
            </colgroup>
            <thead>
              <tr>
                {shown.map((c) => {
                  const active = query.sortBy === c.key;
                  return (
                    <th key={c.key} className={c.numeric ? 'num' : ''} aria-sort={active ? (query.descending ? 'descending' : 'ascending') : 'none'}>
                      <button className="sort" data-column={c.key} onClick={() => setQuery(nextSort(query, c.key))}>
                        {c.label}
                        <span className="sort-mark">{active ? (query.descending ? ' ▼' : ' ▲') : ''}</span>
                      </button>
                    </th>
                  );
                })}
              </tr>
            </thead>
            <tbody>
              {first > 0 && <tr className="spacer-row" style={{ height: first * ROW_HEIGHT }} />}
              {rows}
              {last < total && <tr className="spacer-row" style={{ height: (total - last) * ROW_HEIGHT }} />}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
