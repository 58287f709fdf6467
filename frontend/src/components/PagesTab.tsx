// Pages and graph: the pages table with status and search filters, the
// tree by first path segment, and the link graph; the inspector and the
// link dialog open over any of them.
import { useMemo, useState } from 'react';
import type { CrawlNode } from '../types';
import { formatNumber } from '../rules/format';
import { groupByFirstSegment } from '../rules/tree';
import { UrlTable } from './UrlTable';
import { useUrlTable } from '../hooks/useUrlTable';
import { Inspector } from './Inspector';
import { LinkModal, type LinkTarget } from './LinkModal';
import { GraphView } from './GraphView';

export type PagesView = 'table' | 'tree' | 'graph';

interface Props {
  crawlID: string;
  crawlHost: string;
  view: PagesView;
  onView: (v: PagesView) => void;
  nodes: CrawlNode[];
  nodesTotal: number;
  inspected: CrawlNode | null;
  onInspect: (n: CrawlNode | null) => void;
  version: number;
}

export function PagesTab(p: Props) {
  const [linkTarget, setLinkTarget] = useState<LinkTarget | null>(null);
  const table = useUrlTable(p.crawlID, p.version);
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
        <div className="spacer" />
        {p.view !== 'table' && (
          <span className="muted small" data-testid="pages-count">
            {formatNumber(table.total)} pages
          </span>
        )}
      </div>
      <div className={p.inspected ? 'pages-body with-inspector' : 'pages-body'}>
        <div className="pages-main">
          {p.view === 'table' && <UrlTable table={table} crawlHost={p.crawlHost} inspectedURL={p.inspected?.url ?? ''} onInspect={p.onInspect} />}
          {p.view === 'tree' && (
            <TreeView
              nodes={p.nodes}
              onFilter={(prefix) => {
                table.setQuery({ search: prefix });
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
