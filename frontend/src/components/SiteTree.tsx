// The site's URL tree: folders with their counts, opened level by level,
// files as leaves; the external checks are counted apart.
import type { ReactNode } from 'react';
import type { TreeLevel } from '../types';
import { formatNumber } from '../rules/format';
import { useSiteTree } from '../hooks/useSiteTree';
import { StatusBadge } from './Url';

export function SiteTree(p: { crawlID: string; version: number; onFilter: (prefix: string) => void; onInspectURL: (url: string) => void }) {
  const { levels, open, toggle } = useSiteTree(p.crawlID, p.version);
  const root = levels.get('/');
  if (!root) return <div className="empty-state">Loading the URL tree…</div>;
  if (root.site_urls === 0) return <div className="empty-state">No pages stored for this crawl yet.</div>;

  const rows: ReactNode[] = [];
  const addLevel = (level: TreeLevel, depth: number) => {
    for (const g of level.folders) {
      const isOpen = open.has(g.path);
      rows.push(
        <tr key={g.path} data-prefix={g.path} className="tree-folder">
          <td className="mono" style={{ paddingLeft: 10 + depth * 18 }}>
            <button className="link tree-toggle" aria-expanded={isOpen} onClick={() => toggle(g.path)}>
              {isOpen ? '▾' : '▸'} {depth === 0 ? g.path : g.path.slice(level.prefix.length)}
            </button>
          </td>
          <td className="num">{formatNumber(g.count)}</td>
          <td className="num">
            <div className="share">
              <div className="share-bar" style={{ width: `${Math.round((g.count / root.site_urls) * 100)}%` }} />
              <span>{((g.count / root.site_urls) * 100).toFixed(1)}%</span>
            </div>
          </td>
          <td>
            <span className="good-text">{g.ok}</span> / <span className="warning-text">{g.redirects}</span> / <span className="critical-text">{g.errors}</span>
          </td>
          <td className="num">{g.avg_link_score.toFixed(1)}</td>
          <td className="num">{formatNumber(Math.round(g.avg_words))}</td>
          <td>
            <button className="link" onClick={() => p.onFilter(g.path)}>
              Filter Table
            </button>
          </td>
        </tr>,
      );
      if (isOpen) {
        const child = levels.get(g.path);
        if (child) addLevel(child, depth + 1);
        else rows.push(<tr key={`${g.path}…`}><td colSpan={7} className="muted" style={{ paddingLeft: 28 + depth * 18 }}>Loading…</td></tr>);
      }
    }
    for (const f of level.files) {
      rows.push(
        <tr key={`file:${f.url}`} className="tree-file" data-file={f.path}>
          <td className="mono" style={{ paddingLeft: 28 + depth * 18 }}>
            <button className="link" title={f.url} onClick={() => p.onInspectURL(f.url)}>
              {f.path === level.prefix ? `${f.path} (folder page)` : f.path.slice(level.prefix.length) || f.path}
            </button>
          </td>
          <td className="num">1</td>
          <td />
          <td>
            <StatusBadge code={f.status_code} />
          </td>
          <td className="num">{f.link_score.toFixed(1)}</td>
          <td />
          <td />
        </tr>,
      );
    }
    if (level.files_total > level.files.length) {
      rows.push(
        <tr key={`${level.prefix}:more`}>
          <td colSpan={7} className="muted small" style={{ paddingLeft: 28 + depth * 18 }}>
            {formatNumber(level.files.length)} of {formatNumber(level.files_total)} files shown ·{' '}
            <button className="link" onClick={() => p.onFilter(level.prefix)}>
              all in the table
            </button>
          </td>
        </tr>,
      );
    }
  };
  addLevel(root, 0);

  return (
    <div className="site-tree">
      <div className="muted small tree-summary" data-testid="tree-summary">
        {formatNumber(root.site_urls)} site URLs
        {root.external_urls > 0 &&
          ` · ${formatNumber(root.external_urls)} external checks apart (${root.external_hosts
            .slice(0, 3)
            .map((h) => `${h.value} ${formatNumber(h.count)}`)
            .join(', ')}${root.external_hosts.length > 3 ? ', …' : ''})`}
      </div>
      <table className="data tree-table">
        <thead>
          <tr>
            <th>Folder or file</th>
            <th className="num">URLs</th>
            <th className="num">Share</th>
            <th>Status (2xx / 3xx / errors)</th>
            <th className="num">Avg link score</th>
            <th className="num">Avg words</th>
            <th />
          </tr>
        </thead>
        <tbody>{rows}</tbody>
      </table>
    </div>
  );
}
