// The site reports of the whole crawl, each computed by the App and paged:
// for now the redirect chains with every hop.
import { displayURL, formatNumber } from '../rules/format';
import { CHAIN_END_LABEL, REPORTS, chainEnd, type ReportKind } from '../rules/reports';
import { REDIRECT_PAGE_SIZE, useRedirectChains } from '../hooks/useRedirectChains';
import { Pager } from './Pager';
import { StatusBadge, Url } from './Url';

interface Props {
  crawlID: string;
  crawlHost: string;
  version: number;
  report: ReportKind;
  onReport: (r: ReportKind) => void;
  onInspectURL: (url: string) => void;
}

export function ReportsView(p: Props) {
  return (
    <div className="reports" data-report={p.report}>
      <div className="toolbar">
        <div className="segmented" role="group" aria-label="Report">
          {REPORTS.map((r) => (
            <button key={r.kind} className={p.report === r.kind ? 'active' : ''} aria-pressed={p.report === r.kind} onClick={() => p.onReport(r.kind)}>
              {r.label}
            </button>
          ))}
        </div>
      </div>
      {p.report === 'redirects' && <RedirectChains {...p} />}
    </div>
  );
}

function RedirectChains(p: Props) {
  const { page, offset, setOffset, error } = useRedirectChains(p.crawlID, p.version);
  if (error) return <div className="empty-state critical-text">Could not load the redirect chains: {error}</div>;
  if (!page) return <div className="empty-state">Loading the redirect chains…</div>;
  if (page.total === 0) return <div className="empty-state">This crawl followed no redirects.</div>;
  return (
    <div className="report-body">
      <div className="report-summary muted small" data-testid="redirect-summary">
        {formatNumber(page.total)} {page.total === 1 ? 'chain' : 'chains'} · {formatNumber(page.multi_hop)} of two or more redirects ·{' '}
        {formatNumber(page.loops)} {page.loops === 1 ? 'loop' : 'loops'} · longest {formatNumber(page.max_redirects)}
      </div>
      <Pager label="Redirect chain pages" offset={offset} shown={page.chains.length} total={page.total} pageSize={REDIRECT_PAGE_SIZE} onOffset={setOffset} />
      <table className="data redirect-chains">
        <thead>
          <tr>
            <th>Hops</th>
            <th>Chain</th>
            <th>Ends</th>
          </tr>
        </thead>
        <tbody>
          {page.chains.map((c, i) => {
            const end = chainEnd(c);
            return (
              <tr key={`${offset + i}:${c.hops[0]?.url}`} data-loop={c.is_loop || undefined}>
                <td className="num">{c.redirects}</td>
                <td>
                  <ol className="hops">
                    {c.hops.map((h, j) => (
                      <li key={j}>
                        <StatusBadge code={h.status_code} />{' '}
                        <button className="link" title={h.url} onClick={() => p.onInspectURL(h.url)}>
                          <Url text={displayURL(h.url, p.crawlHost)} max={80} />
                        </button>
                        {!h.crawled && <span className="muted small"> not crawled</span>}
                      </li>
                    ))}
                  </ol>
                </td>
                <td>
                  <span className={end === 'ok' ? 'good-text' : end === 'loop' || end === 'error' || end === 'cut' ? 'critical-text' : 'warning-text'}>
                    {CHAIN_END_LABEL[end]}
                  </span>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
