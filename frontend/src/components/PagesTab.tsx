// Pages and graph: the pages table with status and search filters, the
// tree by first path segment, and the link graph; the inspector and the
// link dialog open over any of them.
import { useState } from 'react';
import type { CrawlNode, CrawlSummary } from '../types';
import { formatNumber } from '../rules/format';
import { UrlTable } from './UrlTable';
import { SiteTree } from './SiteTree';
import { useUrlTable } from '../hooks/useUrlTable';
import { Inspector } from './Inspector';
import { LinkModal, type LinkTarget } from './LinkModal';
import { GraphView } from './GraphView';
import { ReportsView } from './ReportsView';
import type { ReportKind } from '../rules/reports';
import { CompareView } from './CompareView';

export type PagesView = 'table' | 'tree' | 'graph' | 'reports' | 'compare';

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
  report: ReportKind;
  onReport: (r: ReportKind) => void;
  crawls?: CrawlSummary[];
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
          {(['table', 'tree', 'graph', 'reports', 'compare'] as PagesView[]).map((v) => (
            <button key={v} className={p.view === v ? 'active' : ''} aria-pressed={p.view === v} onClick={() => p.onView(v)}>
              {v === 'table' ? 'Table' : v === 'tree' ? 'Tree' : v === 'graph' ? 'Graph' : v === 'reports' ? 'Reports' : 'Compare'}
            </button>
          ))}
        </div>
        <div className="spacer" />
        {p.view !== 'table' && p.view !== 'compare' && (
          <span className="muted small" data-testid="pages-count">
            {formatNumber(table.total)} pages
          </span>
        )}
      </div>
      <div className={p.inspected ? 'pages-body with-inspector' : 'pages-body'}>
        <div className="pages-main">
          {p.view === 'table' && <UrlTable crawlID={p.crawlID} table={table} crawlHost={p.crawlHost} inspectedURL={p.inspected?.url ?? ''} onInspect={p.onInspect} />}
          {p.view === 'tree' && (
            <SiteTree
              crawlID={p.crawlID}
              version={p.version}
              onFilter={(prefix) => {
                table.setQuery({ search: prefix });
                p.onView('table');
              }}
              onInspectURL={inspectURL}
            />
          )}
          {p.view === 'reports' && (
            <ReportsView crawlID={p.crawlID} crawlHost={p.crawlHost} version={p.version} report={p.report} onReport={p.onReport} onInspectURL={inspectURL} />
          )}
          {p.view === 'graph' && (
            <GraphView crawlID={p.crawlID} crawlHost={p.crawlHost} version={p.version} onSelect={(n) => inspectURL(n.url)} />
          )}
          {p.view === 'compare' && (
            <CompareView crawlID={p.crawlID} crawlHost={p.crawlHost} crawls={p.crawls ?? []} version={p.version} onInspectURL={inspectURL} />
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
