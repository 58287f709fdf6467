// Pages and graph: the pages table with status and search filters, the
// tree by first path segment, and the link graph; the inspector and the
// link dialog open over any of them.
import { useMemo, useState } from 'react';
import type { CrawlNode } from '../types';
import { displayURL, formatBytes, formatMillis, formatNumber } from '../rules/format';
import { groupByFirstSegment } from '../rules/tree';
import { StatusBadge, Url } from './Url';
import { Inspector } from './Inspector';
import { LinkModal, type LinkTarget } from './LinkModal';
import { GraphView } from './GraphView';

export type PagesView = 'table' | 'tree' | 'graph';

const STATUS_PILLS = [
  { code: 0, label: 'All' },
  { code: 200, label: '200' },
  { code: 301, label: '3xx' },
  { code: 404, label: '4xx' },
];

interface Props {
  crawlID: string;
  crawlHost: string;
  view: PagesView;
  onView: (v: PagesView) => void;
  nodes: CrawlNode[];
  nodesTotal: number;
  statusFilter: number;
  onStatusFilter: (c: number) => void;
  search: string;
  onSearch: (s: string) => void;
  inspected: CrawlNode | null;
  onInspect: (n: CrawlNode | null) => void;
  version: number;
}

export function PagesTab(p: Props) {
  const [linkTarget, setLinkTarget] = useState<LinkTarget | null>(null);
  const inspectURL = (url: string) => {
    p.onView('table');
    p.onInspect(p.nodes.find((n) => n.url === url) ?? ({ url } as CrawlNode));
  };
  return (
    <div className="pages">
      <div className="toolbar">
        <div className="segmented" role="group" aria-label="Pages view">
          {(['table', 'tree', 'graph'] as PagesView[]).map((v) => (
            <button key={v} className={p.view === v ? 'active' : ''} aria-pressed={p.view === v} onClick={() => p.onView(v)}>
              {v === 'table' ? 'Table' : v === 'tree' ? 'Tree' : 'Graph'}
            </button>
          ))}
        </div>
        {p.view === 'table' && (
          <>
            <div className="pills" role="group" aria-label="Status filter">
              {STATUS_PILLS.map((s) => (
                <button key={s.code} className={`pill ${p.statusFilter === s.code ? 'active' : ''}`} aria-pressed={p.statusFilter === s.code} onClick={() => p.onStatusFilter(s.code)}>
                  {s.label}
                </button>
              ))}
            </div>
            <input
              className="search"
              type="search"
              aria-label="Search pages"
              placeholder="Search URL or title…"
              value={p.search}
              onChange={(e) => p.onSearch(e.target.value)}
            />
          </>
        )}
        <div className="spacer" />
        <span className="muted small" data-testid="pages-count">
          {formatNumber(p.nodes.length)} of {formatNumber(p.nodesTotal)} pages
        </span>
      </div>
      <div className={p.inspected ? 'pages-body with-inspector' : 'pages-body'}>
        <div className="pages-main">
          {p.view === 'table' && <PagesTable {...p} />}
          {p.view === 'tree' && (
            <TreeView
              nodes={p.nodes}
              onFilter={(prefix) => {
                p.onSearch(prefix);
                p.onView('table');
              }}
            />
          )}
          {p.view === 'graph' && (
            <GraphView crawlID={p.crawlID} crawlHost={p.crawlHost} nodes={p.nodes} version={p.version} onSelect={(n) => inspectURL(n.url)} />
          )}
        </div>
        {p.inspected && (
          <Inspector crawlID={p.crawlID} target={p.inspected} nodes={p.nodes} onClose={() => p.onInspect(null)} onLinks={setLinkTarget} />
        )}
      </div>
      {linkTarget && (
        <LinkModal
          crawlID={p.crawlID}
          crawlHost={p.crawlHost}
          target={linkTarget}
          onClose={() => setLinkTarget(null)}
          onInspect={(url) => {
            setLinkTarget(null);
            inspectURL(url);
          }}
        />
      )}
    </div>
  );
}

function PagesTable(p: Props) {
  if (p.nodes.length === 0) {
    return (
      <div className="empty-state">
        {p.search || p.statusFilter ? 'No pages match this filter. Clear the search or choose “All”.' : 'No pages stored for this crawl yet.'}
      </div>
    );
  }
  return (
    <table className="data pages-table">
      <thead>
        <tr>
          <th>Status</th>
          <th>Path</th>
          <th className="num">Link score</th>
          <th className="num">Inlinks</th>
          <th>Indexable</th>
          <th>Title</th>
          <th className="num">Depth</th>
          <th className="num">Size</th>
          <th className="num">Latency</th>
        </tr>
      </thead>
      <tbody>
        {p.nodes.map((n) => (
          <tr
            key={n.id}
            tabIndex={0}
            className={p.inspected?.url === n.url ? 'selected' : ''}
            onClick={() => p.onInspect(n)}
            onKeyDown={(e) => e.key === 'Enter' && p.onInspect(n)}
          >
            <td>
              <StatusBadge code={n.status_code} />
            </td>
            <td>
              <Url text={displayURL(n.url, p.crawlHost)} max={48} />
            </td>
            <td className="num">{n.link_score.toFixed(1)}</td>
            <td className="num">{formatNumber(n.inlinks_count)}</td>
            <td>{n.is_indexable ? 'Yes' : <span className="critical-text">No</span>}</td>
            <td>
              <Url text={n.title} max={40} />
            </td>
            <td className="num">{n.depth}</td>
            <td className="num">{formatBytes(n.size_bytes)}</td>
            <td className="num">{formatMillis(n.response_time_ms)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function TreeView({ nodes, onFilter }: { nodes: CrawlNode[]; onFilter: (prefix: string) => void }) {
  const groups = useMemo(() => groupByFirstSegment(nodes), [nodes]);
  if (groups.length === 0) return <div className="empty-state">No pages loaded yet.</div>;
  return (
    <table className="data tree-table">
      <thead>
        <tr>
          <th>Section</th>
          <th className="num">URLs</th>
          <th className="num">Share</th>
          <th>Status (2xx / 3xx / errors)</th>
          <th className="num">Avg link score</th>
          <th className="num">Avg words</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {groups.map((g) => (
          <tr key={g.prefix} data-prefix={g.prefix}>
            <td className="mono">{g.prefix}</td>
            <td className="num">{formatNumber(g.count)}</td>
            <td className="num">
              <div className="share">
                <div className="share-bar" style={{ width: `${Math.round(g.share * 100)}%` }} />
                <span>{(g.share * 100).toFixed(1)}%</span>
              </div>
            </td>
            <td>
              <span className="good-text">{g.ok}</span> / <span className="warning-text">{g.redirects}</span> / <span className="critical-text">{g.errors}</span>
            </td>
            <td className="num">{g.avgLinkScore.toFixed(1)}</td>
            <td className="num">{formatNumber(Math.round(g.avgWords))}</td>
            <td>
              <button className="link" onClick={() => onFilter(g.prefix)}>
                Filter Table
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
